// A processing run compares its scans with the history on a worker and applies the result on the
// main thread: what it ends with, and what may change while it compares.
#include <QDir>
#include <QFile>

#include <functional>

#include "ProcessingHarness.h"
#include "support/QuittingApplication.h"

using namespace zorvane;
using namespace zorvane::test;

namespace {

// Adds a text form of the coordinator's histories to the harness, so that the state after many
// runs can be compared with a recorded file in one step.
class ProcessingRunTest : public ProcessingHarness {
protected:
  // The history as plain lines, with every set in one order: what a run leaves behind.
  QString described() const {
    QStringList lines;
    // An absent date becomes "-", which keeps the number of columns in a line the same.
    const auto when = [](const std::optional<QDateTime> &date) {
      return date ? date->toUTC().toString(Qt::ISODateWithMs) : QStringLiteral("-");
    };
    for (const auto &[viewer, history] : coordinator->histories()) {
      lines << QStringLiteral("history %1 started %2").arg(viewer, when(history.startedAt));
      QStringList active;
      for (const Event type : history.activeEvents)
        active << rawValue(type);
      lines << QStringLiteral("active %1").arg(active.join(QLatin1Char(',')));
      for (const auto &[type, since] : history.enabledSince)
        lines << QStringLiteral("enabled %1 since %2").arg(type, when(since));
      for (const auto &[key, record] : *history.records) {
        const PullRequest &pr = record->snapshot.pullRequest;
        // The seen keys are copied to a list and sorted because the text is compared character by
        // character and must not depend on the order in which the set yields them.
        QStringList seen(record->seen->begin(), record->seen->end());
        seen.sort();
        lines << QStringList{QStringLiteral("record"),
                             key,
                             record->snapshot.state,
                             QLatin1Char('"') + pr.title + QLatin1Char('"'),
                             QStringLiteral("scanned"),
                             when(record->snapshot.scannedAt),
                             QStringLiteral("requested"),
                             record->hasRequested ? QStringLiteral("yes") : QStringLiteral("no"),
                             QStringLiteral("closed"),
                             when(record->closedSince),
                             QStringLiteral("head"),
                             pr.headCommitOID.value_or(QStringLiteral("-")),
                             QStringLiteral("checks"),
                             rawValue(pr.checks.state),
                             QStringLiteral("decision"),
                             pr.reviewDecision.value_or(QStringLiteral("-"))}
                     .join(QLatin1Char(' '))
              << QStringLiteral("  seen %1").arg(seen.join(QLatin1Char(' ')));
      }
      // Notifications still waiting for delivery are listed too, so a refused delivery shows here
      // after the run that refused it.
      for (const auto &[key, notification] : history.pending)
        lines
            << QStringLiteral("pending %1 \"%2\": %3").arg(key, notification->pullRequest.title, keysOf(*notification));
    }
    return lines.join(QLatin1Char('\n'));
  }

  // Events keep the order they have in the notification, so a change in their sorting alters the
  // text. The key, date and actor are enough to tell apart events that share an id.
  static QString keysOf(const ActivityNotification &notification) {
    QStringList keys;
    for (const PRActivityEvent &e : notification.events)
      keys << QStringLiteral("%1 (%2 by %3)")
                  .arg(e.key(), e.date.toUTC().toString(Qt::ISODate), e.actor.value_or(QStringLiteral("-")));
    return keys.join(QStringLiteral(", "));
  }
};

// The scans fall at minutes 0, 10, 20, 1520 and 44660: the fourth comes 25 hours after the third,
// and the fifth 31 days after the third. The run must be 0 to 4, as the index is not checked.
QDateTime at(int run) {
  static const QDateTime times[] = {minutes(0), minutes(10), minutes(20), minutes(20 + 25 * 60),
                                    minutes(20 + 31 * 24 * 60)};
  return times[run];
}

// The title carries the scan number, so the recorded text shows which scan a record or a
// notification took its pull request from.
PullRequest titled(PullRequest pr, int run) {
  pr.title = QStringLiteral("%1, scan %2").arg(pr.title).arg(run);
  return pr;
}

// The head commit is set together with the checks, so a case can change the result on the same
// commit or move to a new one.
PullRequest withChecks(PullRequest pr, PullRequestCheckState state, const QString &head,
                       PullRequestCheckSummary::Scope scope = PullRequestCheckSummary::Scope::required) {
  pr.checks = PullRequestCheckSummary{state, 3, 0, 0, 0, scope, true};
  pr.headCommitOID = head;
  return pr;
}

// A pull request's scans at one run: none, one, or more in the same run.
using Scans = std::vector<PRActivitySnapshot>;

// One pull request of the table: its scans at each run.
struct Case {
  // The function is given the pull request to scan and the run number; an empty result means that
  // the pull request is not scanned in that run.
  const char *label;
  std::function<Scans(const PullRequest &pr, int run)> scans;
};

} // namespace

