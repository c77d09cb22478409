/*
 * Feeds scripted snapshots through the coordinator's runs and checks which events become
 * notifications. A run compares each snapshot with the stored record of its pull request, adds
 * events of its own for changes that have no timeline entry, passes them through the rules and
 * dates, queues what remains and offers the queue for delivery. The harness keeps every offer in
 * `delivered`, refused ones included, while history() shows what is remembered. The first run must
 * come first in each test: it starts the history and raises nothing. The later runs advance in
 * time, since dates decide what is new, what a rule covers and what has expired.
 */
#include "inbox/PullRequestDeduplicator.h"

#include "ProcessingHarness.h"

using namespace zorvane;
using namespace zorvane::test;

namespace {

// The first run starts the history at t(0); later runs come ten minutes apart.
QDateTime t(int run) {
  // An event at minutes(5) thus lies between the runs t(0) and t(1), after the start of the
  // history and before the scan that reports it.
  return minutes(10 * run);
}

// A key joins type and id, as in "comment:IC_1", so two events with the same id and different
// types remain distinct.
std::vector<QString> keysOf(const std::vector<PRActivityEvent> &events) {
  std::vector<QString> keys;
  for (const PRActivityEvent &e : events)
    keys.push_back(e.key());
  return keys;
}

// The defaults describe a summary that may raise an event: required checks, completely read, and
// three of them. A case that expects nothing overrides one of these.
PullRequest withChecks(PullRequest pr, PullRequestCheckState state, const QString &head,
                       PullRequestCheckSummary::Scope scope = PullRequestCheckSummary::Scope::required,
                       bool complete = true, int total = 3) {
  pr.checks = PullRequestCheckSummary{state, total, 0, 0, 0, scope, complete};
  pr.headCommitOID = head;
  return pr;
}

class EventProcessingTest : public ProcessingHarness {};

} // namespace

TEST_F(EventProcessingTest, FirstScanRecordsEverythingAndRaisesNothing) {
  std::vector<PRActivitySnapshot> snapshots;
  for (int n = 1; n <= 3; ++n) {
    std::vector<PRActivityEvent> events;
    // The dates run from minutes(0) back to minutes(-9), none of them after the start.
    for (int i = 0; i < 10; ++i)
      events.push_back(event(Event::comment, QStringLiteral("C%1_%2").arg(n).arg(i), minutes(-i)));
    snapshots.push_back(scan(makePullRequest("acme/web", n), t(0), events));
  }
  run(snapshots, t(0));
  EXPECT_EQ(history().startedAt, t(0));
  EXPECT_EQ(history().records->size(), 3u);
  for (const auto &[key, record] : *history().records) {
    // The keys are kept so that these events count as known next time, while the events themselves
    // are not stored with the snapshot.
    EXPECT_EQ(record->seen->size(), 10u) << key.toStdString();
    EXPECT_TRUE(record->snapshot.events.empty());
  }
  EXPECT_TRUE(history().pending.empty());
  EXPECT_TRUE(delivered.empty());
  EXPECT_EQ(History::decodeFile(readFile()), coordinator->histories()) << "written once, as it is in memory";
}

TEST_F(EventProcessingTest, ANewCommentOnATrackedPullRequestIsDeliveredOnce) {
  const PullRequest pr = makePullRequest("acme/web", 7);
  run({scan(pr, t(0))}, t(0));
  // Taken after the silent first run, so the rewrite checked below is the work of the second one.
  const HeldFile first = holdFile();
  run({scan(pr, t(1), {event(Event::comment, "IC_1", minutes(5), "bob", "Looks good")})}, t(1));
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(keysOf(delivered[0].events), std::vector<QString>{"comment:IC_1"});
  EXPECT_TRUE(history().pending.empty());
  EXPECT_TRUE(rewritten(first));
  EXPECT_EQ(History::decodeFile(readFile()), coordinator->histories());

  SCOPED_TRACE("the same event again is seen and raises nothing");
  // The snapshot still carries the comment, as a timeline does on later scans. Its key in the
  // record is what stops a second delivery.
  run({scan(pr, t(2), {event(Event::comment, "IC_1", minutes(5), "bob", "Looks good")})}, t(2));
  EXPECT_EQ(delivered.size(), 1u);
}

