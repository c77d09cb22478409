/*
 * Drives complete refreshes of the coordinator against a scripted activity source and a clock that
 * the tests move by hand. A refresh searches, asks for snapshots of the pull requests it has
 * gathered, asks for check summaries if a check rule needs them, and compares the answers with the
 * stored history. The source records these calls, and the fixture holds the rules and arguments
 * that refresh() passes on. The caller's callback decides whether the outcome may still be stored.
 * A first scan is silent, so tests that expect a delivery or a carried-over value refresh more
 * than once and advance the clock in between.
 */
#include "notifications/ActivitySource.h"

#include <QCoroTimer>

#include <chrono>
#include <stdexcept>

#include "ProcessingHarness.h"

using namespace zorvane;
using namespace zorvane::test;

namespace {

// Answers searches from `results` (by a selector the search text contains; one containing "fail"
// throws after a short wait), snapshots each pull request it is given as open and unchanged, and records
// every call. Searches take a moment, so that those started together overlap.
class FakeActivitySource final : public ActivitySource {
public:
  // Keeps a reference, so the clock must outlive the source. In the fixture the clock comes from
  // the base class and is therefore built first and destroyed last.
  explicit FakeActivitySource(const Clock &clock) : m_clock(clock) {}

  // The selectors are tried in key order and the first one contained in the search text answers,
  // so a test's selectors should not overlap.
  std::map<QString, std::vector<PullRequest>> results;
  std::map<QString, PRActivitySnapshot> snapshots; // by identity key, instead of the plain one
  // Returned whole, whichever pull requests were asked about; an empty map stands for a request
  // that brought no answer.
  std::map<QString, PullRequestCheckSummary> summaries;

  std::vector<QString> log; // "start <search>" and "end <search>"
  // Searches started and not yet finished; maxInFlight keeps the highest value reached.
  int inFlight = 0;
  int maxInFlight = 0;
  // Copies of the arguments of one activitySnapshots() call, so a test can look at them after the
  // refresh has ended.
  struct SnapshotCall {
    std::vector<PullRequest> pullRequests;
    std::map<QString, QDateTime> since;
    bool includeInline = false;
  };
  std::vector<SnapshotCall> snapshotCalls;
  std::vector<std::vector<PullRequest>> summaryCalls;

  // The text is taken by value because the coroutine reads it again after the wait, when a
  // caller's string might be gone.
  QCoro::Task<std::vector<PullRequest>> search(QString search) override {
    log.push_back("start " + search);
    maxInFlight = std::max(maxInFlight, ++inFlight);
    // This suspends the search and lets the others of its batch start. Without it each search
    // would finish before the next began and maxInFlight would stay at 1.
    co_await QCoro::sleepFor(std::chrono::milliseconds(2));
    // Counted and logged as ended before the result is chosen, so a search that throws leaves the
    // count balanced and has its "end" entry too.
    --inFlight;
    log.push_back("end " + search);
    for (const auto &[selector, found] : results) {
      if (!search.contains(selector))
        continue;
      // The selector decides, not the search text, so a failing search needs an entry in results,
      // even an empty one. Without an entry it would find nothing and not throw.
      if (selector.contains("fail"))
        throw std::runtime_error("search failed");
      co_return found;
    }
    co_return std::vector<PullRequest>();
  }

  QCoro::Task<std::vector<PRActivitySnapshot>> activitySnapshots(std::vector<PullRequest> pullRequests, QString,
                                                                 std::map<QString, QDateTime> since,
                                                                 bool includeInline) override {
    snapshotCalls.push_back({pullRequests, since, includeInline});
    std::vector<PRActivitySnapshot> out;
    // Each pull request is copied, because the reasons are cleared below while the recorded call
    // must keep those the coordinator sent.
    for (PullRequest pr : pullRequests) {
      const auto scripted = snapshots.find(PullRequestDeduplicator::identity(pr));
      if (scripted != snapshots.end()) {
        out.push_back(scripted->second);
        continue;
      }
      pr.followingReasons.reset(); // GitHub's answer knows nothing of following
      out.push_back(scan(pr, m_clock.now()));
    }
    co_return out;
  }

