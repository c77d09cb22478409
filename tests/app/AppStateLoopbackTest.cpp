/*
 * Runs whole AppState refreshes through the real client and network transport against a loopback
 * GitHub server. Each test fills a scenario with canned answers, refreshes, and then checks two
 * sides: what the state holds, and how many requests of each kind the server counted. The counts
 * are what show paging, batching and reuse between refreshes, so they depend on the exact number
 * of seeded pull requests.
 */
#include "app/AppState.h"
#include "app/GitHubPullRequestClient.h"
#include "platform/NetworkHttpTransport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "AppStateFixture.h"
#include "support/LoopbackGitHub.h"

using namespace zorvane;
using namespace zorvane::test;
using Kind = LoopbackGitHub::Kind;

namespace {

QCoro::Task<QString> token() {
  co_return QStringLiteral("tok");
}

// Consecutive numbers starting at first: 100 and 3 give 100, 101 and 102.
std::vector<LoopbackGitHub::PullRequestSeed> seeds(const QString &repo, qint64 first, qint64 count) {
  std::vector<LoopbackGitHub::PullRequestSeed> out;
  for (qint64 n = first; n < first + count; ++n)
    out.push_back({repo, n});
  return out;
}

// The client sends its requests to this server's root, so the server must outlive it. Both tests
// declare the server before the state, which is therefore destroyed first.
std::shared_ptr<const PullRequestClient> realClient(const LoopbackGitHub &github) {
  return std::make_shared<GitHubPullRequestClient>(
      GitHubAPIClient([] { return token(); }, std::make_shared<NetworkHttpTransport>(), github.apiRoot()),
      std::make_shared<RESTRateLimitGate>());
}

} // namespace

TEST(AppStateLoopback, AWholeRefreshThroughTheRealClient) {
  LoopbackGitHub::Scenario scenario;
  scenario.teams = {QStringLiteral("acme/web")};
  // Seeded as "Bob" while the author search and the expected member are "bob", so the test also
  // covers the lower-casing of logins.
  scenario.members[QStringLiteral("acme/core")] = {QStringLiteral("Bob")};
  scenario.results[myOpenSearch] = seeds("octo/app", 1, 2);
  scenario.results[reviewSearch] = seeds("acme/web", 100, 120); // two pages
  // These three are also among the results of the review search, so reviewRequests holds 120
  // entries, not 123.
  scenario.results[teamSearch("acme/web")] = seeds("acme/web", 100, 3);
  scenario.results[authorSearch("bob")] = seeds("acme/api", 1, 1);
  // One failing search makes the refresh return false and sets the error, while the results of the
  // other searches are still expected in the state.
  scenario.failingSearches = {assignedSearch};
  LoopbackGitHub github(scenario);

  Config config;
  config.myTeam.members = {QStringLiteral("acme/core")};
  QTemporaryDir dir;
  AppState state(realClient(github), config, dir.filePath(QStringLiteral("config.json")));
  EXPECT_FALSE(runTask(state.refresh()));

  EXPECT_EQ(state.error(), QStringLiteral("GitHub returned an unexpected response.")) << "the failed search";
  EXPECT_EQ(state.discoveredReviewTeams(), std::vector<QString>{QStringLiteral("acme/web")});
  EXPECT_EQ(state.resolvedNotificationMembers(), std::vector<QString>{QStringLiteral("bob")});
  EXPECT_EQ(state.cachedLogin(), QStringLiteral("octo"));
  EXPECT_EQ(state.myPrs().size(), 2u);
  EXPECT_EQ(state.directReviewRequests().size(), 120u);
  EXPECT_EQ(state.reviewRequests().size(), 120u);
  EXPECT_EQ(state.teamAuthored().size(), 1u);
  const PullRequest &first = state.directReviewRequests().front();
  EXPECT_EQ(first.checks.state, PullRequestCheckState::passing);
  EXPECT_EQ(first.checks.scope, PullRequestCheckSummary::Scope::required);
  EXPECT_EQ(first.viewerActivity, (PullRequestViewerActivity{QStringLiteral("APPROVED"), true}));
  EXPECT_EQ(state.displayInbox().needsYourReview.size() + state.displayInbox().needsTeamsReview.size(), 120u);

  // 2 + 120 + 1 distinct pull requests: seven batches of 20 for checks and for activity.
  EXPECT_EQ(github.count(Kind::teams), 1u);
  EXPECT_EQ(github.count(Kind::members), 1u);
  EXPECT_EQ(github.count(Kind::user), 1u);
  // Five searches, one of which takes two pages; the failing one is counted too.
  EXPECT_EQ(github.count(Kind::search), 6u);
  EXPECT_EQ(github.count(Kind::requiredChecks), 7u);
  EXPECT_EQ(github.count(Kind::viewerActivity), 7u);
  EXPECT_EQ(github.count(Kind::other), 0u);

  // The next refresh asks for the login no more and reuses every activity.
  EXPECT_FALSE(runTask(state.refresh()));
  EXPECT_EQ(github.count(Kind::user), 1u);
  EXPECT_EQ(github.count(Kind::viewerActivity), 7u);
}

