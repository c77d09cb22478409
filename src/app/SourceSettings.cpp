/*
 * Derives from the configuration what a refresh needs to know: the settings behind a search
 * source, whether the viewer's login is required, the extra bot logins, and whether and how
 * followed pull requests are fetched. The functions keep no state and leave the caller's
 * configuration unchanged.
 */
#include "app/SourceSettings.h"

#include "inbox/TextCase.h"

#include <QSet>

#include <algorithm>

namespace zorvane::SourceSettings {

Config::Section configFor(const Config &config, QueryPlan::Section source) {
  using Section = QueryPlan::Section;
  switch (source) {
  case Section::myOpen:
    return config.sections.myOpen;
  case Section::assigned:
    return config.sections.assigned;
  // These four sources share the review-request settings, so one edit there affects them together.
  case Section::reviewRequests:
  case Section::teamReviewRequests:
  case Section::mentioned:
  case Section::teamAuthored:
    return config.sections.reviewRequests;
  case Section::following:
    break;
  }
  Config::Section following;
  following.enabled = true;
  // A limit of 0 becomes 1 and 500 becomes 100.
  following.maxRows = std::clamp<qint64>(config.following.maxRows, 1, 100);
  following.scope = config.inboxPresentation.optionsFor(Config::InboxSection::following).scope.value_or(config.scope);
  return following;
}

bool needsLoginForPersonalRepoFilter(const Config &config) {
  const auto leavesOutPersonal = [&](const Config::Section &section) {
    // A section without its own scope falls back to the global one.
    return !section.scope.value_or(config.scope).includePersonal;
  };
  if (leavesOutPersonal(config.sections.reviewRequests) || leavesOutPersonal(config.sections.assigned))
    return true;
  return std::any_of(config.inboxPresentation.options.begin(), config.inboxPresentation.options.end(),
                     [](const auto &entry) { return entry.second.scope && !entry.second.scope->includePersonal; });
}

std::vector<QString> configuredBotLogins(const Config &config) {
  std::vector<QString> logins;
  QSet<QString> seen;
  const auto add = [&](const std::optional<Config::Filters> &filters) {
    if (!filters)
      return;
    for (const QString &login : filters->extraBotLogins) {
      // The key serves comparison alone: after "Bot-X", a later " bot-x " is dropped and "Bot-X"
      // stays in the result.
      const QString key = TextCase::lower(login.trimmed());
      if (seen.contains(key))
        continue;
      seen.insert(key);
      logins.push_back(login);
    }
  };
  add(config.filters);
  add(config.sections.myOpen.filters);
  add(config.sections.reviewRequests.filters);
  add(config.sections.assigned.filters);
  return logins;
}

bool followingNeeded(const Config &config) {
  if (config.inboxPresentation.optionsFor(Config::InboxSection::following).enabled)
    return true;
  // With notifications off, an enabled rule for followed pull requests does not count.
  if (!config.notifications.enabled)
    return false;
  const auto events = allCases<Config::NotificationEvent>();
  return std::any_of(events.begin(), events.end(), [&](Config::NotificationEvent event) {
    const Config::NotificationRule rule = config.notifications.rule(event);
    return rule.enabled && rule.scopes.count(Config::NotificationScope::following) > 0;
  });
}

Config followingConfig(Config config) {
  Config::InboxSectionOptions options = config.inboxPresentation.optionsFor(Config::InboxSection::following);
  options.enabled = true;
  // Adds the entry when the map has none, and otherwise replaces it with the copy that differs
  // just in its switch.
  config.inboxPresentation.options.insert_or_assign(rawValue(Config::InboxSection::following), std::move(options));
  return config;
}

} // namespace zorvane::SourceSettings
