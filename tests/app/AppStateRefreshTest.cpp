/*
 * Drives AppState::refresh() through a scripted client and checks what each stage leaves behind:
 * team and member lookups, login, searches, check summaries, viewer activity and the following
 * run. The script maps search strings to results or failures and records the calls made, so a test
 * can check both the resulting lists and which requests were needed. Gates hold a request open,
 * which lets a test change the sign-in or the order of completion while a refresh is suspended.
 * Across the tests, a failed source tends to keep its earlier data, a sign-in change discards the
 * running refresh, and the returned bool tells whether everything succeeded.
 */
#include "app/AppState.h"

#include <gtest/gtest.h>

#include "AppStateFixture.h"
#include "support/LogCapture.h"

using namespace zorvane;
using namespace zorvane::test;
using Source = QueryPlan::Section;

namespace {

// A scope with nothing in it plans no search.
Config::Scope emptyAllowlist() {
  Config::Scope scope;
  scope.mode = Config::Scope::Mode::allowlist;
  return scope;
}

Config nothingToSearch() {
  Config config;
  // Sections without a scope of their own fall back to this general one, so emptying it stops
  // every search at once.
  config.scope = emptyAllowlist();
  return config;
}

// Only the viewer's own pull requests are searched.
Config onlyMine() {
  Config config;
  // A section's own scope takes precedence over the general scope. Emptying these two leaves the
  // search for the viewer's own pull requests in place.
  config.sections.reviewRequests.scope = emptyAllowlist();
  config.sections.assigned.scope = emptyAllowlist();
  return config;
}

// Two searches per source: one for the organization, one for the viewer's own repositories.
Config twoSearchesPerSource() {
  Config config;
  config.scope.mode = Config::Scope::Mode::orgs;
  config.scope.orgs = {QStringLiteral("acme")};
  return config;
}
// These strings are the keys under which the script looks up results, failures and gates, so they
// must match the planned queries character for character. The organization query is planned before
// the user one.
const QString reviewInAcme = QStringLiteral("is:pr is:open review-requested:@me org:acme");
const QString reviewOfMine = QStringLiteral("is:pr is:open review-requested:@me user:@me");

} // namespace

TEST_F(AppStateTest, ARefreshMarksLoadingAndEndsWithTheClassifiedInbox) {
  make();
  std::vector<bool> loading;
  // Records the loading mark at each callback. Exactly {true, false} means one notification at the
  // start and one at the end, with the results already in place by the second.
  state->setOnChange([&] { loading.push_back(state->isLoading()); });
  script->found[myOpenSearch] = {pr("acme/web", 1)};
  script->found[reviewSearch] = {pr("acme/api", 2)};

  EXPECT_TRUE(refresh());
  EXPECT_EQ(loading, (std::vector<bool>{true, false}));
  EXPECT_EQ(numbers(state->myPrs()), std::vector<int>{1});
  EXPECT_EQ(numbers(state->directReviewRequests()), std::vector<int>{2});
  EXPECT_EQ(numbers(state->inbox().needsYourReview), std::vector<int>{2});
  EXPECT_EQ(numbers(state->inbox().waitingForReviewOrChecks), std::vector<int>{1});
  EXPECT_TRUE(state->hasLoadedOnce());
  EXPECT_EQ(state->error(), std::nullopt);
  EXPECT_EQ(state->lastSuccessfulRefresh(), clock.now());
}

// A pull request that did not change between two refreshes keeps its record, so the inbox shown
// shares it with the one before; one that changed gets a record of its own.
TEST_F(AppStateTest, ARefreshKeepsTheRecordsOfThePullRequestsThatDidNotChange) {
  make();
  script->found[myOpenSearch] = {pr("acme/web", 1), pr("acme/web", 2)};
  script->found[reviewSearch] = {pr("acme/api", 3)};
  ASSERT_TRUE(refresh());
  const GitHubInbox before = state->displayInbox();

  // Nothing in the script changed, so this refresh fetches equal data. Equality alone would also
  // hold for fresh copies, which is why record sharing is checked separately.
  EXPECT_TRUE(refresh());
  EXPECT_EQ(state->displayInbox(), before);
  EXPECT_TRUE(state->displayInbox().sharesRecordsWith(before));

  script->found[myOpenSearch][1].title = QStringLiteral("Renamed");
  EXPECT_TRUE(refresh());
  const GitHubInbox after = state->displayInbox();
  EXPECT_FALSE(after.sharesRecordsWith(before));
  // Looks through the two sections these pull requests land in and returns the shared handle
  // itself, not a copy of the pull request, since sharing is what gets compared. A number that is
  // not found yields an empty handle.
  const auto record = [](const GitHubInbox &inbox, int number) {
    for (const std::vector<SharedPullRequest> *list : {&inbox.waitingForReviewOrChecks, &inbox.needsYourReview})
      for (const SharedPullRequest &pr : *list)
        if (pr->number == number)
          return pr;
    return SharedPullRequest();
  };
  EXPECT_TRUE(record(after, 1).sharesRecordWith(record(before, 1)));
  EXPECT_TRUE(record(after, 3).sharesRecordWith(record(before, 3)));
  EXPECT_FALSE(record(after, 2).sharesRecordWith(record(before, 2)));
  EXPECT_EQ(record(after, 2)->title, QStringLiteral("Renamed"));
}

