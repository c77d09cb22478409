/*
 * Checks the rules of the following feature that need no server: the titles of the reasons, the
 * cleaning of a repository name, the scope filter and the merging of pull request lists. The
 * client's functions are called statically on plain values, so no task has to be run. The two
 * table tests use EXPECT, so a failing row is reported and the rows after it still run. In the
 * merge tests a missing list of reasons and an empty one count as different results.
 */
#include "github/following/GitHubFollowingClient.h"

#include <gtest/gtest.h>

#include "support/PullRequestFixtures.h"

using namespace zorvane;
using namespace zorvane::test;

namespace {

using Client = GitHubFollowingClient;
using Mode = Config::Scope::Mode;

// Takes the pull request by value, so a test can stamp one fixture several times with different
// reasons and the fixture itself stays as it was.
PullRequest withReasons(PullRequest pr, std::optional<QStringList> reasons) {
  pr.followingReasons = std::move(reasons);
  return pr;
}

} // namespace

TEST(FollowingSource, TitlesInDeclarationOrder) {
  std::vector<QString> titles;
  for (FollowingSource source : allCases<FollowingSource>())
    titles.push_back(title(source));
  EXPECT_EQ(titles, (std::vector<QString>{"Following repository", "Watched on GitHub", "Team repository",
                                          "Touches code owned by me or my teams", "Previously reviewed by me",
                                          "Previously commented on by me", "Assigned to me"}));
}

TEST(FollowingRules, NormalizedFollowingRepository) {
  // A name is accepted as two non-empty parts around a single slash, after trimming and
  // lower-casing. An accented letter is refused both as one character and as a plain letter with a
  // combining mark.
  const struct {
    QString input;
    std::optional<QString> expected;
  } cases[] = {
      {" \tAcme/Web-App\n", QStringLiteral("acme/web-app")},
      {"a_b/c.d-e", QStringLiteral("a_b/c.d-e")},
      {"acme/web/", std::nullopt},
      {"acme/web/extra", std::nullopt},
      {"/web", std::nullopt},
      {"acme/", std::nullopt},
      {"acme", std::nullopt},
      {"acme/we b", std::nullopt},
      {"acmé/web", std::nullopt},
      {"acme/wéb", std::nullopt},
      {"acme/we\u0301b", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.input.toStdString());
    EXPECT_EQ(Client::normalizedFollowingRepository(c.input), c.expected);
  }
}

TEST(FollowingRules, RepositoryAllowed) {
  auto scope = [](Mode mode, std::vector<QString> orgs, std::vector<QString> allowlist, bool includePersonal,
                  std::vector<QString> exclude) {
    return Config::Scope{mode, std::move(orgs), std::move(allowlist), includePersonal, std::move(exclude)};
  };
  // A repository must pass every filter: with personal off, jane/dots is dropped even where the
  // allowlist or the orgs name jane, and with it on, orgs mode still needs jane listed. An exclude
  // entry likewise beats a matching allowlist entry.
  const struct {
    const char *label;
    QString repository;
    Config::Scope scope;
    bool expected;
  } cases[] = {
      {"all admits anything", "acme/web", scope(Mode::all, {}, {}, true, {}), true},
      {"personal off drops own repository", "Jane/dots", scope(Mode::all, {}, {}, false, {}), false},
      {"personal off in allowlist too", "jane/dots", scope(Mode::allowlist, {}, {"jane"}, false, {}), false},
      {"personal off in orgs too", "jane/dots", scope(Mode::orgs, {"jane"}, {}, false, {}), false},
      {"personal on in orgs needs the login listed", "jane/dots", scope(Mode::orgs, {"acme"}, {}, true, {}), false},
      {"personal on in orgs with the login listed", "jane/dots", scope(Mode::orgs, {" JANE "}, {}, true, {}), true},
      {"exclude by owner", "acme/web", scope(Mode::all, {}, {}, true, {"acme"}), false},
      {"exclude trimmed and lower-cased", "acme/web", scope(Mode::all, {}, {}, true, {" Acme/WEB\n"}), false},
      {"exclude wins over allowlist", "acme/web", scope(Mode::allowlist, {}, {"acme/web"}, true, {"acme"}), false},
      {"orgs by owner", "Acme/Web", scope(Mode::orgs, {"acme"}, {}, true, {}), true},
      {"orgs other owner", "other/web", scope(Mode::orgs, {"acme"}, {}, true, {}), false},
      {"allowlist repository only", "acme/api", scope(Mode::allowlist, {}, {"acme/web"}, true, {}), false},
      {"allowlist repository", "acme/web", scope(Mode::allowlist, {}, {"ACME/web "}, true, {}), true},
      {"allowlist owner admits all", "acme/api", scope(Mode::allowlist, {}, {"acme"}, true, {}), true},
      {"owner is the first non-empty piece", "/acme/web", scope(Mode::orgs, {"acme"}, {}, true, {}), true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    // The login is given as Jane while rows say jane/dots and JANE, so these results hold only if
    // owner and login are compared without regard to case.
    EXPECT_EQ(Client::followingRepositoryAllowed(c.repository, c.scope, QStringLiteral("Jane")), c.expected);
  }
}

TEST(FollowingRules, MergeUnitesReasonsAtTheFirstPlace) {
  const PullRequest first = makePullRequest(QStringLiteral("acme/web"), 1);
  PullRequest second = makePullRequest(QStringLiteral("acme/web"), 2);
  // The later copy has another title, which shows whose fields survive: the first occurrence keeps
  // its place and its data, and later ones add only their reasons.
  PullRequest firstAgain = first;
  firstAgain.title = QStringLiteral("a later copy");

  const std::vector<PullRequest> merged = Client::mergeFollowingPRs({
      withReasons(first, QStringList{"Watched on GitHub"}),
      withReasons(second, std::nullopt),
      withReasons(firstAgain, QStringList{"Assigned to me"}),
      withReasons(first, QStringList{"Watched on GitHub"}),
  });
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0].title, first.title);
  EXPECT_EQ(merged[0].followingReasons, (QStringList{"Assigned to me", "Watched on GitHub"}));
  EXPECT_EQ(merged[1].number, 2);
  EXPECT_EQ(merged[1].followingReasons, std::nullopt) << "a single occurrence stays as it came";
}

TEST(FollowingRules, MergeKeysByRepositoryKey) {
  PullRequest upper = makePullRequest(QStringLiteral("Acme/Web"), 3);
  PullRequest lower = makePullRequest(QStringLiteral("acme/web"), 3);
  PullRequest blank = makePullRequest(QStringLiteral("acme/web"), 3);
  // With no repo of its own this copy still has to join the other two, so the key cannot rest on
  // that field alone.
  blank.repo = QString();
  const std::vector<PullRequest> merged = Client::mergeFollowingPRs({
      withReasons(upper, QStringList{"b", "a", "b"}),
      withReasons(lower, std::nullopt),
      withReasons(blank, std::nullopt),
  });
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0].repo, "Acme/Web");
  EXPECT_EQ(merged[0].followingReasons, (QStringList{"a", "b"})) << "present and sorted once merged";

  // Two copies without reasons merge into an empty list, not a missing one; a pull request seen
  // once keeps std::nullopt, as the test above shows.
  const std::vector<PullRequest> noReasons =
      Client::mergeFollowingPRs({withReasons(lower, std::nullopt), withReasons(lower, std::nullopt)});
  ASSERT_EQ(noReasons.size(), 1u);
  EXPECT_EQ(noReasons[0].followingReasons, QStringList());
}