TEST_F(EventProcessingTest, ARunThatChangesNothingDoesNotRewriteTheFile) {
  const PullRequest pr = makePullRequest("acme/web", 7);
  run({scan(pr, t(0))}, t(0));
  const HeldFile written = holdFile();
  // Without snapshots and with an empty queue there is nothing to store, so the file must be left
  // alone.
  run({}, t(1));
  EXPECT_FALSE(rewritten(written));
  run({scan(pr, t(2))}, t(2));
  EXPECT_TRUE(rewritten(written)) << "a new scan time is a change";
}

TEST_F(EventProcessingTest, EventKindsAndGates) {
  const PullRequest pr = makePullRequest("acme/web", 7);
  struct Case {
    const char *label;
    QString state;
    std::vector<PRActivityEvent> events;
    std::vector<QString> queued;
  };
  // In the sorting case comment:A is listed twice and comes out once, and mention:A keeps its
  // place behind comment:A at the same minute. Both precede comment:B, which is a minute later
  // though it was listed first.
  const std::vector<Case> cases = {
      {"a close of a merged pull request is skipped, its merge is not",
       "MERGED",
       {event(Event::closed, "CE", minutes(5)), event(Event::merged, "ME", minutes(5))},
       {"merged:ME"}},
      {"a close without merge notifies", "CLOSED", {event(Event::closed, "CE", minutes(5))}, {"closed:CE"}},
      {"an event dated exactly at the start never notifies", "OPEN", {event(Event::comment, "C", t(0))}, {}},
      {"events are sorted by date, equal dates keep their order",
       "OPEN",
       {event(Event::comment, "B", minutes(6)), event(Event::comment, "A", minutes(5)),
        event(Event::mention, "A", minutes(5), "bob", "@jane hi"), event(Event::comment, "A", minutes(5))},
       {"comment:A", "mention:A", "comment:B"}},
      {"a review request for someone else is an ordinary event", "OPEN", {reviewRequest("RR", minutes(5), "bob")}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    delivered.clear();
    // Each case needs an empty history. The cases reuse ids: closed:CE is marked as seen in the
    // first one, and would be passed over in the second if that record survived.
    QFile::remove(path);
    coordinator = make();
    // The silent first scan. Without it the events of the second scan would be recorded and not
    // delivered.
    run({scan(pr, t(0))}, t(0));
    run({scan(pr, t(1), c.events, c.state)}, t(1));
    std::vector<QString> queued;
    for (const ActivityNotification &n : delivered)
      for (const QString &key : keysOf(n.events))
        queued.push_back(key);
    EXPECT_EQ(queued, c.queued);
    // Events that a gate turns away are marked as seen too, so a later scan does not take them up
    // again.
    for (const PRActivityEvent &e : c.events)
      EXPECT_EQ(record(pr).seen->count(e.key()), 1u) << e.key().toStdString() << " is seen either way";
  }
}

TEST_F(EventProcessingTest, ADirectReviewRequestAfterAnEarlierOneIsRequestedAgain) {
  const PullRequest pr = makePullRequest("acme/web", 7);
  // RR1 raises nothing in the first scan, but it leaves the mark that the viewer was requested
  // before. That mark turns the next request into a repeated one.
  run({scan(pr, t(0), {reviewRequest("RR1", minutes(-30), "jane")})}, t(0));
  EXPECT_TRUE(record(pr).hasRequested);
  // "JANE" names the same viewer as "jane", so logins are compared without regard to letter case.
  run({scan(pr, t(1), {reviewRequest("RR2", minutes(5), "JANE")})}, t(1));
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].events[0].type, Event::reviewRequestedAgain);
  EXPECT_EQ(delivered[0].events[0].id, QStringLiteral("RR2"));
  // The delivered event has changed its type, but the key kept as seen has the original one. The
  // next scan reports RR2 as reviewRequested again and must find it there.
  EXPECT_EQ(record(pr).seen->count("reviewRequested:RR2"), 1u);

  SCOPED_TRACE("a request naming someone else does not count as the viewer's");
  const PullRequest other = makePullRequest("acme/web", 8);
  run({scan(other, t(2), {reviewRequest("RR3", minutes(15), "bob")})}, t(2));
  EXPECT_FALSE(record(other).hasRequested);
  SCOPED_TRACE("the viewer among the requested reviewers does");
  PullRequest requested = other;
  // The current reviewer list is enough to count as requested, even if no request event was in the
  // scanned timeline.
  requested.reviewRequestUsers = {QStringLiteral("Jane")};
  run({scan(requested, t(3))}, t(3));
  EXPECT_TRUE(record(other).hasRequested);
  run({scan(requested, t(4), {reviewRequest("RR4", minutes(35), "jane")})}, t(4));
  EXPECT_EQ(delivered.back().events[0].type, Event::reviewRequestedAgain);
}