TEST_F(AppStateTest, AClientThatThrowsEndsTheRefreshAsFailedWithItsMessage) {
  make();
  std::vector<bool> loading;
  state->setOnChange([&] { loading.push_back(state->isLoading()); });
  script->found[myOpenSearch] = {pr("acme/web", 1)};
  // The exception comes from the check summary request, after the searches have succeeded. The
  // refresh turns it into a false result, the error text and one warning in this log category, and
  // still ends the loading mark.
  script->checksThrow = "Checks went away.";
  LogCapture log(QStringLiteral("dev.zorvane.app.app-state"));

  EXPECT_FALSE(refresh());
  EXPECT_EQ(loading, (std::vector<bool>{true, false})) << "not left loading";
  EXPECT_TRUE(state->hasLoadedOnce());
  EXPECT_EQ(state->error(), QStringLiteral("Checks went away."));
  ASSERT_EQ(log.count(QtWarningMsg), 1);
  EXPECT_TRUE(log.messages().front().text.contains(QStringLiteral("Checks went away.")));

  // A failure must leave nothing behind that blocks the next attempt: the same state refreshes
  // normally and clears its error.
  script->checksThrow.reset();
  EXPECT_TRUE(refresh());
  EXPECT_EQ(state->error(), std::nullopt);
  EXPECT_EQ(numbers(state->myPrs()), std::vector<int>{1});
}

TEST_F(AppStateTest, AnEmptyQueryListClearsEverySource) {
  make();
  script->found[myOpenSearch] = {pr("acme/web", 1)};
  ASSERT_TRUE(refresh());
  ASSERT_FALSE(state->myPrs().empty());

  state->setConfig(nothingToSearch());
  // Forgets the searches of the first refresh, so an empty list below means that the second one
  // sent none.
  script->searches.clear();
  EXPECT_TRUE(refresh());
  EXPECT_TRUE(script->searches.empty());
  EXPECT_TRUE(state->myPrs().empty());
  // Planning no search counts as a successful refresh that found nothing, not as a failure that
  // keeps old lists. The earlier #1 must therefore be gone from every source.
  for (const auto &[section, list] : state->inboxSources())
    EXPECT_TRUE(list.empty()) << rawValue(section).toStdString();
  EXPECT_EQ(state->inbox(), GitHubInbox::empty());
  EXPECT_EQ(state->error(), std::nullopt);
}

