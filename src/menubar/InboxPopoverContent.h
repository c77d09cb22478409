#pragma once

#include "config/Config.h"
#include "inbox/GitHubInbox.h"
#include "inbox/PullRequest.h"
#include "menubar/ZorvaneTheme.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace zorvane {

// Everything the popover shows, as plain values; the status item rebuilds it at every change.
struct InboxPopoverContent {
  GitHubInbox inbox;
  // Row cap per section id; a missing id means no cap.
  std::map<QString, qint64> sectionLimits;
  std::optional<QString> error;
  bool isLoading = false;
  std::vector<Config::HiddenPullRequest> hiddenPullRequests;
  bool showsMyTeam = false;
  std::vector<Config::InboxSection> sectionOrder = Config::InboxPresentation().sectionOrder;
  std::map<QString, Config::InboxSectionOptions> sectionOptions;
  bool showMoreRow = true;
  Config::Sort sharedSort = Config::Sort::smart;
  std::vector<QString> repositoryPriority;

  // The content shown before the first refresh: empty, loading, default order.
  static InboxPopoverContent loading();
  // The content for the application's state.
  static InboxPopoverContent fromState(const GitHubInbox &inbox, const std::optional<QString> &error, bool isLoading,
                                       const Config &config, const std::map<QString, qint64> &sectionLimits);

  // An error counts only when it says something.
  bool failed() const { return error && !error->isEmpty(); }
  // Whether both order, cap and show the sections alike: with an inbox of the same records
  // (GitHubInbox::sharesRecordsWith), both make the same sections.
  bool hasTheSameSectionSettings(const InboxPopoverContent &other) const;
};

// What the popover's controls ask for; an unset action does nothing.
struct InboxPopoverActions {
  std::function<void()> onRefresh;
  std::function<void()> onSettings;
  std::function<void()> onQuit;
  std::function<void(const PullRequest &)> onHidePullRequest;
  std::function<void(const QString &)> onRestoreHiddenPullRequest;
  std::function<void()> onClearHiddenPullRequests;
  std::function<void(const QUrl &)> onOpenPullRequest;
  // Opens the feedback mail link.
  std::function<void()> onFeedback;
};

// The rows of one section: sorted, with their cap.
struct InboxSectionRows {
  std::vector<SharedPullRequest> pullRequests;
  qint64 limit = 1;
  bool expanded = false;

  qsizetype hiddenCount() const;
  qsizetype visibleCount() const;
  // Whether the section offers its show-more (or show-fewer) row.
  bool offersShowMore(bool showMoreRow) const { return showMoreRow && limit < qint64(pullRequests.size()); }
};

struct InboxPopoverSection {
  QString id;
  QString title;
  ZorvaneTheme::Color color = ZorvaneTheme::Color::primary;
  InboxSectionRows rows;
};

// The visible sections in the user's order, each sorted and capped; `lists` are the content's
// inbox's, when already worked out.
std::vector<InboxPopoverSection> inboxPopoverSections(const InboxPopoverContent &content,
                                                      const GitHubInbox::SectionLists &lists,
                                                      const QSet<QString> &expandedSections, const QDateTime &now);
std::vector<InboxPopoverSection> inboxPopoverSections(const InboxPopoverContent &content,
                                                      const QSet<QString> &expandedSections, const QDateTime &now);

} // namespace zorvane
