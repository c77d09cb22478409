#pragma once

#include <QSet>
#include <QString>

#include <vector>

namespace zorvane {

// Decides whether a login belongs to an automation account.
namespace BotDetector {

// Built-in well-known bot logins, lower-case.
const QSet<QString> &knownAccounts();

// Built-in accounts, naming patterns and the configured logins (as entered: untrimmed, any case).
bool isBot(const QString &login, const std::vector<QString> &customLogins);

// Whether a login equals one configured login, ignoring case, surrounding space and a "[bot]" suffix.
bool matchesConfiguredLogin(const QString &login, const QString &configured);

} // namespace BotDetector

} // namespace zorvane
