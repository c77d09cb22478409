/*
 * Checks which logins count as bot accounts. The first test pins the built-in list entry by entry
 * and shows that each one is still recognised in upper case with white space around it. The second
 * runs a table of logins and configured logins through both the direct check and a prepared
 * matcher, so that the two ways of asking cannot drift apart. The last covers the comparison of
 * one login with one configured login, which the second also uses as its reference for the
 * matcher.
 */
#include "inbox/BotDetector.h"

#include <gtest/gtest.h>

using namespace zorvane;

TEST(BotDetector, KnownAccounts) {
  const QSet<QString> &accounts = BotDetector::knownAccounts();
  EXPECT_EQ(accounts.size(), 41);
  for (const QString &login : accounts)
    EXPECT_EQ(login, login.toLower());
  EXPECT_TRUE(accounts.contains(QStringLiteral("chatgpt-codex-connector")));
  EXPECT_TRUE(accounts.contains(QStringLiteral("github-actions[bot]")));

  // Every account by name, so that a misspelt entry shows; several are bots by nothing but this list.
  const QStringList expected = {
      "actions",
      "allcontributors",
      "anthropic-ai",
      "bugbot",
      "chatgpt-codex-connector",
      "circleci",
      "claude",
      "claude-ai",
      "claude-code",
      "codeql",
      "coderabbitai",
      "codex",
      "codiumai",
      "copilot",
      "cursor",
      "cursor-bot",
      "dependabot",
      "dependabot[bot]",
      "devin-ai-integration",
      "ellipsis-dev",
      "github-actions",
      "github-actions[bot]",
      "github-copilot",
      "greenkeeper",
      "greptile",
      "imgbot",
      "mergify",
      "netlify",
      "openai-codex",
      "pr-agent",
      "qodo-ai",
      "release-drafter",
      "renovate",
      "renovate[bot]",
      "semantic-release",
      "snyk-bot",
      "sonarcloud",
      "sourcery-ai",
      "stale",
      "sweep-ai",
      "vercel",
  };
  // A QSet has no fixed iteration order, so the entries are sorted before the comparison. The
  // expected list is therefore written in sorted order: a new account goes in at its sorted place,
  // and the count above goes up with it.
  QStringList listed(accounts.begin(), accounts.end());
  listed.sort();
  EXPECT_EQ(listed, expected);
  for (const QString &login : expected) {
    SCOPED_TRACE(login.toStdString());
    EXPECT_TRUE(BotDetector::isBot(login, {}));
    // For "stale" this asks about " STALE\n", so both trimming and case folding are needed for a
    // match.
    EXPECT_TRUE(BotDetector::isBot(QLatin1Char(' ') + login.toUpper() + QLatin1Char('\n'), {}));
  }
}

TEST(BotDetector, IsBot) {
  const struct {
    const char *login;
    std::vector<QString> custom;
    bool bot;
  } cases[] = {
      // Blank logins never are, whatever is configured.
      {"", {}, false},
      {"   ", {QStringLiteral(""), QStringLiteral("  ")}, false},
      {"alice", {QStringLiteral(" ")}, false},
      // Built-in accounts.
      {"Dependabot[bot]", {}, true},
      {"renovate", {}, true},
      {"Copilot", {}, true},
      {"cursor", {}, true},
      {"GitHub-Actions[bot]", {}, true},
      {" sonarcloud\n", {}, true},
      // Names.
      {"bot", {}, true},
      {"Bot", {}, true},
      {"r2-bot", {}, true},
      {"ci_bot", {}, true},
      {"deploy.bot", {}, true},
      {"bot-army", {}, true},
      {"my bot", {}, true},
      {"some[bot]-thing", {}, true},
      {"ünï+bot+ßx", {}, true},
      {"robot", {}, false},
      {"bots", {}, false},
      {"bot2", {}, false},
      {"botanist", {}, false},
      {"abbot", {}, false},
      {"ébot", {}, false}, // a letter, so no token boundary
      {"alice", {}, false},
      // Configured logins.
      {"someone", {QStringLiteral("someone[bot]")}, true},
      {"SomeOne", {QStringLiteral("someone[bot]")}, true},
      {"someone[bot]", {QStringLiteral("someone[bot]")}, true},
      {"someone[bot]", {QStringLiteral("  Someone  ")}, true},
      {"someone", {QStringLiteral("someone-else")}, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.login);
    const QString login = QString::fromUtf8(c.login);
    EXPECT_EQ(BotDetector::isBot(login, c.custom), c.bot);
    // The prepared form gives the same answers, also when asked again.
    const BotDetector::Matcher matcher(c.custom);
    EXPECT_EQ(matcher.isBot(login), c.bot);
    EXPECT_EQ(matcher.isBot(login), c.bot);
    // Works out the expected answer one configured login at a time. It can differ from isBot:
    // "renovate" with nothing configured is a bot, yet matches no configured login, so the matcher
    // has to keep the two questions apart.
    const bool configured = std::any_of(c.custom.begin(), c.custom.end(), [&](const QString &custom) {
      return BotDetector::matchesConfiguredLogin(login, custom);
    });
    EXPECT_EQ(matcher.matchesConfiguredLogin(login), configured);
  }
}

// Both sides are trimmed, compared without regard to case, and lose one "[bot]" suffix. So
// "someone[bot][bot]" is reduced to "someone[bot]", which is not "someone", and "x [bot]" to "x "
// with its space, which is not "x".
TEST(BotDetector, MatchesConfiguredLogin) {
  const struct {
    const char *login;
    const char *configured;
    bool matches;
  } cases[] = {
      {"Someone", " someone ", true},
      {"someone[bot]", "SOMEONE", true},
      {"someone", "someone[bot][bot]", false}, // the suffix goes once
      {"x [bot]", "x", false},                 // nor is the rest trimmed again
      {"[bot]", "", false},
      {"", "", false},
      {"[bot]", "[BOT]", false}, // empty after normalising
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.login) + " vs " + c.configured);
    EXPECT_EQ(BotDetector::matchesConfiguredLogin(QString::fromUtf8(c.login), QString::fromUtf8(c.configured)),
              c.matches);
  }
}