TEST_F(EventProcessingTest, RequiredChecksTurningGreenOrRed) {
  using State = PullRequestCheckState;
  using Scope = PullRequestCheckSummary::Scope;
  const PullRequest base = makePullRequest("acme/web", 7);
  struct Case {
    const char *label;
    PullRequest before;
    PullRequest after;
    std::vector<QString> ids;
  };
  // The scan time is part of the ids made up for check results. A later change back to the same
  // state on the same head thus gets a key of its own and is not taken for one already seen.
  const QString stamp = QStringLiteral("1714565400.0"); // t(1) as seconds since 1970
  // The first three cases notify; those after them each break one condition. Staying red notifies
  // only in the third case, where the head moves from h1 to h2, and that move raises a commits
  // event besides.
  const std::vector<Case> cases = {
      {"failing to passing on the same head",
       withChecks(base, State::failing, "h1"),
       withChecks(base, State::passing, "h1"),
       {"checksPassed:checks:h1:" + stamp}},
      {"passing to failing",
       withChecks(base, State::passing, "h1"),
       withChecks(base, State::failing, "h1"),
       {"checksFailed:checks:h1:" + stamp}},
      {"a new head while they stay failing",
       withChecks(base, State::failing, "h1"),
       withChecks(base, State::failing, "h2"),
       {"commits:head:h1:h2:" + stamp, "checksFailed:checks:h2:" + stamp}},
      {"all checks, not required",
       withChecks(base, State::failing, "h1", Scope::all),
       withChecks(base, State::passing, "h1", Scope::all),
       {}},
      {"optional checks",
       withChecks(base, State::failing, "h1", Scope::optional),
       withChecks(base, State::passing, "h1", Scope::optional),
       {}},
      {"incomplete summary",
       withChecks(base, State::failing, "h1"),
       withChecks(base, State::passing, "h1", Scope::required, false),
       {}},
      {"no checks counted",
       withChecks(base, State::failing, "h1"),
       withChecks(base, State::passing, "h1", Scope::required, true, 0),
       {}},
      {"passing to pending", withChecks(base, State::passing, "h1"), withChecks(base, State::pending, "h1"), {}},
      {"unknown before", withChecks(base, State::unknown, "h1"), withChecks(base, State::passing, "h1"), {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    delivered.clear();
    QFile::remove(path);
    coordinator = make();
    run({scan(c.before, t(0))}, t(0));
    run({scan(c.after, t(1))}, t(1));
    std::vector<QString> keys;
    // The events of one pull request come in one notification, so there is at most one to read;
    // with none, keys stays empty and matches the cases that expect nothing.
    for (const ActivityNotification &n : delivered)
      keys = keysOf(n.events);
    EXPECT_EQ(keys, c.ids);
    if (!delivered.empty()) {
      // A made-up event has no date from GitHub, so it takes the time of the scan that noticed the
      // change.
      EXPECT_EQ(delivered[0].events[0].date, t(1)) << "dated at the scan";
    }
  }
}

TEST_F(EventProcessingTest, SynthesizedEventsWaitForTheirRuleToBeInForceAtThePreviousScan) {
  // Commits are noticed by comparing two heads. A change may have happened at any time since the
  // previous scan, so it counts only if the rule was already in force then.
  Config::Notifications withoutCommits = allTracked();
  withoutCommits.rules.erase("commits");
  PullRequest pr = makePullRequest("acme/web", 7);
  pr.headCommitOID = QStringLiteral("h1");
  run({scan(pr, t(0))}, t(0), withoutCommits);
  pr.headCommitOID = QStringLiteral("h2");
  run({scan(pr, t(1))}, t(1)); // the commits rule comes into force now, after the previous scan
  EXPECT_TRUE(delivered.empty());
  pr.headCommitOID = QStringLiteral("h3");
  // The previous scan was at t(1), the moment the rule came into force, and that is early enough.
  // The move from h2 to h3 is therefore delivered, while h1 to h2 is not made up for.
  run({scan(pr, t(2))}, t(2));
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].events[0].type, Event::commits);
  EXPECT_EQ(delivered[0].events[0].actor, QStringLiteral("carol"));
}

