/*
 * Builds the events, snapshots, rules and settings that the notification tests feed to the code
 * under test. Times are offsets from fixtureNow(), so dates in one test can be compared by their
 * minutes. The review request builders start from the general event builder and then set the one
 * field it leaves absent.
 */
#pragma once

#include "config/Config.h"
#include "notifications/ActivityNotification.h"
#include "notifications/PRActivityEvent.h"
#include "notifications/PRActivitySnapshot.h"

#include <QDateTime>
#include <QString>

#include <initializer_list>
#include <optional>
#include <vector>

#include "support/PullRequestFixtures.h"
#include "support/QtPrinters.h"

namespace zorvane::test {

using Event = Config::NotificationEvent;
using NotificationScope = Config::NotificationScope;

// Minutes after fixtureNow(), which may be negative.
inline QDateTime minutes(qint64 offset) {
  // The offset is multiplied by 60 in 64 bits: minutes(-30) is 1800 seconds before fixtureNow().
  return fixtureNow().addSecs(offset * 60);
}

// A test that needs an event without an actor must pass std::nullopt, since leaving the argument
// out gives "bob".
inline PRActivityEvent event(Event type, const QString &id, const QDateTime &date,
                             std::optional<QString> actor = QStringLiteral("bob"),
                             std::optional<QString> body = std::nullopt) {
  // The fields are filled by position, so this follows their declared order; the two absent ones
  // are targetLogin and team.
  return PRActivityEvent{id, type, date, std::move(actor), std::nullopt, std::nullopt, std::move(body)};
}

inline PRActivityEvent reviewRequest(const QString &id, const QDateTime &date, const QString &target,
                                     std::optional<QString> actor = QStringLiteral("bob")) {
  PRActivityEvent e = event(Event::reviewRequested, id, date, std::move(actor));
  e.targetLogin = target;
  return e;
}

// The actor cannot be chosen here and is the default "bob".
inline PRActivityEvent teamReviewRequest(const QString &id, const QDateTime &date, const QString &team) {
  PRActivityEvent e = event(Event::teamReviewRequested, id, date);
  e.team = team;
  return e;
}

// The snapshot says that the viewer has not reviewed and has no head actor; tests that need either
// set it afterwards.
inline PRActivitySnapshot snapshot(const PullRequest &pr, std::vector<PRActivityEvent> events = {},
                                   const QDateTime &scannedAt = fixtureNow(), const QString &state = "OPEN") {
  return PRActivitySnapshot{pr, state, false, std::move(events), scannedAt, std::nullopt};
}

// An empty list gives a rule that is enabled but names no scope.
inline Config::NotificationRule rule(std::initializer_list<NotificationScope> scopes, bool enabled = true) {
  return Config::NotificationRule{enabled, std::set<NotificationScope>(scopes)};
}

// Notification settings with the given rules stored, everything else as built in, scope "all".
inline Config::Notifications settingsWith(std::initializer_list<std::pair<Event, Config::NotificationRule>> rules) {
  // Rules are stored under the event's raw name, so when a type is listed twice the later rule
  // replaces the earlier one.
  Config::Notifications settings;
  for (const auto &[type, r] : rules)
    settings.rules[rawValue(type)] = r;
  settings.scope = Config::Scope{};
  return settings;
}

} // namespace zorvane::test