TEST_F(AppStateTest, ASecondRefreshReplacesOrKeepsEachSourceByItsOutcome) {
  struct Case {
    const char *label;
    std::optional<std::vector<PullRequest>> found; // none: the search fails
    std::vector<int> expected;
    bool result;
  };
  const std::vector<Case> cases = {
      {"found nothing", std::vector<PullRequest>{}, {}, true},
      {"found another", std::vector<PullRequest>{pr("acme/web", 2)}, {2}, true},
      {"failed", std::nullopt, {1}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    // Each case needs a new script before make(), so that the new state's client starts without
    // the results and failures of the case before it.
    script = std::make_shared<ScriptedPullRequestClient::Script>();
    make();
    script->found[reviewSearch] = {pr("acme/web", 1)};
    ASSERT_TRUE(refresh());
    // Copied before the clock moves on. A failed second refresh must still report this time, while
    // a successful one reports the time 60 seconds later.
    const auto firstSuccess = state->lastSuccessfulRefresh();

    clock.advance(60);
    // A search that finds nothing replaces the list with an empty one, whereas a search that fails
    // leaves #1 in place. Both start from the same first refresh, so only the outcome differs.
    script->found.erase(reviewSearch);
    if (c.found)
      script->found[reviewSearch] = *c.found;
    else
      script->failing[reviewSearch] = QStringLiteral("Search broke.");
    EXPECT_EQ(refresh(), c.result);
    EXPECT_EQ(numbers(state->directReviewRequests()), c.expected);
    EXPECT_EQ(numbers(source(Source::reviewRequests)), c.expected);
    EXPECT_EQ(numbers(state->inbox().needsYourReview), c.expected);
    EXPECT_EQ(state->error(), c.result ? std::nullopt : std::optional<QString>(QStringLiteral("Search broke.")));
    EXPECT_EQ(state->lastSuccessfulRefresh(), c.result ? clock.now() : *firstSuccess);
  }
}

TEST_F(AppStateTest, AHalfFailedSourceKeepsItsListUnlessItHadNone) {
  make(twoSearchesPerSource());
  script->found[reviewInAcme] = {pr("acme/web", 1)};
  ASSERT_TRUE(refresh());

  // One of the source's two searches finds #2 while the other fails. Using the partial answer
  // would drop pull requests known from before, so the complete old list {1} stays.
  script->found[reviewInAcme] = {pr("acme/web", 2)};
  script->failing[reviewOfMine] = QStringLiteral("Second search broke.");
  EXPECT_FALSE(refresh());
  EXPECT_EQ(numbers(state->directReviewRequests()), std::vector<int>{1}) << "the previous list stays";

  // The reset removes the previous list. With nothing to keep, the same half-failed refresh now
  // shows the partial result {2}, though it still returns false and reports the error.
  state->authenticationDidChange();
  EXPECT_FALSE(refresh());
  EXPECT_EQ(numbers(state->directReviewRequests()), std::vector<int>{2}) << "what the good search found";
  EXPECT_EQ(state->error(), QStringLiteral("Second search broke."));
  EXPECT_FALSE(state->hasCustomizedSources());
}

TEST_F(AppStateTest, CollectedListsFollowTheQueryOrderWhateverOrderTheSearchesEndIn) {
  Config config = twoSearchesPerSource();
  config.sort = Config::Sort::updated; // equal dates: the sort keeps the collected order
  make(config);
  // The same pull request appears in both searches with different spellings of the repository.
  // They count as one, and the copy from the earlier query wins, so the expected order is 1, 2, 3
  // with the title "first copy".
  script->found[reviewInAcme] = {pr("acme/web", 1, QStringLiteral("first copy")), pr("acme/web", 2)};
  script->found[reviewOfMine] = {pr("octo/tools", 3), pr("ACME/web", 1, QStringLiteral("second copy"))};
  ManualGate slow;
  // Holding the first query makes the second finish before it. If lists were joined in order of
  // completion, #3 would come first and "second copy" would win.
  script->searchGates[reviewInAcme] = &slow;

  const Running running = startRefresh();
  const auto &outcome = running.outcome;
  // The outcome is a pointer to an optional bool that stays empty while the refresh is suspended.
  // The double dereference further down reads the refresh result itself.
  ASSERT_FALSE(outcome->has_value());
  slow.open(); // the first search ends last
  ASSERT_TRUE(outcome->has_value());
  EXPECT_TRUE(**outcome);
  EXPECT_EQ(numbers(source(Source::reviewRequests)), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(source(Source::reviewRequests).front()->title, QStringLiteral("first copy"));
}

TEST_F(AppStateTest, AnAuthenticationChangeDuringTheSearchesDropsTheResults) {
  make();
  script->found[myOpenSearch] = {pr("acme/web", 1)};
  ASSERT_TRUE(refresh());

  script->reviewTeams = {{QStringLiteral("acme/web")}, true};
  script->found[myOpenSearch] = {pr("acme/web", 9)};
  // The stale refresh also carries a failure, so the test covers both sides: neither the new
  // results nor the error may reach the state after the reset.
  script->failing[reviewSearch] = QStringLiteral("Broke.");
  ManualGate gate;
  script->searchGates[myOpenSearch] = &gate;
  const Running running = startRefresh();
  const auto &outcome = running.outcome;
  EXPECT_TRUE(state->isLoading());

  // The reset empties what was shown; the stale refresh does not bring it back.
  state->authenticationDidChange();
  gate.open();
  ASSERT_TRUE(outcome->has_value());
  EXPECT_FALSE(**outcome);
  EXPECT_EQ(state->inbox(), GitHubInbox::empty());
  EXPECT_TRUE(state->myPrs().empty());
  EXPECT_EQ(state->error(), std::nullopt);
  // The discarded refresh still has to finish its bookkeeping. Loading ends and the state counts
  // as loaded once, although the reset had cleared that mark and no data was applied.
  EXPECT_FALSE(state->isLoading());
  EXPECT_TRUE(state->hasLoadedOnce());
  // The one recorded call belongs to the first refresh. The second notices the sign-in change
  // after its searches and stops before asking for summaries.
  EXPECT_EQ(script->checkCalls.size(), 1u) << "no check summaries asked for the stale refresh";
}

TEST_F(AppStateTest, AnAuthenticationChangeDuringTheActivityRequestDropsTheResults) {
  make();
  script->found[reviewSearch] = {pr("acme/web", 1)};
  script->activities[QStringLiteral("acme/web#1")] = {QStringLiteral("APPROVED"), false};
  ManualGate gate;
  script->activityGate = &gate;
  const Running running = startRefresh();
  const auto &outcome = running.outcome;
  // One recorded call proves that the refresh is now waiting at the activity gate, past its
  // searches. The reset therefore hits a later stage than in the test above, and the answer must
  // reach neither the cache nor the lists.
  ASSERT_EQ(script->activityCalls.size(), 1u);
  state->authenticationDidChange();
  gate.open();
  ASSERT_TRUE(outcome->has_value());
  EXPECT_FALSE(**outcome);
  EXPECT_TRUE(state->viewerActivityCache().empty());
  EXPECT_TRUE(state->directReviewRequests().empty());
}

TEST_F(AppStateTest, ALoginThatArrivesAfterAnAuthenticationChangeIsDiscarded) {
  make();
  ManualGate gate;
  script->loginGate = &gate;
  // Starts with a marker value, so that the empty result expected below is known to have been
  // written by the lookup and not simply left over.
  auto login = std::make_shared<std::optional<QString>>(QStringLiteral("unset"));
  // The state and the result holder are passed as parameters, not captured. Parameters are copied
  // into the coroutine frame, while captures live in the lambda object, which is destroyed at the
  // end of this statement while the coroutine is still suspended.
  auto task = [](AppState *s, std::shared_ptr<std::optional<QString>> out) -> QCoro::Task<void> {
    *out = co_await s->resolveLogin();
  }(state.get(), login);
  state->authenticationDidChange();
  gate.open();
  EXPECT_EQ(*login, std::nullopt);
  EXPECT_FALSE(state->loginResolved());

  script->loginGate = nullptr;
  EXPECT_EQ(runTask(state->resolveLogin()), QStringLiteral("octo"));
  EXPECT_EQ(runTask(state->resolveLogin()), QStringLiteral("octo"));
  // The discarded lookup was call 1, the next one asks again as call 2, and the last is answered
  // from the stored login.
  EXPECT_EQ(script->loginCalls, 2) << "asked again after the discarded answer, then cached";

  script->login.reset();
  state->authenticationDidChange();
  EXPECT_EQ(runTask(state->resolveLogin()), std::nullopt);
  EXPECT_EQ(runTask(state->resolveLogin()), std::nullopt);
  EXPECT_EQ(script->loginCalls, 4) << "a failed lookup is not remembered";
}

TEST_F(AppStateTest, MyTeamMembersAreResolvedAndTheirFailuresReported) {
  Config config;
  // The entries cover one rule each: "  BOB  " is trimmed, lower-cased and merged with "bob",
  // "Acme/Web" is looked up as a team and gives carol, "acme/bad team" is not a valid team name
  // and is never looked up, and the lookup of acme/gone fails.
  config.myTeam.members = {QStringLiteral("bob"), QStringLiteral("  BOB  "), QStringLiteral("Acme/Web"),
                           QStringLiteral("acme/bad team"), QStringLiteral("acme/gone")};
  make(config);
  script->teamMembers[QStringLiteral("acme/web")] = std::vector<QString>{QStringLiteral("Carol")};
  script->failing[reviewSearch] = QStringLiteral("Review search broke.");
  script->found[authorSearch(QStringLiteral("carol"))] = {pr("acme/web", 5)};

  EXPECT_FALSE(refresh());
  EXPECT_EQ(script->teamMemberCalls, (std::vector<QString>{QStringLiteral("acme/web"), QStringLiteral("acme/gone")}));
  EXPECT_EQ(state->resolvedNotificationMembers(),
            (std::vector<QString>{QStringLiteral("bob"), QStringLiteral("carol")}));
  // Two things failed, the acme/gone lookup and the review search. Only one message is kept, and
  // the member lookup's takes precedence over the search's.
  EXPECT_EQ(state->error(), QStringLiteral("Couldn't load the members of acme/gone.")) << "member failures come first";
  EXPECT_EQ(numbers(state->teamAuthored()), std::vector<int>{5}) << "the results still apply";
  EXPECT_EQ(state->lastSuccessfulRefresh(), std::nullopt);
}

TEST_F(AppStateTest, TheFirstErrorMessageIsTrimmedAndABlankOneIsNoErrorButStillAFailure) {
  make();
  // The first failure alone decides the message. Trimmed, this one is empty, so no error is shown,
  // and the text "Second." does not take its place. The refresh still returns false and records no
  // success time.
  script->failing[myOpenSearch] = QStringLiteral("  \n ");
  script->failing[reviewSearch] = QStringLiteral("Second.");
  EXPECT_FALSE(refresh());
  EXPECT_EQ(state->error(), std::nullopt);
  EXPECT_EQ(state->lastSuccessfulRefresh(), std::nullopt);

  script->failing[myOpenSearch] = QStringLiteral("  First.\n");
  EXPECT_FALSE(refresh());
  EXPECT_EQ(state->error(), QStringLiteral("First."));
}

TEST_F(AppStateTest, ArchivedAndPersonalPullRequestsLeaveTheSourcesOnlyWithoutSectionOptions) {
  Config config;
  Config::Scope scope;
  scope.includePersonal = false;
  config.sections.reviewRequests.scope = scope;
  config.sections.myOpen.scope = scope;
  PullRequest archived = pr("acme/old", 1);
  archived.repositoryIsArchived = true;
  // The scripted login is "octo", so this repository is the viewer's own; the owner is compared
  // without regard to case.
  const PullRequest personal = pr("Octo/tools", 2);
  const PullRequest other = pr("acme/web", 3);

  make(config);
  script->found[reviewSearch] = {archived, personal, other};
  script->found[myOpenSearch] = {personal};
  ASSERT_TRUE(refresh());
  // Of {1, 2, 3}, the archived #1 and the personal #2 are removed before the source is stored,
  // which leaves #3.
  EXPECT_EQ(numbers(source(Source::reviewRequests)), std::vector<int>{3});
  EXPECT_EQ(numbers(state->directReviewRequests()), std::vector<int>{3});
  EXPECT_EQ(numbers(source(Source::myOpen)), std::vector<int>{2}) << "own pull requests are never personal-filtered";

  // An entry for any section switches the sources to unfiltered storage, even this one built with
  // false for a section unrelated to reviews. Filtering then happens when lists are derived, since
  // sections may have differing rules.
  config.inboxPresentation.options[QStringLiteral("following")] = Config::InboxSectionOptions{false};
  state->setConfig(config);
  ASSERT_TRUE(refresh());
  EXPECT_EQ(numbers(source(Source::reviewRequests)), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(numbers(state->directReviewRequests()), (std::vector<int>{2, 3})) << "the filters still hide archived ones";
  EXPECT_TRUE(state->hasCustomizedSources());
}

TEST_F(AppStateTest, NoSourceIsPersonalFilteredWhileTheLoginIsUnknown) {
  Config config;
  config.scope.includePersonal = false;
  make(config);
  script->login.reset();
  script->found[reviewSearch] = {pr("octo/tools", 2)};
  ASSERT_TRUE(refresh());
  // The owner "octo" cannot be recognized as the viewer without a login, so the pull request is
  // kept rather than dropped on a guess. The activity request needs the login as well and is left
  // out.
  EXPECT_EQ(numbers(state->directReviewRequests()), std::vector<int>{2});
  EXPECT_TRUE(script->activityCalls.empty());
}

TEST_F(AppStateTest, CustomizedSourcesOutlastTheOptionsOnlyThroughAFailedRefresh) {
  Config customized;
  customized.inboxPresentation.options[QStringLiteral("bots")] = Config::InboxSectionOptions{};
  make(customized);
  ASSERT_TRUE(refresh());
  EXPECT_TRUE(state->hasCustomizedSources());

  // Removing the options does not clear the mark by itself. It describes the stored sources, which
  // change only when a refresh replaces them, so one failed source is enough to keep it set.
  state->setConfig(Config());
  script->failing[myOpenSearch] = QStringLiteral("Broke.");
  EXPECT_FALSE(refresh());
  EXPECT_TRUE(state->hasCustomizedSources()) << "a failed source may still hold unfiltered data";

  script->failing.clear();
  EXPECT_TRUE(refresh());
  EXPECT_FALSE(state->hasCustomizedSources());
}

TEST_F(AppStateTest, TheLoginAndTheViewerActivityAreAskedOnlyWhenNeeded) {
  struct Case {
    const char *label;
    Config config;
    bool needed;
  };
  // Starts from a configuration with direct review requests switched off. The scope given to the
  // team section brings the team search back, so the team is the only reason for the login here.
  Config teamOnly = onlyMine();
  teamOnly.teams = {QStringLiteral("acme/web")};
  teamOnly.inboxPresentation.options[QStringLiteral("team-attention")] =
      Config::InboxSectionOptions{true, Config::Scope{}};
  // No review search is planned here. The login is needed only because this section must tell
  // personal repositories from others.
  Config ownScopeWithoutPersonal = onlyMine();
  ownScopeWithoutPersonal.inboxPresentation.options[QStringLiteral("my-prs")] =
      Config::InboxSectionOptions{true, Config::Scope{}};
  ownScopeWithoutPersonal.inboxPresentation.options[QStringLiteral("my-prs")].scope->includePersonal = false;
  const std::vector<Case> cases = {
      {"review requests searched", Config(), true},
      {"team review requests searched", teamOnly, true},
      {"a section scope without personal repositories", ownScopeWithoutPersonal, true},
      {"only own pull requests", onlyMine(), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    script = std::make_shared<ScriptedPullRequestClient::Script>();
    // Every search that might be planned finds the same pull request, so each case has something
    // to ask activity for, and a count of zero means the request was not needed.
    for (const QString &search : {myOpenSearch, reviewSearch, assignedSearch, teamSearch("acme/web")})
      script->found[search] = {pr("acme/web", 1)};
    make(c.config);
    ASSERT_TRUE(refresh());
    EXPECT_EQ(script->loginCalls, c.needed ? 1 : 0);
    EXPECT_EQ(script->activityCalls.size(), c.needed ? 1u : 0u);
  }
}

TEST_F(AppStateTest, CheckSummariesAreAskedOnceForEveryPullRequestAndReachEveryList) {
  make();
  script->found[myOpenSearch] = {pr("acme/web", 1)};
  script->found[reviewSearch] = {pr("acme/web", 2), pr("acme/web", 1)};
  const PullRequestCheckSummary failing{PullRequestCheckState::failing,           2,   1, 1, 0,
                                        PullRequestCheckSummary::Scope::required, true};
  script->checks[QStringLiteral("acme/web#1")] = failing;

  ASSERT_TRUE(refresh());
  ASSERT_EQ(script->checkCalls.size(), 1u);
  // #1 is found by two searches but asked about once, in a single call. The order follows the
  // first appearance: #1 from the viewer's own list, then #2.
  EXPECT_EQ(numbers(script->checkCalls[0]), (std::vector<int>{1, 2}));
  // Both copies of #1 receive the summary, in the viewer's own list and in the review source. #2
  // got no answer and reads as unknown.
  EXPECT_EQ(state->myPrs().at(0)->checks, failing);
  EXPECT_EQ(source(Source::reviewRequests).at(1)->checks, failing);
  EXPECT_EQ(source(Source::reviewRequests).at(0)->checks, PullRequestCheckSummary::unknown);
}

TEST_F(AppStateTest, ReviewRequestsListDirectThenTeamRequestsEachOnce) {
  Config config;
  config.teams = {QStringLiteral("acme/web")};
  make(config);
  script->found[reviewSearch] = {pr("acme/web", 1)};
  // #1 was also requested directly, so it keeps its place among the direct requests and is not
  // repeated. The team part adds only #2.
  script->found[teamSearch("acme/web")] = {pr("acme/web", 2), pr("acme/web", 1)};
  ASSERT_TRUE(refresh());
  EXPECT_EQ(numbers(state->reviewRequests()), (std::vector<int>{1, 2}));
}

TEST_F(AppStateTest, AFailedTeamLookupKeepsTheTeamsItKnew) {
  make();
  script->reviewTeams = {{QStringLiteral("acme/web"), QStringLiteral("acme/api")}, true};
  ASSERT_TRUE(refresh());

  // The false marks the lookup as incomplete. Its teams go first and the ones already known are
  // appended, because their absence proves nothing. The refresh still counts as successful.
  script->reviewTeams = {{QStringLiteral("acme/new")}, false};
  script->searches.clear();
  ASSERT_TRUE(refresh());
  EXPECT_EQ(state->discoveredReviewTeams(),
            (std::vector<QString>{QStringLiteral("acme/new"), QStringLiteral("acme/web"), QStringLiteral("acme/api")}));
  // Being listed is not enough: a remembered team must still be searched, or its requests would
  // vanish after a failed lookup.
  EXPECT_NE(std::find(script->searches.begin(), script->searches.end(), teamSearch("acme/web")),
            script->searches.end());

  // A complete answer replaces the list outright, so acme/new and acme/web are gone.
  script->reviewTeams = {{QStringLiteral("acme/api")}, true};
  ASSERT_TRUE(refresh());
  EXPECT_EQ(state->discoveredReviewTeams(), std::vector<QString>{QStringLiteral("acme/api")});
}

// ---- viewer activity ----

TEST_F(AppStateTest, ViewerActivityIsReusedForUnchangedPullRequestsForLessThan900Seconds) {
  struct Case {
    const char *label;
    qint64 after;
    std::function<void(PullRequest &)> change;
    bool fetched;
  };
  // The limit is exclusive: at 899 seconds the stored activity is reused, at 900 it is fetched
  // again. The other cases stay at 10 seconds, so only the changed field can cause the new
  // request.
  const std::vector<Case> cases = {
      {"unchanged at 899 s", 899, [](PullRequest &) {}, false},
      {"unchanged at 900 s", 900, [](PullRequest &) {}, true},
      {"a new comment", 10, [](PullRequest &p) { p.commentCount += 1; }, true},
      {"a new commit", 10, [](PullRequest &p) { p.headCommitOID = QStringLiteral("def"); }, true},
      {"another review decision", 10, [](PullRequest &p) { p.reviewDecision = QStringLiteral("APPROVED"); }, true},
      {"updated", 10, [](PullRequest &p) { p.updatedAt = p.updatedAt.addSecs(1); }, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    script = std::make_shared<ScriptedPullRequestClient::Script>();
    make();
    PullRequest p = pr("acme/web", 1);
    p.headCommitOID = QStringLiteral("abc");
    script->found[reviewSearch] = {p};
    script->activities[QStringLiteral("acme/web#1")] = {QStringLiteral("COMMENTED"), true};
    ASSERT_TRUE(refresh());
    ASSERT_EQ(script->activityCalls.size(), 1u);

    clock.advance(c.after);
    c.change(p);
    script->found[reviewSearch] = {p};
    // The scripted answer now differs from the stored one, so the review state shows which was
    // used: COMMENTED from the cache or APPROVED from a new request.
    script->activities[QStringLiteral("acme/web#1")] = {QStringLiteral("APPROVED"), false};
    ASSERT_TRUE(refresh());
    EXPECT_EQ(script->activityCalls.size(), c.fetched ? 2u : 1u);
    EXPECT_EQ(state->directReviewRequests().at(0)->viewerActivity->reviewState,
              c.fetched ? QStringLiteral("APPROVED") : QStringLiteral("COMMENTED"));
    // The clock is shared by all cases, so it goes back to the starting time before the next state
    // is built.
    clock.set(fixtureNow());
  }
}

TEST_F(AppStateTest, ViewerActivityReplacesWhatTheSearchGaveAndTheCacheFollowsTheSources) {
  make();
  PullRequest answered = pr("acme/web", 1);
  PullRequest unanswered = pr("acme/web", 2);
  // This activity comes with the search result. The request covers #2 but the script has no answer
  // for it, and the old value must be cleared rather than shown as current.
  unanswered.viewerActivity = PullRequestViewerActivity{QStringLiteral("APPROVED"), true};
  script->found[reviewSearch] = {answered, unanswered};
  script->activities[QStringLiteral("acme/web#1")] = {std::nullopt, true};
  ASSERT_TRUE(refresh());
  ASSERT_EQ(script->activityCalls.size(), 1u);
  EXPECT_EQ(script->activityCalls[0].second, QStringLiteral("octo"));
  EXPECT_EQ(source(Source::reviewRequests).at(0)->viewerActivity, (PullRequestViewerActivity{std::nullopt, true}));
  EXPECT_EQ(source(Source::reviewRequests).at(1)->viewerActivity, std::nullopt) << "no answer, no activity";
  EXPECT_EQ(state->viewerActivityCache().size(), 1u);

  // Only #3 is left in the sources, so the entry for #1 is removed from the cache. #3 got no
  // answer and is not stored either, which leaves the cache empty.
  script->found[reviewSearch] = {pr("acme/web", 3)};
  ASSERT_TRUE(refresh());
  EXPECT_EQ(numbers(script->activityCalls[1].first), std::vector<int>{3});
  EXPECT_TRUE(state->viewerActivityCache().empty()) << "#1 left every source";
}

// ---- following ----

namespace {

Config followingSection() {
  Config config;
  config.inboxPresentation.options[QStringLiteral("following")] = Config::InboxSectionOptions{};
  return config;
}

PullRequest followed(const QString &repo, int number, const QString &reason, const QString &title = {}) {
  PullRequest p = pr(repo, number, title);
  p.followingReasons = QStringList{reason};
  return p;
}

} // namespace

TEST_F(AppStateTest, FollowingIsFetchedWhenTheSectionOrAFollowingRuleAsksForIt) {
  struct Case {
    const char *label;
    Config config;
    bool called;
  };
  Config byRule;
  // The rule alone asks for following data, without any options for the section. The next two
  // configurations copy this one and switch off one condition each, which shows that notifications
  // and the rule must both be enabled.
  byRule.notifications.rules[QStringLiteral("comment")] =
      Config::NotificationRule{true, {Config::NotificationScope::following}};
  Config ruleButNotificationsOff = byRule;
  ruleButNotificationsOff.notifications.enabled = false;
  Config disabledRule = byRule;
  disabledRule.notifications.rules[QStringLiteral("comment")].enabled = false;
  const std::vector<Case> cases = {
      {"section on", followingSection(), true},
      {"a notification rule", byRule, true},
      {"notifications off", ruleButNotificationsOff, false},
      {"rule off", disabledRule, false},
      {"default", Config(), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    script = std::make_shared<ScriptedPullRequestClient::Script>();
    script->following.pullRequests = {followed("acme/web", 1, QStringLiteral("Watched on GitHub"))};
    make(c.config);
    ASSERT_TRUE(refresh());
    ASSERT_EQ(script->followingCalls.size(), c.called ? 1u : 0u);
    EXPECT_EQ(numbers(source(Source::following)), c.called ? std::vector<int>{1} : std::vector<int>{});
    if (c.called) {
      const Config &asked = script->followingCalls[0].first;
      // When only a rule asked for the data, the client is still given a configuration with the
      // section enabled, so it receives the same kind of request in both cases.
      EXPECT_TRUE(asked.inboxPresentation.optionsFor(Config::InboxSection::following).enabled);
      EXPECT_EQ(script->followingCalls[0].second, QStringLiteral("octo"));
    }
  }
}

TEST_F(AppStateTest, FollowingKeepsWhatItsFailuresCouldNotConfirm) {
  make(followingSection());
  script->following.pullRequests = {
      followed("acme/web", 1, QStringLiteral("Following repository")),
      followed("acme/api", 2, QStringLiteral("Touches code owned by me or my teams")),
      followed("acme/docs", 3, QStringLiteral("Previously reviewed by me")),
      followed("acme/site", 4, QStringLiteral("Following repository"), QStringLiteral("old copy")),
      followed("acme/gone", 5, QStringLiteral("Following repository")),
  };
  ASSERT_TRUE(refresh());

  // Each old entry meets a different fate. #1 stays because its repository failed, #2 because it
  // failed itself, and #3 because its reason could not be loaded. #5 is covered by no failure, so
  // its absence is believed and it is dropped. #4 is in a failed repository but was returned
  // anyway, so the new copy wins. Fresh entries come first, which gives 4, 1, 2, 3.
  FollowingResult next;
  next.pullRequests = {followed("acme/site", 4, QStringLiteral("Following repository"), QStringLiteral("new copy"))};
  next.warnings = {QStringLiteral("Following couldn't load previously reviewed by me.")};
  next.failedRepositories = {QStringLiteral("acme/web"), QStringLiteral("acme/site")};
  next.failedPullRequests = {QStringLiteral("acme/api#2")};
  next.failedReasons = {QStringLiteral("Previously reviewed by me")};
  script->following = next;
  EXPECT_FALSE(refresh());
  EXPECT_EQ(numbers(source(Source::following)), (std::vector<int>{4, 1, 2, 3}));
  EXPECT_EQ(source(Source::following).front()->title, QStringLiteral("new copy"));
  // A warning from the following run makes the whole refresh count as failed and supplies its
  // error text, even though the merged list is applied.
  EXPECT_EQ(state->error(), QStringLiteral("Following couldn't load previously reviewed by me."));
}

TEST_F(AppStateTest, FollowingWithoutALoginIsReportedAsAFailureOfEveryFollowingSource) {
  make(followingSection());
  script->login.reset();
  script->following.pullRequests = {followed("acme/web", 1, QStringLiteral("Watched on GitHub"))};
  EXPECT_FALSE(refresh());
  EXPECT_TRUE(script->followingCalls.empty()) << "no following run without a login";
  EXPECT_TRUE(source(Source::following).empty());
  EXPECT_EQ(state->error(), QStringLiteral("Following couldn't load your GitHub login."));
  EXPECT_EQ(state->lastSuccessfulRefresh(), std::nullopt);

  // A failed lookup is not remembered, so the next refresh asks for the login again and can then
  // run the following request without a reset.
  script->login = QStringLiteral("octo");
  EXPECT_TRUE(refresh());
  EXPECT_EQ(numbers(source(Source::following)), std::vector<int>{1});
}

TEST_F(AppStateTest, ASignInChangeDuringTheFollowingLoginLookupKeepsTheResolvedMembersInTheSearches) {
  Config config = followingSection();
  config.myTeam.members = {QStringLiteral("bob")};
  make(config);
  ManualGate gate;
  script->loginGate = &gate;
  const Running running = startRefresh();
  // The recorded call shows that the refresh has reached the login lookup and waits there, after
  // resolving the My Team members and before sending any search that names them.
  ASSERT_EQ(script->loginCalls, 1);
  // The reset clears the members the refresh has just resolved, while it waits for the login.
  state->authenticationDidChange();
  gate.open();
  // The refresh goes on to its searches with the member list it resolved itself, since the one in
  // the state is now empty. Its results are still discarded, hence the false outcome.
  ASSERT_TRUE(running.outcome->has_value());
  EXPECT_FALSE(**running.outcome);
  EXPECT_EQ(std::count(script->searches.begin(), script->searches.end(), authorSearch(QStringLiteral("bob"))), 1)
      << "the My Team search still names the members this refresh resolved";
}