// Many kinds of pull requests over five runs, compared and delivered together, with deliveries
// that fail and a rule that comes into force on the way. The history and the deliveries after each
// run are those of the comparison that ran in one block on the main thread (recorded from it).
TEST_F(ProcessingRunTest, RunsEndAsTheComparisonInOneBlockEnded) {
  using State = PullRequestCheckState;
  // Makes the scans of a case from a list of events per run. Runs beyond the end repeat the last
  // entry, so {{}, {C1}} gives no events in run 0 and C1 in runs 1 to 4; the list must therefore
  // have at least one entry. The given state applies from run 1 on, since run 0 is always open.
  const auto plain = [](std::vector<std::vector<PRActivityEvent>> perRun, QString state = "OPEN") {
    // Captured by value, because the returned function is called long after the arguments of
    // `plain` are gone.
    return [perRun, state](const PullRequest &pr, int run) -> Scans {
      const std::vector<PRActivityEvent> events = std::size_t(run) < perRun.size() ? perRun[run] : perRun.back();
      return {scan(titled(pr, run), at(run), events, run == 0 ? QStringLiteral("OPEN") : state)};
    };
  };
  // The position in this table is the pull request's number, starting at 1. The refusals below
  // name numbers 13 and 14, and the recorded file names them all, so new cases belong at the end.
  const std::vector<Case> cases = {
      {"comments seen at the first scan, a new one, then the same again",
       plain({{event(Event::comment, "C0", minutes(-30)), event(Event::mention, "C0", minutes(-30), "bob", "@jane")},
              {event(Event::comment, "C1", minutes(5))},
              {event(Event::comment, "C1", minutes(5))}})},
      {"a comment dated at the start", plain({{}, {event(Event::comment, "C0", minutes(0))}})},
      {"events out of date order, with mentions of the viewer, of another and of a team",
       plain({{},
              {event(Event::comment, "B", minutes(7)), event(Event::mention, "B", minutes(7), "bob", "hi @Jane"),
               event(Event::comment, "A", minutes(6)), event(Event::mention, "A", minutes(6), "bob", "cc @janet"),
               event(Event::teamMention, "A", minutes(6), "bob", "cc @org/core")}})},
      {"a direct review request, and another later",
       plain({{}, {reviewRequest("RR1", minutes(5), "Jane")}, {reviewRequest("RR2", minutes(15), "jane")}})},
      {"a review request for someone else and a team's",
       plain({{}, {reviewRequest("RR", minutes(5), "bob"), teamReviewRequest("TR", minutes(6), "org/core")}})},
      {"closed and merged",
       plain({{}, {event(Event::closed, "CE", minutes(5)), event(Event::merged, "ME", minutes(5))}}, "MERGED")},
      {"closed, reopened and closed again",
       [](const PullRequest &pr, int run) -> Scans {
         // Closed at run 1, open again at run 2 and closed at run 3, with a new event id for the
         // second closing. The last state is never used, as run 4 returns no scan.
         const char *states[] = {"OPEN", "CLOSED", "OPEN", "CLOSED", "CLOSED"};
         std::vector<PRActivityEvent> events;
         if (run == 1)
           events = {event(Event::closed, "X1", minutes(5))};
         // Minute 1500 lies between the third scan at minute 20 and the fourth at minute 1520.
         if (run == 3)
           events = {event(Event::closed, "X2", minutes(25 * 60))};
         // Left out of the last run, so the text shows what the history does with a closed pull
         // request that is no longer scanned, 29 days and 23 hours after its last scan.
         if (run == 4)
           return {};
         return {scan(titled(pr, run), at(run), events, states[run])};
       }},
      {"required checks turn green, then fail on a new head",
       [](const PullRequest &pr, int run) -> Scans {
         // Checks pass at run 1 on the same head that failed at run 0. They then fail on h2, still
         // fail on h3, and pass on h3 at the last run, so both the result and the commit change on
         // the way.
         const State states[] = {State::failing, State::passing, State::failing, State::failing, State::passing};
         const char *heads[] = {"h1", "h1", "h2", "h3", "h3"};
         return {scan(withChecks(titled(pr, run), states[run], heads[run]), at(run))};
       }},
      {"checks that are not required",
       [](const PullRequest &pr, int run) -> Scans {
         // The result flips at every run on one unchanged head: failing at even runs and passing
         // at odd ones. Only the scope differs in kind from the case above.
         return {scan(withChecks(titled(pr, run), run % 2 ? State::passing : State::failing, "h1",
                                 PullRequestCheckSummary::Scope::all),
                      at(run))};
       }},
      {"required approvals met",
       [](const PullRequest &pr, int run) -> Scans {
         PullRequest now = titled(pr, run);
         // The decision turns to approved at run 1 and stays so, while the two approval events
         // come with that run only; later runs therefore show whether the unchanged decision is
         // reported again.
         now.reviewDecision = run >= 1 ? "APPROVED" : "REVIEW_REQUIRED";
         std::vector<PRActivityEvent> events;
         if (run == 1)
           events = {event(Event::approved, "AP1", minutes(4), "carol"),
                     event(Event::approved, "AP2", minutes(6), "erin")};
         return {scan(now, at(run), events)};
       }},
      {"a team member's new pull request",
       [](const PullRequest &pr, int run) -> Scans {
         // First scanned at run 1, when the history already exists. Its creation at minute 3 falls
         // between the first two scans, and its author "Dave" is the name that the harness passes
         // to each run.
         if (run == 0)
           return {};
         PullRequest now = titled(pr, run);
         now.authorLogin = "Dave";
         now.createdAt = minutes(3);
         return {scan(now, at(run))};
       }},
      {"a bot's comment and the viewer's own", plain({{},
                                                      {event(Event::comment, "BOT", minutes(5), "dependabot[bot]"),
                                                       event(Event::comment, "OWN", minutes(6), "jane")}})},
      {"refused once, queued again by the next run and delivered", plain({{event(Event::comment, "Q0", minutes(-5))},
                                                                          {event(Event::comment, "Q1", minutes(5))},
                                                                          {event(Event::comment, "Q2", minutes(15))}})},
      {"refused until its events are a day old", plain({{}, {event(Event::comment, "OLD", minutes(5))}})},
      {"scanned twice in one run",
       [](const PullRequest &pr, int run) -> Scans {
         // At run 1 the second scan repeats D1 and adds D2, so the text shows whether D1 is
         // reported twice. Its title says scan 9, which tells the two scans of that run apart.
         if (run != 1)
           return {scan(titled(pr, run), at(run))};
         const std::vector<PRActivityEvent> first = {event(Event::comment, "D1", minutes(5))};
         const std::vector<PRActivityEvent> second = {event(Event::comment, "D1", minutes(5)),
                                                      event(Event::comment, "D2", minutes(6))};
         return {scan(titled(pr, run), at(run), first), scan(titled(pr, 9), at(run), second)};
       }},
  };
  // The pull requests that refuse deliveries, and until which run.
  const std::map<QString, int> refusedUntil = {{"acme/web#13", 2}, {"acme/web#14", 4}};
  // Declared outside the loop because `answer` holds a reference to it and reads the current run
  // during each delivery. Number 13 is refused in run 1 and accepted from run 2; number 14 is
  // refused up to run 3 and accepted in run 4.
  int runNumber = 0;
  answer = [&](const ActivityNotification &n) {
    const auto refused = refusedUntil.find(PullRequestDeduplicator::identity(n.pullRequest));
    return refused == refusedUntil.end() || runNumber >= refused->second;
  };

  QStringList outcome;
  for (runNumber = 0; runNumber < 5; ++runNumber) {
    std::vector<PRActivitySnapshot> scans;
    for (std::size_t i = 0; i < cases.size(); ++i)
      for (PRActivitySnapshot &s : cases[i].scans(makePullRequest("acme/web", qint64(i + 1)), runNumber))
        scans.push_back(std::move(s));
    // The commits rule comes into force at the third run.
    Config::Notifications settings = allTracked();
    // Off in runs 0 and 1 and on from run 2, while all the other rules are on from the start.
    settings.rules["commits"].enabled = runNumber >= 2;
    // Emptied before each run, so that the lines under a run list its own deliveries only.
    delivered.clear();
    run(std::move(scans), at(runNumber), settings);
    outcome << QStringLiteral("run %1").arg(runNumber);
    for (const ActivityNotification &n : delivered)
      outcome << QStringLiteral("delivered %1 \"%2\": %3")
                     .arg(PullRequestDeduplicator::identity(n.pullRequest), n.pullRequest.title, keysOf(n));
    // Taken after `run` has returned, when the deliveries of the run have been answered, so what
    // is still pending is what was refused or held back.
    outcome << described();
  }
  const QString actual = outcome.join(QLatin1Char('\n')) + QLatin1Char('\n');

  QFile expectedFile(QStringLiteral(ZORVANE_TEST_DATA_DIR "/notifications/processing-runs.txt"));
  ASSERT_TRUE(expectedFile.open(QIODevice::ReadOnly)) << expectedFile.fileName().toStdString();
  const QString expected = QString::fromUtf8(expectedFile.readAll());
  // The whole text is compared at once. On a difference the actual text is written to the working
  // directory, so the two files can be compared with a diff tool; the test fails even if that file
  // cannot be written.
  if (actual != expected) {
    QFile out(QDir::current().filePath(QStringLiteral("processing-runs.actual.txt")));
    if (out.open(QIODevice::WriteOnly))
      out.write(actual.toUtf8());
    ADD_FAILURE() << "the runs ended otherwise; see " << out.fileName().toStdString() << " beside "
                  << expectedFile.fileName().toStdString();
  }
}