TEST_F(EventProcessingTest, RequiredApprovalsMetNamesTheLastApprover) {
  PullRequest pr = makePullRequest("acme/web", 7);
  pr.reviewDecision = QStringLiteral("REVIEW_REQUIRED");
  run({scan(pr, t(0))}, t(0));
  pr.reviewDecision = QStringLiteral("APPROVED");
  // Bob approves at minute 4 and Eve at minute 5, so Eve is named. Zed comes later still, but with
  // a comment, which does not count as an approval.
  run({scan(pr, t(1),
            {event(Event::approved, "R1", minutes(4), "bob"), event(Event::approved, "R2", minutes(5), "eve"),
             event(Event::comment, "C", minutes(6), "zed", "ok")})},
      t(1));
  ASSERT_EQ(delivered.size(), 1u);
  // The approvals and the comment share this notification, so the event is looked up by type and
  // not by position.
  const auto approvals = std::find_if(delivered[0].events.begin(), delivered[0].events.end(),
                                      [](const PRActivityEvent &e) { return e.type == Event::requiredApprovalsMet; });
  ASSERT_NE(approvals, delivered[0].events.end());
  EXPECT_EQ(approvals->actor, QStringLiteral("eve"));
  EXPECT_EQ(approvals->id, QStringLiteral("approvals:1714565400.0"));

  SCOPED_TRACE("an approval older than the scanned timeline leaves it without actor");
  const PullRequest other = [&] {
    PullRequest p = makePullRequest("acme/web", 8);
    // The decision may also have been absent before; a change from nothing to APPROVED counts like
    // one from REVIEW_REQUIRED.
    p.reviewDecision = std::nullopt;
    return p;
  }();
  run({scan(other, t(2))}, t(2));
  PullRequest approved = other;
  approved.reviewDecision = QStringLiteral("APPROVED");
  run({scan(approved, t(3))}, t(3));
  ASSERT_EQ(delivered.size(), 2u);
  EXPECT_EQ(delivered[1].events[0].type, Event::requiredApprovalsMet);
  // No approval event was in the scan, so the actor stays empty instead of naming somebody by
  // guess.
  EXPECT_FALSE(delivered[1].events[0].actor.has_value());
}

