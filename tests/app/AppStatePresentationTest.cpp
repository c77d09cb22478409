/*
 * Checks what AppState shows and stores around a refresh: the derived inbox, hidden pull requests,
 * the notification context and the reset after a sign-in change. The tests script a client, build
 * the state with make(), run a refresh and then compare the getters, the configuration file on
 * disk and the number of change callbacks. The displayed inbox is computed from the configuration,
 * the fetched data, the login and the clock, so the tests change these inputs one after another
 * and compare the result with a derivation made outside the state.
 */
#include "app/AppState.h"

#include <QFile>

#include <gtest/gtest.h>

#include "AppStateFixture.h"

using namespace zorvane;
using namespace zorvane::test;
using Source = QueryPlan::Section;

namespace {

// A file that cannot be opened reads as a default Config, whose hidden list is empty. A test
// expecting an empty list must therefore also check that the file exists, or a missing file would
// pass.
Config readConfig(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return Config();
  return Config::parse(file.readAll());
}

// Calls the derivation directly with the state's current inputs, so nothing the state has kept
// from an earlier call can influence the value used for comparison.
GitHubInbox freshDerivation(const AppState &state, const QDateTime &now) {
  return InboxDisplay::derive(
      {state.config(), state.inbox(), state.inboxSources(), state.hasCustomizedSources(), state.cachedLogin()}, now);
}

} // namespace

TEST_F(AppStateTest, HidingWritesTheConfigurationOnceAndRestoringTakesItBack) {
  make();
  PullRequest p = pr("Acme/Web", 7, QStringLiteral("Fix it"));
  script->found[reviewSearch] = {p};
  ASSERT_TRUE(refresh());
  ASSERT_EQ(state->displayInbox().needsYourReview.size(), 1u);
  // The refresh above has already reported changes of its own, so the count restarts here and the
  // later numbers belong to hiding and restoring alone.
  changes = 0;

  state->hidePullRequest(p);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(state->displayInbox().needsYourReview.empty());
  // The key is the lower-cased repository plus the number, "acme/web#7", while the repository
  // field keeps the spelling "Acme/Web". Restoring looks the entry up by that key.
  const Config::HiddenPullRequest expected{QStringLiteral("acme/web#7"),
                                           QStringLiteral("Fix it"),
                                           QStringLiteral("Acme/Web"),
                                           7,
                                           QStringLiteral("https://github.com/Acme/Web/pull/7"),
                                           QStringLiteral("alice")};
  EXPECT_EQ(state->config().hiddenPullRequests, std::vector<Config::HiddenPullRequest>{expected});
  EXPECT_EQ(readConfig(configPath()).hiddenPullRequests, std::vector<Config::HiddenPullRequest>{expected});

  // With the file gone, a later write shows up as the file coming back. Comparing contents could
  // not tell a skipped write from one that wrote the same text again.
  ASSERT_TRUE(QFile::remove(configPath()));
  state->hidePullRequest(p);
  EXPECT_EQ(changes, 1) << "a second hide changes nothing";
  EXPECT_FALSE(QFile::exists(configPath())) << "and writes nothing";
  EXPECT_EQ(state->config().hiddenPullRequests.size(), 1u);

  // No entry has the key for #8, so this must neither report a change nor write the file.
  state->restoreHiddenPullRequest(QStringLiteral("acme/web#8"));
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(QFile::exists(configPath()));

  state->restoreHiddenPullRequest(QStringLiteral("acme/web#7"));
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(state->config().hiddenPullRequests.empty());
  EXPECT_TRUE(QFile::exists(configPath()));
  EXPECT_TRUE(readConfig(configPath()).hiddenPullRequests.empty());
  EXPECT_EQ(state->displayInbox().needsYourReview.size(), 1u);
}