TEST(AppStateLoopback, FollowingThroughTheRealClient) {
  LoopbackGitHub::Scenario scenario;
  // The second name has capitals while its pull requests are seeded under "tools/lib", so they are
  // found only if the name is lower-cased on the way.
  scenario.organizationRepositories[QStringLiteral("tools")] = {QStringLiteral("tools/cli"),
                                                                QStringLiteral("Tools/Lib")};
  scenario.openPullRequests[QStringLiteral("tools/cli")] = seeds("tools/cli", 1, 2);
  scenario.openPullRequests[QStringLiteral("tools/lib")] = seeds("tools/lib", 1, 1);
  // Gives numbers 2 and 3 of tools/cli. Number 2 is also an open pull request of a followed
  // repository, so the sources return five records for four distinct pull requests.
  scenario.results[QStringLiteral("is:pr is:open reviewed-by:@me user:tools")] = seeds("tools/cli", 2, 2);
  LoopbackGitHub github(scenario);

  Config config;
  Config::Scope followed;
  followed.mode = Config::Scope::Mode::allowlist;
  // An entry without a repository name stands for the whole organization, whose repositories are
  // then looked up.
  followed.allowlist = {QStringLiteral("tools")};
  config.inboxPresentation.options[QStringLiteral("following")] = Config::InboxSectionOptions{true, followed};
  config.following.reviewed = true;
  QTemporaryDir dir;
  AppState state(realClient(github), config, dir.filePath(QStringLiteral("config.json")));
  EXPECT_TRUE(runTask(state.refresh()));
  EXPECT_EQ(state.error(), std::nullopt);

  const auto &followedPRs = state.inboxSources().at(QueryPlan::Section::following);
  ASSERT_EQ(followedPRs.size(), 4u);
  std::map<QString, QStringList> reasons;
  // A pull request without reasons is entered with an empty list, so it fails the comparisons
  // below instead of breaking the loop.
  for (const PullRequest &p : followedPRs)
    reasons[PullRequestDeduplicator::identity(p)] = p.followingReasons.value_or(QStringList());
  // Found by both routes, so it carries both reasons in this order; the comparison is sensitive to
  // the order.
  EXPECT_EQ(reasons[QStringLiteral("tools/cli#2")],
            (QStringList{QStringLiteral("Following repository"), QStringLiteral("Previously reviewed by me")}));
  EXPECT_EQ(reasons[QStringLiteral("tools/cli#3")], QStringList{QStringLiteral("Previously reviewed by me")});
  EXPECT_EQ(reasons[QStringLiteral("tools/lib#1")], QStringList{QStringLiteral("Following repository")});
  EXPECT_EQ(state.displayInbox().following.size(), 4u);
  EXPECT_EQ(state.notificationContext().followingPullRequests.size(), 4u);
  EXPECT_EQ(github.count(Kind::organizationRepositories), 1u);
  // One request for each of the organization's two repositories.
  EXPECT_EQ(github.count(Kind::openPullRequests), 2u);
  EXPECT_EQ(github.count(Kind::other), 0u);
}