  QCoro::Task<std::map<QString, PullRequestCheckSummary>> checkSummaries(std::vector<PullRequest> prs) override {
    summaryCalls.push_back(prs);
    co_return summaries;
  }

private:
  const Clock &m_clock;
};

QCoro::Task<bool> answerWith(bool value) {
  co_return value;
}

class CoordinatorRefreshTest : public ProcessingHarness {
protected:
  std::shared_ptr<FakeActivitySource> source = std::make_shared<FakeActivitySource>(clock);
  // Starts without any rules, so that a test names those it needs. The review request searches
  // still run with no rule given, which some tests rely on and others turn off.
  Config config = [] {
    Config c;
    c.notifications.rules.clear();
    return c;
  }();
  std::vector<PullRequest> following;
  // What the callback answers. It is read each time the coordinator asks, so clearing it makes the
  // next refresh a stale one.
  bool current = true;

  // Passes the viewer as "Jane" while the tests look up the history under "jane", so each refresh
  // also covers that the letter case of a login does not matter.
  void refresh() {
    runTask(coordinator->refresh(source, config, QStringLiteral("Jane"), {QStringLiteral("org/core")},
                                 {QStringLiteral("dave")}, following, [this] { return answerWith(current); }));
  }

  void setRule(Event type, std::initializer_list<NotificationScope> scopes) {
    config.notifications.rules[rawValue(type)] = rule(scopes);
  }

  // Pull request numbers of one snapshot call, in the order they were sent. at() throws if that
  // call was not made, which fails the test instead of reading past the end.
  std::vector<int> scannedNumbers(std::size_t call = 0) const {
    std::vector<int> numbers;
    for (const PullRequest &pr : source->snapshotCalls.at(call).pullRequests)
      numbers.push_back(pr.number);
    return numbers;
  }
};

} // namespace

TEST_F(CoordinatorRefreshTest, DisabledNotificationsSearchNothingAndEmptyTheQueue) {
  setRule(Event::comment, {NotificationScope::tracked});
  // A refused delivery stays in the queue, which gives the test something to be emptied.
  answer = [](const ActivityNotification &) { return false; };
  const PullRequest pr = makePullRequest("acme/web", 1);
  // This run records the pull request silently; the comment of the second run, dated a minute
  // before its scan, is then new and gets queued.
  run({scan(pr, clock.now())}, clock.now());
  clock.advance(600);
  run({scan(pr, clock.now(), {event(Event::comment, "A", clock.now().addSecs(-60))})}, clock.now());
  ASSERT_EQ(history().pending.size(), 1u);

  config.notifications.enabled = false;
  bool asked = false;
  runTask(coordinator->refresh(source, config, "jane", {}, {}, {}, [&asked] {
    asked = true;
    return answerWith(true);
  }));
  EXPECT_TRUE(source->log.empty());
  EXPECT_TRUE(source->snapshotCalls.empty());
  // The refresh ends before there is any result that could be stale, so the callback has no call
  // to answer.
  EXPECT_FALSE(asked);
  EXPECT_TRUE(history().pending.empty());
  EXPECT_TRUE(history().activeEvents.empty());
}

TEST_F(CoordinatorRefreshTest, SearchesRunFourAtATimeAndAFailedOneFindsNothing) {
  setRule(Event::comment, {NotificationScope::myTeam});
  // Review requests are searched for even when their rules are missing, so both are switched off
  // by name. Otherwise their searches would add to the 18 log entries counted below.
  config.notifications.rules["reviewRequested"] = rule({NotificationScope::tracked}, false);
  config.notifications.rules["teamReviewRequested"] = rule({NotificationScope::tracked}, false);
  const std::vector<QString> members = {"m1", "m2", "m3", "m4", "m5", "m6", "fail7", "m8", "m9"};
  // Member i finds pull request i + 1. Index 6 is "fail7", so number 7 is the one nobody finds.
  for (int i = 0; i < 9; ++i)
    if (i != 6)
      source->results["author:" + members[size_t(i)]] = {makePullRequest("acme/web", i + 1)};
  source->results["author:fail7"] = {};
  runTask(coordinator->refresh(source, config, "jane", {}, members, {}, [] { return answerWith(true); }));

  EXPECT_EQ(source->maxInFlight, 4);
  // Nine searches with a start and an end each. The batches take entries 0 to 7, 8 to 15 and 16 to
  // 17.
  ASSERT_EQ(source->log.size(), 18u);
  // A batch ends completely before the next one starts: 4, 4 and 1.
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_TRUE(source->log[i].startsWith("start")) << i;
  for (std::size_t i = 4; i < 8; ++i)
    EXPECT_TRUE(source->log[i].startsWith("end")) << i;
  for (std::size_t i = 8; i < 12; ++i)
    EXPECT_TRUE(source->log[i].startsWith("start")) << i;
  EXPECT_TRUE(source->log[16].startsWith("start"));
  // The search that threw costs its own result and no other: the members after it, 8 and 9, are
  // still scanned.
  EXPECT_EQ(scannedNumbers(), (std::vector<int>{1, 2, 3, 4, 5, 6, 8, 9}));
}