TEST_F(EventProcessingTest, ANewPullRequestFromATeamMember) {
  // Starts the history without any pull request, so that the two below are met for the first time
  // after the start.
  run({}, t(0));
  PullRequest pr = makePullRequest("acme/web", 9);
  pr.authorLogin = QStringLiteral("Dave");
  // This is the first scan of the pull request, yet it notifies: for an opened one the creation
  // date decides, and minute 5 is after the start at minute 0.
  pr.createdAt = minutes(5);
  PullRequest old = makePullRequest("acme/web", 10);
  old.authorLogin = QStringLiteral("dave");
  old.createdAt = minutes(-5); // before the history started
  run({scan(pr, t(1)), scan(old, t(1))}, t(1));
  ASSERT_EQ(delivered.size(), 1u);
  // A pull request is opened once, so the fixed id "opened" is enough and needs no time in it.
  EXPECT_EQ(delivered[0].events[0].key(), QStringLiteral("teamPROpened:opened"));
  EXPECT_EQ(delivered[0].events[0].actor, QStringLiteral("Dave"));
  // The older one is marked as well, so later scans do not announce it either.
  EXPECT_EQ(record(old).seen->count("teamPROpened:opened"), 1u);
}

TEST_F(EventProcessingTest, EnabledSinceIsInclusiveAndSeenEventsAreNeverReconsidered) {
  Config::Notifications noComments = allTracked();
  noComments.rules["comment"].enabled = false;
  const PullRequest pr = makePullRequest("acme/web", 7);
  run({scan(pr, t(0))}, t(0), noComments);
  // Nothing is delivered while the rule is off, but the comment is marked as seen.
  run({scan(pr, t(1), {event(Event::comment, "early", minutes(5))})}, t(1), noComments);
  // Turns the comment rule on as of minute 15, between the runs at minutes 10 and 20.
  coordinator->updateSettings(allTracked(), "jane", std::nullopt, minutes(15));
  // The comment of minute 5 is already seen. The one of minute 14 is new to the record but older
  // than the rule. The one of minute 15 is dated exactly when the rule began and is delivered.
  run({scan(pr, t(2),
            {event(Event::comment, "early", minutes(5)), event(Event::comment, "before", minutes(14)),
             event(Event::comment, "at", minutes(15))})},
      t(2));
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(keysOf(delivered[0].events), std::vector<QString>{"comment:at"});
}

TEST_F(EventProcessingTest, EventsQueuedByTwoRunsGroupIntoOneNotification) {
  answer = [](const ActivityNotification &) { return false; };
  PullRequest pr = makePullRequest("acme/web", 7);
  run({scan(pr, t(0))}, t(0));
  run({scan(pr, t(1), {event(Event::comment, "A", minutes(5))})}, t(1));
  pr.title = QStringLiteral("Renamed");
  // Comment A is already seen and is not queued a second time; it is still waiting from the
  // refused delivery. B joins it, and the notification takes the title from the latest scan.
  run({scan(pr, t(2), {event(Event::comment, "A", minutes(5)), event(Event::comment, "B", minutes(15))})}, t(2));
  ASSERT_EQ(delivered.size(), 2u);
  EXPECT_EQ(keysOf(delivered[1].events), (std::vector<QString>{"comment:A", "comment:B"}));
  EXPECT_EQ(delivered[1].pullRequest.title, QStringLiteral("Renamed"));
  answer = [](const ActivityNotification &) { return true; };
  // A run without snapshots still offers the queue, so a delivery that was refused is tried again
  // without any new activity.
  run({}, t(3));
  EXPECT_TRUE(history().pending.empty());
}

TEST_F(EventProcessingTest, AFalseDeliveryKeepsTheNotificationUntilItsEventsAreADayOld) {
  answer = [](const ActivityNotification &) { return false; };
  const PullRequest pr = makePullRequest("acme/web", 7);
  run({scan(pr, t(0))}, t(0));
  run({scan(pr, t(1), {event(Event::comment, "A", minutes(5)), event(Event::comment, "B", minutes(8))})}, t(1));
  ASSERT_EQ(history().pending.size(), 1u);

  // Minute 1385 is 23 hours after A, so both events are offered again.
  run({}, minutes(5 + 23 * 60)); // A is 23 hours old
  EXPECT_EQ(keysOf(delivered.back().events), (std::vector<QString>{"comment:A", "comment:B"}));
  // Minute 1445 is exactly 24 hours after A, and a full day is already too old. B, at 23 hours and
  // 57 minutes, remains, so events expire one at a time and not with their notification.
  run({}, minutes(5 + 24 * 60)); // A is a day old; B is not
  EXPECT_EQ(keysOf(delivered.back().events), std::vector<QString>{"comment:B"});
  EXPECT_EQ(keysOf(history().pending.begin()->second->events), std::vector<QString>{"comment:B"});
  const std::size_t offered = delivered.size();
  // Minute 1448 is exactly a day after B. A queue entry without events is removed before delivery,
  // hence no further offer.
  run({}, minutes(8 + 24 * 60));
  EXPECT_EQ(delivered.size(), offered) << "dropped, not offered";
  EXPECT_TRUE(history().pending.empty());
}

