/*
 * Turns the application's state into plain values for the popover, and those values into finished
 * sections. fromState() copies the inbox, the error and the settings that matter here;
 * inboxPopoverSections() then takes the list of each section, sorts it and attaches its cap and
 * expansion. Nothing is kept between calls: the expanded ids and the time come in as arguments.
 * Rows beyond a cap stay in their section, and InboxSectionRows works out how many of them are
 * hidden.
 */
#include "menubar/InboxPopoverContent.h"

#include "inbox/PRSorter.h"

#include <QCoreApplication>

namespace zorvane {

InboxPopoverContent InboxPopoverContent::loading() {
  InboxPopoverContent content;
  content.isLoading = true;
  return content;
}

InboxPopoverContent InboxPopoverContent::fromState(const GitHubInbox &inbox, const std::optional<QString> &error,
                                                   bool isLoading, const Config &config,
                                                   const std::map<QString, qint64> &sectionLimits) {
  InboxPopoverContent content;
  content.inbox = inbox;
  content.sectionLimits = sectionLimits;
  content.error = error;
  content.isLoading = isLoading;
  content.hiddenPullRequests = config.hiddenPullRequests;
  content.showsMyTeam = config.myTeam.isConfigured();
  content.sectionOrder = config.inboxPresentation.sectionOrder;
  content.sectionOptions = config.inboxPresentation.options;
  content.showMoreRow = config.showMoreRow;
  content.sharedSort = config.sort;
  content.repositoryPriority = config.repositoryPriority;
  return content;
}

// Covers the settings that shape the rows; the error, the loading flag and the hidden pull
// requests are left out. A new setting that affects the sections must be compared here too, or the
// view would keep its old rows when it changes.
bool InboxPopoverContent::hasTheSameSectionSettings(const InboxPopoverContent &other) const {
  return sectionLimits == other.sectionLimits && showsMyTeam == other.showsMyTeam &&
         sectionOrder == other.sectionOrder && sectionOptions == other.sectionOptions &&
         showMoreRow == other.showMoreRow && sharedSort == other.sharedSort &&
         repositoryPriority == other.repositoryPriority;
}

// With 12 rows and a limit of 5 this gives 12 - 5 = 7; with 3 rows the inner minimum is 3, so
// nothing is hidden. The limit must not be negative, or more rows would count as hidden than there
// are.
qsizetype InboxSectionRows::hiddenCount() const {
  if (expanded)
    return 0;
  const qsizetype count = qsizetype(pullRequests.size());
  return std::max<qsizetype>(0, count - std::min<qsizetype>(qsizetype(limit), count));
}

qsizetype InboxSectionRows::visibleCount() const {
  return qsizetype(pullRequests.size()) - hiddenCount();
}

std::vector<InboxPopoverSection> inboxPopoverSections(const InboxPopoverContent &content,
                                                      const QSet<QString> &expandedSections, const QDateTime &now) {
  return inboxPopoverSections(content, content.inbox.sectionLists(), expandedSections, now);
}

std::vector<InboxPopoverSection> inboxPopoverSections(const InboxPopoverContent &content,
                                                      const GitHubInbox::SectionLists &lists,
                                                      const QSet<QString> &expandedSections, const QDateTime &now) {
  Config::InboxPresentation presentation;
  presentation.sectionOrder = content.sectionOrder; // orderedSections() normalizes it
  presentation.options = content.sectionOptions;

  std::vector<InboxPopoverSection> sections;
  for (Config::InboxSection section : presentation.orderedSections(content.showsMyTeam)) {
    InboxPopoverSection s;
    // The same id looks up the cap in sectionLimits and the entry in expandedSections, so both
    // must be keyed by this raw value.
    s.id = rawValue(section);
    // A copy, so that sorting leaves the caller's lists in their order for the next build.
    std::vector<SharedPullRequest> rows;
    switch (section) {
    case Config::InboxSection::myTeam:
      s.title = QCoreApplication::translate("InboxPopoverView", "My Team");
      s.color = ZorvaneTheme::Color::secondary;
      rows = lists.myTeam;
      break;
    case Config::InboxSection::myPRs:
      s.title = QCoreApplication::translate("InboxPopoverView", "My PRs");
      s.color = ZorvaneTheme::Color::primary;
      rows = lists.myPRs;
      break;
    case Config::InboxSection::myAttention:
      s.title = QCoreApplication::translate("InboxPopoverView", "My Attention");
      s.color = ZorvaneTheme::Color::destructive;
      rows = lists.myAttention;
      break;
    case Config::InboxSection::teamAttention:
      s.title = QCoreApplication::translate("InboxPopoverView", "Team Attention");
      s.color = ZorvaneTheme::Color::secondary;
      rows = lists.teamAttention;
      break;
    case Config::InboxSection::bots:
      s.title = QCoreApplication::translate("InboxPopoverView", "Bot PRs");
      s.color = ZorvaneTheme::Color::warning;
      rows = lists.bots;
      break;
    case Config::InboxSection::following:
      s.title = QCoreApplication::translate("InboxPopoverView", "Following");
      s.color = ZorvaneTheme::Color::secondary;
      rows = lists.following;
      break;
    }
    // My Team keeps the inbox's order unless it has a sort of its own.
    std::optional<Config::Sort> mode = presentation.optionsFor(section).sort;
    if (!mode && section != Config::InboxSection::myTeam)
      mode = content.sharedSort;
    if (mode)
      rows = PRSorter::sort(std::move(rows), *mode, section != Config::InboxSection::myPRs, now,
                            content.repositoryPriority);
    const auto limit = content.sectionLimits.find(s.id);
    // Read the row count before the rows are moved away below. A section of 8 rows without a cap
    // gets 8, so nothing is hidden; a cap of 0 and an empty section without a cap both become 1.
    s.rows.limit = std::max<qint64>(1, limit != content.sectionLimits.end() ? limit->second : qint64(rows.size()));
    // Without the show-more row there would be no way to fold the section again, so the cap then
    // holds even for an expanded id.
    s.rows.expanded = content.showMoreRow && expandedSections.contains(s.id);
    s.rows.pullRequests = std::move(rows);
    sections.push_back(std::move(s));
  }
  return sections;
}

} // namespace zorvane
