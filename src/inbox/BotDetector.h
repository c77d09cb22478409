#pragma once

#include "inbox/KeyTable.h"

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

// The two tests above for many logins against one list of configured logins, which is normalised
// once; answers are remembered per login. Not for use from several threads at once.
class Matcher {
public:
  explicit Matcher(const std::vector<QString> &customLogins);

  struct Answers {
    bool isBot = false;                  // as isBot(login, customLogins)
    bool matchesConfiguredLogin = false; // some configured login matches, as matchesConfiguredLogin
  };
  // Both answers for one login, in one look-up.
  Answers answers(const QString &login) const;
  bool isBot(const QString &login) const { return answers(login).isBot; }
  bool matchesConfiguredLogin(const QString &login) const { return answers(login).matchesConfiguredLogin; }

private:
  QSet<QString> m_configured;
  // Logins asked about, numbered, and their answers by number.
  mutable KeyTable m_logins;
  mutable std::vector<Answers> m_answers;
};

} // namespace BotDetector

} // namespace zorvane