TEST_F(EventProcessingTest, QueuedEventsAreTestedAgainstTheRulesBeforeDelivery) {
  answer = [](const ActivityNotification &) { return false; };
  const PullRequest pr = makePullRequest("acme/web", 7);
  run({scan(pr, t(0))}, t(0));
  run({scan(pr, t(1), {event(Event::comment, "A", minutes(5)), event(Event::merged, "M", minutes(6))})}, t(1));
  Config::Notifications noComments = allTracked();
  noComments.rules["comment"].enabled = false;
  // The comment was queued while its rule was on. It leaves the queue now that the rule is off,
  // and the merge beside it is still offered.
  run({}, t(2), noComments);
  EXPECT_EQ(keysOf(delivered.back().events), std::vector<QString>{"merged:M"});

  SCOPED_TRACE("notifications off: the queue is emptied");
  Config::Notifications off = allTracked();
  off.enabled = false;
  const std::size_t offered = delivered.size();
  // Nothing may be offered on the way out: the queue is cleared without a last attempt at
  // delivery.
  run({}, t(3), off);
  EXPECT_EQ(delivered.size(), offered);
  EXPECT_TRUE(history().pending.empty());
}

TEST_F(EventProcessingTest, ASettingsChangeDuringADeliveryStopsTheLoop) {
  run({scan(makePullRequest("acme/a", 1), t(0)), scan(makePullRequest("acme/b", 2), t(0)),
       scan(makePullRequest("acme/c", 3), t(0))},
      t(0));
  duringDelivery = [this] {
    duringDelivery = nullptr;
    coordinator->updateSettings(allTracked(), "jane", std::nullopt, minutes(11));
  };
  // Each of the three pull requests has one new event, so three notifications are queued. The
  // change of settings comes during the first delivery, before the other two are offered.
  run({scan(makePullRequest("acme/a", 1), t(1), {event(Event::comment, "A", minutes(5))}),
       scan(makePullRequest("acme/b", 2), t(1), {event(Event::comment, "B", minutes(5))}),
       scan(makePullRequest("acme/c", 3), t(1), {event(Event::comment, "C", minutes(5))})},
      t(1));
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].pullRequest.repo, QStringLiteral("acme/a")) << "in key order";
  // The delivery under way still counts, so acme/a leaves the queue. The other two are kept, since
  // a change of settings stops the loop without discarding what waits.
  EXPECT_EQ(history().pending.size(), 2u);
  EXPECT_EQ(history().pending.count("acme/a#1"), 0u);
  // The next run delivers the two that were left, which makes three in all and none twice.
  run({}, t(2));
  EXPECT_EQ(delivered.size(), 3u);
  EXPECT_TRUE(history().pending.empty());
}

TEST_F(EventProcessingTest, ADeliveryThatThrowsCountsAsNotDelivered) {
  const PullRequest pr = makePullRequest("acme/web", 7);
  run({scan(pr, t(0))}, t(0));
  duringDelivery = [] { throw std::runtime_error("notification service crashed"); };
  run({scan(pr, t(1), {event(Event::comment, "A", minutes(5))})}, t(1));
  // The exception does not leave the run, and the notification waits for the next one just as
  // after a refusal.
  EXPECT_EQ(history().pending.size(), 1u);
}
