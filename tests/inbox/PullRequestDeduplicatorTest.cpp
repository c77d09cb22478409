/*
 * Checks how a pull request becomes a text key and how that key removes duplicates. The repository
 * text, or the URL when the text is blank, gives a normalised repository key; # and the number
 * complete the identity; byURL and sharedByURL then keep the first pull request of each identity.
 */
#include "inbox/PullRequestDeduplicator.h"

#include <gtest/gtest.h>

#include <limits>

#include "support/PullRequestFixtures.h"

using namespace zorvane;
using test::makePullRequest;

TEST(PullRequestDeduplicator, RepositoryKey) {
  // Case folding and the trimming of spaces and slashes have to come before the .git check, or
  // "/Owner/Repo.GIT/" would keep its suffix. A URL gives the owner and repository pieces of its
  // path, skipping a leading repos in the REST form. With a single piece there is no such pair, so
  // the whole address, lower-cased and without its final slash, becomes the key.
  const struct {
    const char *label;
    QString repository;
    std::optional<QUrl> url;
    QString key;
  } cases[] = {
      {"trimmed, lower-cased, .git dropped", QStringLiteral("  Owner/Repo.git \n"), std::nullopt,
       QStringLiteral("owner/repo")},
      {".git dropped once", QStringLiteral("a/b.git.git"), std::nullopt, QStringLiteral("a/b.git")},
      {"slashes trimmed before .git and case folded first", QStringLiteral("/Owner/Repo.GIT/"), std::nullopt,
       QStringLiteral("owner/repo")},
      {"text wins over the URL", QStringLiteral("a/b"), QUrl(QStringLiteral("https://github.com/c/d/pull/1")),
       QStringLiteral("a/b")},
      {"empty text takes the web URL", QString(), QUrl(QStringLiteral("https://github.com/Owner/Repo/pull/7")),
       QStringLiteral("owner/repo")},
      {"blank text takes the REST URL", QStringLiteral("  "),
       QUrl(QStringLiteral("https://api.github.com/repos/Owner/Repo/pulls/7")), QStringLiteral("owner/repo")},
      {"percent-decoded path", QString(), QUrl(QStringLiteral("https://github.com/Own%65r/Repo/pull/1")),
       QStringLiteral("owner/repo")},
      {"two pieces keep a leading repos", QString(), QUrl(QStringLiteral("https://github.com/repos/x")),
       QStringLiteral("repos/x")},
      {"one piece gives the whole address", QString(), QUrl(QStringLiteral("https://GitHub.com/Owner/")),
       QStringLiteral("https://github.com/owner")},
      {"blank text and no URL stays untrimmed", QStringLiteral("   "), std::nullopt, QStringLiteral("   ")},
      {"non-ASCII text", QStringLiteral(" /Ünïcode/Répo.Git/ "), std::nullopt, QStringLiteral("ünïcode/répo")},
      {"non-breaking spaces are trimmed", QStringLiteral("\u00a0Owner/Repo\u00a0"), std::nullopt,
       QStringLiteral("owner/repo")},
      {"only .git", QStringLiteral("/.GIT/"), std::nullopt, QString()},
      {"a .git inside stays", QStringLiteral("owner/.github"), std::nullopt, QStringLiteral("owner/.github")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(PullRequestDeduplicator::repositoryKey(c.repository, c.url), c.key);
  }
}

TEST(PullRequestDeduplicator, Identity) {
  PullRequest pr = makePullRequest(QStringLiteral("Owner/Repo"), 7);
  const auto withRepo = [&](const QString &repo, qint64 number) {
    // The copy keeps the URL of Owner/Repo, so rows with another repo show that the text wins, and
    // the empty one has to fall back on the URL.
    PullRequest p = pr;
    p.repo = repo;
    p.number = number;
    return p;
  };
  const struct {
    const char *label;
    PullRequest pr;
    QString identity;
  } cases[] = {
      {"plain", pr, QStringLiteral("owner/repo#7")},
      {"empty repo takes the URL", withRepo(QString(), 7), QStringLiteral("owner/repo#7")},
      {"negative number", withRepo(QStringLiteral("a/b"), -12), QStringLiteral("a/b#-12")},
      {"beyond 32 bits", withRepo(QStringLiteral("a/b"), 2147483648), QStringLiteral("a/b#2147483648")},
      {"largest number", withRepo(QStringLiteral("a/b"), std::numeric_limits<qint64>::max()),
       QStringLiteral("a/b#9223372036854775807")},
      {"smallest number", withRepo(QStringLiteral("a/b"), std::numeric_limits<qint64>::min()),
       QStringLiteral("a/b#-9223372036854775808")},
      {"non-ASCII repo", withRepo(QStringLiteral("Ünï/Côde.git"), 3), QStringLiteral("ünï/côde#3")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(PullRequestDeduplicator::identity(c.pr), c.identity);
  }

  // The buffer forms append to what the buffer holds.
  QString buffer = QStringLiteral(">");
  // The leading > has to survive, and the identities follow with no separator, so a caller who
  // wants one must add it.
  for (const auto &c : cases)
    PullRequestDeduplicator::appendIdentity(buffer, c.pr);
  // A null pointer means no URL here, as std::nullopt does for repositoryKey.
  PullRequestDeduplicator::appendRepositoryKey(buffer, QStringLiteral(" X/Y.git"), nullptr);
  EXPECT_EQ(buffer, QStringLiteral(">owner/repo#7owner/repo#7a/b#-12a/b#2147483648a/b#9223372036854775807"
                                   "a/b#-9223372036854775808ünï/côde#3x/y"));
}

TEST(PullRequestDeduplicator, ByURLKeepsFirstOccurrences) {
  EXPECT_TRUE(PullRequestDeduplicator::byURL({}).empty());

  const PullRequest a = makePullRequest(QStringLiteral("owner/repo"), 1);
  const PullRequest b = makePullRequest(QStringLiteral("owner/repo"), 2);
  const PullRequest c = makePullRequest(QStringLiteral("other/repo"), 1);
  PullRequest a2 = makePullRequest(QStringLiteral("Owner/Repo"), 1);
  // a2 is newer but shares the identity owner/repo#1 with a, and position decides. Its different
  // title makes a wrongly kept a2 visible below.
  a2.title = QStringLiteral("newer title");
  a2.updatedAt = a.updatedAt.addDays(1);
  PullRequest a3 = a;
  a3.repo.clear(); // same identity through its URL

  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  // c stays although its number is also 1, because its repository differs.
  EXPECT_EQ(PullRequestDeduplicator::byURL({a, b, a2, c, a3}), (std::vector<PullRequest>{a, b, c}));
  const std::vector<SharedPullRequest> shared = PullRequestDeduplicator::sharedByURL({a, b, a2, c, a3});
  EXPECT_EQ(std::vector<PullRequest>(shared.begin(), shared.end()), (std::vector<PullRequest>{a, b, c}));
}
