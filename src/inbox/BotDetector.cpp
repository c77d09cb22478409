/*
 * Decides whether a login belongs to a bot, from configured logins first and then from built-in
 * names and spellings. isBot answers a single question and normalizes the whole configured list
 * each time; Matcher normalizes that list once and remembers its answer for each login, which
 * suits many lookups against one list. Both share the same normalization and isBuiltInBot, so a
 * change to those rules reaches both.
 */
#include "inbox/BotDetector.h"

#include "inbox/TextCase.h"

namespace zorvane::BotDetector {

namespace {

const QLatin1String botSuffix("[bot]");

// Applied to both sides of a comparison, so "renovate" and " Renovate[BOT]" match each other.
// Trimming and lower-casing come first, or the suffix test would miss that spelling. A bare
// "[bot]" becomes empty, which callers treat as matching nothing.
QString normalizedConfiguredLogin(const QString &login) {
  QString text = TextCase::lower(login.trimmed());
  if (text.endsWith(botSuffix))
    text.chop(botSuffix.size());
  return text;
}

// Splits at every code point that is neither a letter nor a number and looks for a "bot" token.
bool hasBotToken(const QString &login) {
  const qsizetype size = login.size();
  qsizetype tokenStart = 0;
  qsizetype i = 0;
  // Runs one step past the last character, so that the end closes the final token like a
  // separator. In "my-bot-2" the second dash, at 6, closes the slice from 3 of length 3, "bot";
  // "robot" is one token and doesn't match.
  while (i <= size) {
    qsizetype next = i + 1;
    bool inToken = false;
    if (i < size) {
      char32_t codePoint = login.at(i).unicode();
      // A surrogate pair is read as one code point, since its halves alone aren't letters and
      // would split the token.
      if (QChar::isHighSurrogate(codePoint) && i + 1 < size && login.at(i + 1).isLowSurrogate()) {
        codePoint = QChar::surrogateToUcs4(login.at(i), login.at(i + 1));
        next = i + 2;
      }
      inToken = QChar::isLetterOrNumber(codePoint);
    }
    if (!inToken) {
      if (QStringView(login).sliced(tokenStart, i - tokenStart) == QLatin1String("bot"))
        return true;
      tokenStart = next;
    }
    i = next;
  }
  return false;
}

// Steps that need no configuration, on a trimmed, lower-cased, non-empty login.
bool isBuiltInBot(const QString &normalized) {
  // The suffix counts anywhere in the login, not just at its end. A name such as "imgbot" has no
  // separate "bot" token and is recognized only through its entry in knownAccounts.
  return knownAccounts().contains(normalized) || normalized.contains(botSuffix) || normalized == QLatin1String("bot") ||
         normalized.endsWith(QLatin1String("-bot")) || normalized.endsWith(QLatin1String("_bot")) ||
         normalized.endsWith(QLatin1String(".bot")) || hasBotToken(normalized);
}

} // namespace

const QSet<QString> &knownAccounts() {
  // Entries must be lower-case, because they are compared exactly with lower-cased logins.
  static const QSet<QString> accounts{
      QStringLiteral("allcontributors"),
      QStringLiteral("actions"),
      QStringLiteral("anthropic-ai"),
      QStringLiteral("bugbot"),
      QStringLiteral("chatgpt-codex-connector"),
      QStringLiteral("circleci"),
      QStringLiteral("claude"),
      QStringLiteral("claude-ai"),
      QStringLiteral("claude-code"),
      QStringLiteral("codeql"),
      QStringLiteral("coderabbitai"),
      QStringLiteral("codex"),
      QStringLiteral("codiumai"),
      QStringLiteral("copilot"),
      QStringLiteral("cursor"),
      QStringLiteral("cursor-bot"),
      QStringLiteral("devin-ai-integration"),
      QStringLiteral("dependabot"),
      QStringLiteral("dependabot[bot]"),
      QStringLiteral("ellipsis-dev"),
      QStringLiteral("github-copilot"),
      QStringLiteral("github-actions"),
      QStringLiteral("github-actions[bot]"),
      QStringLiteral("greenkeeper"),
      QStringLiteral("greptile"),
      QStringLiteral("imgbot"),
      QStringLiteral("mergify"),
      QStringLiteral("netlify"),
      QStringLiteral("openai-codex"),
      QStringLiteral("pr-agent"),
      QStringLiteral("qodo-ai"),
      QStringLiteral("renovate"),
      QStringLiteral("renovate[bot]"),
      QStringLiteral("release-drafter"),
      QStringLiteral("semantic-release"),
      QStringLiteral("snyk-bot"),
      QStringLiteral("sonarcloud"),
      QStringLiteral("stale"),
      QStringLiteral("sourcery-ai"),
      QStringLiteral("sweep-ai"),
      QStringLiteral("vercel"),
  };
  return accounts;
}

bool matchesConfiguredLogin(const QString &login, const QString &configured) {
  const QString left = normalizedConfiguredLogin(login);
  if (left.isEmpty())
    return false;
  const QString right = normalizedConfiguredLogin(configured);
  return !right.isEmpty() && left == right;
}

bool isBot(const QString &login, const std::vector<QString> &customLogins) {
  const QString normalized = TextCase::lower(login.trimmed());
  if (normalized.isEmpty())
    return false;
  for (const QString &custom : customLogins) {
    if (matchesConfiguredLogin(login, custom))
      return true;
  }
  return isBuiltInBot(normalized);
}

Matcher::Matcher(const std::vector<QString> &customLogins) {
  for (const QString &custom : customLogins) {
    // Spellings that normalize alike share one entry: "Foo" and "foo[bot]" both become "foo".
    QString normalized = normalizedConfiguredLogin(custom);
    if (!normalized.isEmpty())
      m_configured.insert(std::move(normalized));
  }
}

Matcher::Answers Matcher::answers(const QString &login) const {
  // The number found for a login indexes `m_answers`, so each login added needs exactly one answer
  // pushed, in the same order. That is why a blank login is recorded too, with the default
  // answers.
  if (const std::optional<int> known = m_logins.find(login))
    return m_answers[size_t(*known)];
  m_logins.add(login);
  Answers answers;
  const QString normalized = TextCase::lower(login.trimmed());
  if (!normalized.isEmpty()) {
    if (!m_configured.isEmpty()) {
      const QString configured = normalizedConfiguredLogin(login);
      // The login "[bot]" is empty once normalized, so it matches no configured name, yet
      // isBuiltInBot still accepts it.
      answers.matchesConfiguredLogin = !configured.isEmpty() && m_configured.contains(configured);
    }
    answers.isBot = answers.matchesConfiguredLogin || isBuiltInBot(normalized);
  }
  m_answers.push_back(answers);
  return answers;
}

} // namespace zorvane::BotDetector