// Settings saved while a run compares (a newer settings revision): the run changes nothing, and
// the next run finds its events new. An abandoned first scan leaves no history behind, so the
// next run is the silent first scan.
TEST_F(ProcessingRunTest, ARunOvertakenByNewerSettingsWhileItComparesChangesNothing) {
  const PullRequest pr = makePullRequest("acme/web", 7);
  const std::vector<PRActivitySnapshot> news = {scan(pr, minutes(10), {event(Event::comment, "A", minutes(5))})};

  // The task begins when `process` is called, not when it is awaited, so the settings can be
  // updated while it is under way. Awaiting it first would let the run finish before it could be
  // overtaken.
  QCoro::Task<void> first = coordinator->process(news, "Jane", allTracked(), {}, {}, minutes(10));
  // The settings are equal to those of the run, so it is the act of saving them that overtakes the
  // run, not a difference in the rules.
  coordinator->updateSettings(allTracked(), "jane", std::nullopt, minutes(10));
  runTask(std::move(first));
  EXPECT_TRUE(coordinator->histories().empty());
  run(news, minutes(10));
  EXPECT_TRUE(delivered.empty()) << "the first scan is silent";

  run({scan(pr, minutes(20))}, minutes(20));
  // A copy of the histories, taken once a first scan and a second one without events are recorded;
  // the overtaken run must leave exactly this.
  const std::map<QString, History> before = coordinator->histories();
  const std::vector<PRActivitySnapshot> later = {scan(pr, minutes(30), {event(Event::comment, "B", minutes(25))})};
  QCoro::Task<void> overtaken = coordinator->process(later, "Jane", allTracked(), {}, {}, minutes(30));
  EXPECT_EQ(coordinator->histories(), before) << "the call returns while the comparison runs";
  coordinator->updateSettings(allTracked(), "jane", std::nullopt, minutes(30));
  runTask(std::move(overtaken));
  coordinator->flush();
  EXPECT_TRUE(delivered.empty());
  EXPECT_EQ(coordinator->histories(), before);
  // The file is checked as well as the memory, since an abandoned run must not have written its
  // result either.
  EXPECT_EQ(History::decodeFile(readFile()), before);

  // The same scans again: event B is delivered now because the overtaken run did not mark it as
  // seen.
  run(later, minutes(30));
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].events[0].key(), QStringLiteral("comment:B"));
}