TEST_F(CoordinatorRefreshTest, OnlyReviewRequestRulesScanNeitherTrackedNorFollowed) {
  source->results["review-requested:@me"] = {makePullRequest("acme/web", 1)};
  following = {makePullRequest("acme/web", 5)};
  following[0].followingReasons = QStringList{"Code owners"};
  run({scan(makePullRequest("acme/web", 9), clock.now())}, clock.now()); // a tracked record
  refresh();
  // Number 5 is followed, but no rule has the following scope. Number 9 is tracked, but review
  // requests alone do not call for a new scan of it.
  EXPECT_EQ(scannedNumbers(), std::vector<int>{1});
  EXPECT_FALSE(source->snapshotCalls[0].includeInline);
  EXPECT_TRUE(source->summaryCalls.empty()) << "no check rule";

  SCOPED_TRACE("a rule beyond review requests re-scans the tracked ones");
  setRule(Event::merged, {NotificationScope::reviewed});
  refresh();
  // Number 1 is now both found and tracked, yet it is sent once. Number 5 stays out, since the
  // merged rule asks for the reviewed scope.
  EXPECT_EQ(scannedNumbers(1), (std::vector<int>{1, 9}));
}

TEST_F(CoordinatorRefreshTest, AFollowedPullRequestFoundBySearchIsScannedOnceWithItsReasons) {
  setRule(Event::comment, {NotificationScope::following});
  setRule(Event::mention, {NotificationScope::tracked});
  PullRequest found = makePullRequest("acme/web", 1);
  found.followingReasons = QStringList{"Reviewed"};
  source->results["mentions:@me"] = {found};
  // The same pull request as the found one in another letter case. Both have the identity
  // "acme/web#1", so they must merge into one entry.
  PullRequest followed = makePullRequest("Acme/Web", 1);
  followed.followingReasons = QStringList{"Code owners"};
  PullRequest outside = makePullRequest("elsewhere/web", 2);
  outside.followingReasons = QStringList{"Code owners"};
  following = {followed, outside};
  config.scope.exclude = {QStringLiteral("elsewhere")};

  // An empty run starts the history, so startedAt lies ten minutes before the refresh and can be
  // told apart from the time of the scan.
  run({}, clock.now());
  const PullRequest seenBefore = makePullRequest("acme/web", 1);
  clock.advance(600);
  refresh();
  ASSERT_EQ(source->snapshotCalls.size(), 1u);
  EXPECT_EQ(scannedNumbers(), std::vector<int>{1}) << "once, and nothing outside the scope";
  EXPECT_TRUE(source->snapshotCalls[0].includeInline) << "a mention rule reads inline comments";
  // The reasons of both sources are joined. The fake drops them from its answer, so the record can
  // hold them only if the coordinator puts them back.
  EXPECT_EQ(source->snapshotCalls[0].pullRequests[0].followingReasons, (QStringList{"Code owners", "Reviewed"}));
  EXPECT_EQ(source->snapshotCalls[0].since.at("acme/web#1"), history().startedAt) << "untracked: since the start";
  EXPECT_EQ(record(seenBefore).snapshot.pullRequest.followingReasons, (QStringList{"Code owners", "Reviewed"}))
      << "the scan's answer gets the reasons back";
}

TEST_F(CoordinatorRefreshTest, CheckSummariesAreAskedOnlyForCheckRulesAndCarriedOverOnTheSameHead) {
  setRule(Event::checksFailed, {NotificationScope::tracked});
  PullRequest pr = makePullRequest("acme/web", 1);
  pr.headCommitOID = QStringLiteral("h1");
  source->results["mentions:@me"] = {pr};
  // Compared as a whole below, so a summary that is carried over must keep its counts, scope and
  // completeness as well as its state.
  const PullRequestCheckSummary failing{PullRequestCheckState::failing,           2,   1, 1, 0,
                                        PullRequestCheckSummary::Scope::required, true};
  source->summaries["acme/web#1"] = failing;
  refresh();
  ASSERT_EQ(source->summaryCalls.size(), 1u);
  EXPECT_EQ(record(pr).snapshot.pullRequest.checks, failing);

  SCOPED_TRACE("no answer for the same head: the last summary holds");
  source->summaries.clear();
  clock.advance(600);
  refresh();
  EXPECT_EQ(record(pr).snapshot.pullRequest.checks, failing);

  SCOPED_TRACE("no answer after a new head: the scan's own summary");
  pr.headCommitOID = QStringLiteral("h2");
  source->results["mentions:@me"] = {pr};
  clock.advance(600);
  refresh();
  // The failing summary belongs to "h1". Carrying it over to "h2" would report a result for a
  // commit whose checks have not been read.
  EXPECT_EQ(record(pr).snapshot.pullRequest.checks, PullRequestCheckSummary::unknown);
}