TEST_F(AppStateTest, AnUnwritableConfigurationStillHidesForTheSession) {
  // A plain file stands where the configuration path needs a directory, so "blocker/config.json"
  // cannot be created and the save fails. The hide must still take effect in memory.
  QFile blocker(dir.filePath(QStringLiteral("blocker")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  state = std::make_unique<AppState>(std::make_shared<ScriptedPullRequestClient>(script), Config(),
                                     dir.filePath(QStringLiteral("blocker/config.json")), clock);
  state->hidePullRequest(pr("acme/web", 1));
  EXPECT_EQ(state->config().hiddenPullRequests.size(), 1u);
  EXPECT_TRUE(state->displayInbox().needsYourReview.empty());
}

TEST_F(AppStateTest, TheAuthenticationResetEmptiesTheFetchedDataAndKeepsTheRest) {
  Config config;
  config.teams = {QStringLiteral("acme/web")};
  config.myTeam.members = {QStringLiteral("bob")};
  make(config);
  script->reviewTeams = {{QStringLiteral("acme/api")}, true};
  // Each search returns one pull request numbered from 1 to 1000 by its hash. The expectations
  // below check only whether lists are empty, so the actual numbers do not matter.
  for (const QString &search :
       {myOpenSearch, reviewSearch, assignedSearch, teamSearch("acme/web"), authorSearch("bob")})
    script->found[search] = {pr("acme/web", int(qHash(search) % 1000) + 1)};
  script->activities[QStringLiteral("acme/web#1")] = {};
  ASSERT_TRUE(refresh());
  ASSERT_TRUE(state->loginResolved());
  ASSERT_FALSE(state->inbox().needsYourReview.empty());

  // Mid-refresh, so that the loading mark is seen to survive.
  ManualGate gate;
  script->searchGates[myOpenSearch] = &gate;
  const Running running = startRefresh();
  ASSERT_TRUE(state->isLoading());
  changes = 0;
  // The generation goes up by exactly one per reset. The loading mark stays because the held
  // refresh is still running, and it clears only after the gate opens.
  const qint64 generation = state->authenticationGeneration();
  state->authenticationDidChange();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(state->authenticationGeneration(), generation + 1);
  EXPECT_TRUE(state->isLoading());
  EXPECT_FALSE(state->hasLoadedOnce());
  EXPECT_EQ(state->inbox(), GitHubInbox::empty());
  EXPECT_EQ(state->displayInbox(), GitHubInbox::empty());
  EXPECT_EQ(state->error(), std::nullopt);
  EXPECT_EQ(state->lastSuccessfulRefresh(), std::nullopt);
  EXPECT_EQ(state->cachedLogin(), std::nullopt);
  EXPECT_FALSE(state->loginResolved());
  EXPECT_TRUE(state->resolvedNotificationMembers().empty());
  EXPECT_TRUE(state->discoveredReviewTeams().empty());
  EXPECT_TRUE(state->inboxSources().empty());
  EXPECT_TRUE(state->viewerActivityCache().empty());
  for (const auto *list :
       {&state->myPrs(), &state->reviewRequests(), &state->directReviewRequests(), &state->teamReviewRequests(),
        &state->assigned(), &state->mentioned(), &state->teamAuthored(), &state->following()})
    EXPECT_TRUE(list->empty());
  EXPECT_EQ(state->config().teams, config.teams);
  gate.open();
  EXPECT_FALSE(state->isLoading());
}

TEST_F(AppStateTest, TheNotificationContextGathersWhatTheLastRefreshLearnt) {
  Config config;
  // Configured teams come first in lower case and "not a team" is dropped. The discovered teams
  // follow without repeats, so acme/web from both origins appears once and the result is acme/web,
  // acme/api.
  config.teams = {QStringLiteral("Acme/Web"), QStringLiteral("not a team")};
  config.myTeam.members = {QStringLiteral("Bob")};
  config.inboxPresentation.options[QStringLiteral("following")] = Config::InboxSectionOptions{};
  make(config);
  EXPECT_TRUE(state->notificationContext().followingPullRequests.empty());
  script->reviewTeams = {{QStringLiteral("acme/api"), QStringLiteral("acme/web")}, true};
  PullRequest followed = pr("acme/docs", 4);
  followed.followingReasons = QStringList{QStringLiteral("Watched on GitHub")};
  script->following.pullRequests = {followed};
  ASSERT_TRUE(refresh());

  const AppState::NotificationContext context = state->notificationContext();
  EXPECT_EQ(context.config, state->config());
  EXPECT_EQ(context.login, QStringLiteral("octo"));
  EXPECT_EQ(context.teams, (std::vector<QString>{"acme/web", "acme/api"}));
  EXPECT_EQ(context.members, std::vector<QString>{"bob"});
  EXPECT_EQ(numbers(context.followingPullRequests), std::vector<int>{4});
}

TEST_F(AppStateTest, TheDisplayedInboxIsDerivedOncePerChangeWithTheSameResultAsAFreshDerivation) {
  Config config;
  config.filters.staleDays = 1;
  config.scope.includePersonal = false;
  make(config);
  PullRequest recent = pr("acme/web", 1);
  PullRequest older = pr("octo/tools", 2);
  // Twenty hours old against a limit of one day. Advancing the clock by 4 hours and 1 second makes
  // it 24 hours and 1 second old, just past the limit.
  older.updatedAt = fixtureNow().addSecs(-20 * 3600);
  script->found[reviewSearch] = {recent, older};
  // Without a login nobody can tell that octo/tools belongs to the viewer, so it stays listed at
  // first even though personal repositories are excluded.
  script->login.reset();
  ASSERT_TRUE(refresh());

  const auto check = [&](const char *step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(state->displayInbox(), freshDerivation(*state, clock.now()));
  };
  check("after a refresh");
  // The same address on a second call shows that the stored inbox is returned while no input has
  // changed.
  const GitHubInbox *first = &state->displayInbox();
  EXPECT_EQ(&state->displayInbox(), first);
  EXPECT_EQ(numbers(state->displayInbox().needsYourReview), (std::vector<int>{1, 2}));

  clock.advance(4 * 3600 + 1); // the older one turns stale
  check("after its stale moment");
  EXPECT_EQ(numbers(state->displayInbox().needsYourReview), std::vector<int>{1});
  // Going back must bring the older pull request back too, so a stored result may not be reused
  // merely because its stale moment had once passed. It also leaves the login as the only reason
  // for #2 to vanish further down.
  clock.advance(-4 * 3600 - 1);
  check("with the clock set back");

  Config changed = state->config();
  changed.inboxPresentation.options[QStringLiteral("bots")] = Config::InboxSectionOptions{};
  state->setConfig(changed);
  check("after a settings change");

  script->login = QStringLiteral("octo");
  ASSERT_EQ(runTask(state->resolveLogin()), QStringLiteral("octo"));
  check("once the login is known");
  EXPECT_EQ(numbers(state->displayInbox().needsYourReview), std::vector<int>{1}) << "octo/tools is personal";

  state->hidePullRequest(recent);
  check("after hiding");
  state->restoreHiddenPullRequest(QStringLiteral("acme/web#1"));
  check("after restoring");
  state->authenticationDidChange();
  check("after the authentication reset");
}