// Runs asked for while another compares wait for it, and compare in the order they were asked,
// each from the history the one before it left.
TEST_F(ProcessingRunTest, RunsThatOverlapCompareOneAfterTheOtherInTheirOrder) {
  const PullRequest pr = makePullRequest("acme/web", 7);
  // The first scan is silent and only sets the starting point; without it, the first of the
  // overlapping runs would deliver nothing.
  run({scan(pr, minutes(0))}, minutes(0));
  std::vector<QCoro::Task<void>> runs;
  std::vector<PRActivityEvent> events;
  // The events accumulate: the scans at minutes 10, 20 and 30 carry one, two and three comments,
  // dated 5, 15 and 25. If each run compared with the history from before the loop, C1 would be
  // delivered three times and C2 twice.
  for (int n = 1; n <= 3; ++n) {
    events.push_back(event(Event::comment, QStringLiteral("C%1").arg(n), minutes(10 * n - 5)));
    runs.push_back(
        coordinator->process({scan(pr, minutes(10 * n), events)}, "Jane", allTracked(), {}, {}, minutes(10 * n)));
  }
  // All three runs were asked for before the first is awaited, which is what makes them overlap.
  for (QCoro::Task<void> &task : runs)
    runTask(std::move(task));
  std::vector<QString> keys;
  for (const ActivityNotification &n : delivered)
    for (const PRActivityEvent &e : n.events)
      keys.push_back(e.key());
  EXPECT_EQ(keys, (std::vector<QString>{"comment:C1", "comment:C2", "comment:C3"})) << "each event once";
  EXPECT_EQ(record(pr).snapshot.scannedAt, minutes(30)) << "the last run asked for is applied last";
  // Three keys although the scans carried six events in total, since a repeated event is kept
  // once.
  EXPECT_EQ(record(pr).seen->size(), 3u);
}

// The application quits while a large run compares on its worker. The process waits for its
// workers before it ends, so the comparison stops when the application quits, and leaves nothing.
TEST_F(ProcessingRunTest, QuittingEndsTheComparisonAtOnce) {
  // The comparison runs in a separate program, because the end of a whole process is measured here
  // and the test's own process must go on.
  const AfterQuitting after = runUntilItQuits(QStringLiteral(ZORVANE_QUIT_DURING_COMPARISON), {"20000"});
  // Stops the test when there is no measured time, as the lines below read the value.
  ASSERT_TRUE(after.msToEnd);
  EXPECT_EQ(after.output, "histories 0\n") << "the run was abandoned";
  // Generous for a loaded machine; the whole comparison takes far longer.
  EXPECT_LT(*after.msToEnd, 3000) << "the process ended " << *after.msToEnd << " ms after quitting";
}