TEST_F(CoordinatorRefreshTest, AStaleRefreshChangesNothingButKeepsANewFollowingSelection) {
  setRule(Event::comment, {NotificationScope::tracked});
  source->results["mentions:@me"] = {makePullRequest("acme/web", 1)};
  refresh();
  const qint64 revision = coordinator->settingsRevision();
  ASSERT_EQ(revision, 1) << "the first refresh after launch applies the following selection";
  refresh();
  EXPECT_EQ(coordinator->settingsRevision(), revision) << "the same selection again changes nothing";
  const std::map<QString, History> before = coordinator->histories();

  // Flipping the setting, whatever its default is, gives a selection with a different signature.
  config.following.codeOwners = !config.following.codeOwners;
  current = false;
  clock.advance(600);
  refresh();
  // The third refresh still scans, because it learns that it is stale after the answers are in.
  // The selection is applied all the same, while the scan is discarded.
  EXPECT_EQ(source->snapshotCalls.size(), 3u);
  EXPECT_EQ(coordinator->settingsRevision(), revision + 1);
  EXPECT_EQ(coordinator->followingSelections().at("jane"), Coordinator::followingSelectionSignature(config));
  // The clock has moved on, so even an unchanged scan would show here through its new scan time.
  EXPECT_EQ(coordinator->histories().at("jane").records, before.at("jane").records);
}

// The refresh goes stale (another sign-in) while its scans are compared: the run changes nothing,
// and the next refresh finds the same events new.
TEST_F(CoordinatorRefreshTest, ARefreshThatGoesStaleWhileItComparesChangesNothing) {
  setRule(Event::comment, {NotificationScope::tracked});
  const PullRequest pr = makePullRequest("acme/web", 1);
  source->results["mentions:@me"] = {pr};
  refresh();
  const std::map<QString, History> before = coordinator->histories();
  clock.advance(600);
  // The plain snapshot has no events. This one adds a comment dated after the first scan, so the
  // refresh has something to compare and deliver.
  source->snapshots[PullRequestDeduplicator::identity(pr)] =
      scan(pr, clock.now(), {event(Event::comment, "A", clock.now().addSecs(-60))});

  // The first question is answered yes and the second no, which places the change of sign-in
  // between the two.
  int asked = 0;
  runTask(coordinator->refresh(source, config, QStringLiteral("Jane"), {}, {}, {}, [&asked] {
    // Current when the scans are in; the sign-in changes while they are compared.
    return answerWith(++asked == 1);
  }));
  EXPECT_EQ(asked, 2) << "asked again once the comparison is done";
  EXPECT_TRUE(delivered.empty());
  EXPECT_EQ(coordinator->histories(), before);

  // The stale run must not have marked the comment as seen, or this refresh would pass over it.
  refresh();
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].events[0].key(), QStringLiteral("comment:A"));
}

TEST_F(CoordinatorRefreshTest, TheFirstRefreshAfterLaunchReappliesTheRuleStateOnce) {
  setRule(Event::merged, {NotificationScope::following});
  refresh();
  const QDateTime started = history().enabledSince.at("merged");
  clock.advance(600);
  restart();
  // The first refresh after launch applies the selection again. It equals the stored one, so the
  // rule keeps its start time; a new one would shut out events dated before the restart.
  refresh();
  EXPECT_EQ(history().enabledSince.at("merged"), started) << "the same selection does not restart the rule";
  config.following.teams = {QStringLiteral("org/core")};
  clock.advance(600);
  refresh();
  // Another team changes what the following scope covers, so the rule counts from now and older
  // events under the new selection do not notify.
  EXPECT_EQ(history().enabledSince.at("merged"), clock.now());
}
