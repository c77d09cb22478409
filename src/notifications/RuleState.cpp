// The rule state: which rules are in force, in which form, and since when.
#include "notifications/ActivityNotificationCoordinator.h"

#include "inbox/QueryPlan.h"

#include <QStringList>

#include <algorithm>

namespace zorvane {

namespace {

using Event = Config::NotificationEvent;

// Compact JSON with sorted keys (Qt's own member order).
QString encoded(const QJsonObject &object) {
  // Every part of a signature comes from this text, so equal settings give equal signatures.
  return QString::fromUtf8(json::compact(object));
}

QString scopeText(const std::optional<Config::Scope> &scope) {
  // No encoded object reads as "null", so an unset scope and a set one always differ.
  return scope ? encoded(scope->toJson()) : QStringLiteral("null");
}

// Sorted, so that listing the same teams in another order does not change a signature.
std::vector<QString> sortedTeams(std::vector<QString> teams) {
  std::vector<QString> normalized = QueryPlan::normalizedTeams(teams);
  std::sort(normalized.begin(), normalized.end());
  return normalized;
}

// A change of what is followed reaches only the rules that include the following scope; the
// signatures of the others stay as they were.
QString ruleSignature(const Config::NotificationRule &rule, const QString &scope, const QString &followingSelection) {
  QStringList scopes;
  for (const Config::NotificationScope s : rule.scopes)
    scopes.append(rawValue(s));
  scopes.sort();
  QString signature = scopes.join(QLatin1Char(',')) + scope;
  if (rule.scopes.count(Config::NotificationScope::following))
    signature += followingSelection;
  return signature;
}

} // namespace

// With no scope of its own, a notification setting takes the general one, so that a change of the
// general scope also shows in the signatures built from this result.
Config::Notifications ActivityNotificationCoordinator::effectiveSettings(const Config &config) {
  Config::Notifications settings = config.notifications;
  if (!settings.scope)
    settings.scope = config.scope;
  return settings;
}

QString ActivityNotificationCoordinator::followingSelectionSignature(const Config &config) {
  Config::Following following = config.following;
  following.teams = sortedTeams(following.teams);
  // Row limit and draft display are pinned to fixed values, so changing either leaves the
  // signature as it was.
  following.maxRows = 15;
  following.showDrafts = false;
  QString signature = encoded(following.toJson());

  const std::optional<Config::Scope> sectionScope =
      config.inboxPresentation.optionsFor(Config::InboxSection::following).scope;
  signature += encoded(sectionScope.value_or(config.scope).toJson());

  // The configured teams and the "org/team" entries among the members count only while no followed
  // team is named; otherwise editing them changes nothing here.
  if (following.teams.empty()) {
    std::vector<QString> teams = config.teams;
    for (const QString &member : config.myTeam.members)
      if (member.contains(QLatin1Char('/')))
        teams.push_back(member);
    QStringList joined;
    for (const QString &team : sortedTeams(std::move(teams)))
      joined.append(team);
    signature += joined.join(QLatin1Char(','));
  }
  return signature;
}

void ActivityNotificationCoordinator::applySettings(const Config::Notifications &settings, History &history,
                                                    const QString &followingSelection, const QDateTime &now) {
  std::set<Event> active;
  if (settings.enabled) {
    for (const Event event : allCases<Event>())
      if (settings.rule(event).enabled)
        active.insert(event);
  }
  const QString scope = scopeText(settings.scope);
  for (const Event event : active) {
    const QString raw = rawValue(event);
    const QString signature = ruleSignature(settings.rule(event), scope, followingSelection);
    const auto stored = history.ruleSignatures.find(raw);
    const bool unchanged =
        history.activeEvents.count(event) && stored != history.ruleSignatures.end() && stored->second == signature;
    // The start time moves to now unless the event was active before with the same signature. A
    // rule switched off and on again starts anew: its old signature is still stored, but
    // activeEvents no longer holds it.
    if (!unchanged)
      history.enabledSince[raw] = now;
    history.ruleSignatures[raw] = signature;
  }
  history.activeEvents = std::move(active);
}

} // namespace zorvane
