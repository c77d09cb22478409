/*
 * Runs the notification coordinator against a history file on disk and checks what it saves, what
 * it reads back, and what it does when the file is missing, malformed, unreadable or cannot be
 * written. The tests of the coordinator push scans through it at explicit times, then look at its
 * histories, at the file or at the delivered notifications. Building the coordinator anew, through
 * restart() or make(), is what loads the file, so a bad file must be in place before that step.
 * The last tests cover how long records stay and how many can pile up.
 */
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

#include "ProcessingHarness.h"
#include "support/LogCapture.h"

using namespace zorvane;
using namespace zorvane::test;

namespace {

const QString category = QStringLiteral("dev.zorvane.app.activity-notifications");

// Takes a day as exactly 86,400,000 ms, whatever the calendar does, and accepts fractions because
// the product is formed as a double before it is cut to whole milliseconds: days(0.5) is
// 43,200,000 ms, twelve hours after the fixture's now.
QDateTime days(double n) {
  return fixtureNow().addMSecs(qint64(n * 86'400'000.0));
}

class HistoryFileTest : public ProcessingHarness {
protected:
  // Creates the folder first, since opening a file in a missing folder fails. WriteOnly empties an
  // existing file, and the QFile closes on return, so the bytes are on disk for the next make(). A
  // failed ASSERT here leaves only this helper, not the calling test.
  void writeFile(const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  // Lets the coordinator write the file itself, so the bytes follow the current format. Tests that
  // damage the result rely on it holding the viewer "jane" with the one record "acme/web#1".
  QByteArray validFile() {
    run({scan(makePullRequest("acme/web", 1), t0)}, t0);
    return readFile();
  }

  const QDateTime t0 = fixtureNow();
};

} // namespace

TEST_F(HistoryFileTest, TheFileRoundTripsAndOptionalClosedSinceReadsAsOpen) {
  const PullRequest open = makePullRequest("acme/web", 1);
  const PullRequest closed = makePullRequest("acme/web", 2);
  run({scan(open, t0), scan(closed, t0, {}, "CLOSED")}, t0);
  const QJsonObject root = QJsonDocument::fromJson(readFile()).object();
  const QJsonObject records = root["jane"].toObject()["records"].toObject();
  // An open pull request has no closedSince key at all, rather than a null one.
  EXPECT_FALSE(records["acme/web#1"].toObject().contains("closedSince"));
  EXPECT_TRUE(records["acme/web#2"].toObject().contains("closedSince"));
  // QJsonObject returns its keys sorted, so the expected list is alphabetical. It is compared as a
  // whole: a field added to the format fails here until it is listed.
  EXPECT_EQ(root["jane"].toObject().keys(),
            (QStringList{"activeEvents", "enabledSince", "pending", "records", "ruleSignatures", "startedAt"}));

  restart();
  EXPECT_EQ(coordinator->histories(), (std::map<QString, History>{{"jane", history()}}));
  EXPECT_FALSE(record(open).closedSince.has_value());
  EXPECT_EQ(record(closed).closedSince, t0);
}

// A seen set holds each key once and finds every key, whether it was read in one go, in another
// order, or grew by the keys of later scans.
TEST(HistoryKeySet, FindsEveryKeyHoweverItWasMade) {
  std::vector<QString> first;
  std::vector<QString> later;
  // 7919 shares no factor with 1000, so the 300 remainders differ and come out unsorted: 0, 919,
  // 838, 757 and so on. Every third key goes to `later` (100 keys), the others to `first` (200).
  for (int i = 0; i < 300; ++i)
    (i % 3 ? first : later).push_back(QStringLiteral("comment:IC_kwDOA%1").arg(i * 7919 % 1000));
  std::vector<QString> all = first;
  all.insert(all.end(), later.begin(), later.end());
  std::vector<QString> shuffled = all;
  std::reverse(shuffled.begin(), shuffled.end());
  shuffled.push_back(all.front()); // read twice from a hand-edited file

  const History::KeySet whole(all);
  const History::KeySet grown = History::KeySet(first).with(later);
  EXPECT_EQ(whole.size(), all.size());
  EXPECT_EQ(grown, whole);
  EXPECT_EQ(History::KeySet(shuffled), whole);
  for (const QString &key : all)
    EXPECT_TRUE(grown.contains(key)) << key.toStdString();
  // The numbers are remainders below 1000, so this key cannot be among them.
  EXPECT_FALSE(grown.contains(QStringLiteral("comment:IC_kwDOA1000")));
  // mid(8) cuts off "comment:", which leaves the same id under another kind. The kind is part of
  // the key, so this one must not be found.
  EXPECT_FALSE(grown.contains(QStringLiteral("mention:") + all.front().mid(8)));
}

TEST_F(HistoryFileTest, AMissingFileStartsEmptyAndSilently) {
  LogCapture log(category);
  EXPECT_TRUE(coordinator->histories().empty());
  // The fixture's coordinator was built before the log capture began; a second one is made so that
  // its loading is captured too.
  coordinator = make();
  EXPECT_TRUE(log.messages().empty());
  EXPECT_FALSE(QFile::exists(path)) << "nothing to write yet";
}

TEST_F(HistoryFileTest, AFileThatDoesNotLoadIsKeptAsideWithAWarning) {
  const QByteArray valid = validFile();
  QJsonObject root = QJsonDocument::fromJson(valid).object();
  // Applies one change to a copy of jane's history and leaves `root` as it was, so each case
  // starts from the valid file and differs from it in one respect.
  const auto broken = [&](const std::function<void(QJsonObject &)> &change) {
    QJsonObject history = root["jane"].toObject();
    change(history);
    QJsonObject copy = root;
    copy["jane"] = history;
    copy["other"] = root["jane"]; // a second viewer is lost with the first
    return QJsonDocument(copy).toJson();
  };
  // The first three cases are well-formed JSON with unacceptable content. The fourth swaps the
  // last byte for '#', which breaks the syntax, and the fifth parses but has an array where the
  // object of viewers belongs.
  const std::vector<std::pair<const char *, QByteArray>> cases = {
      {"a history without ruleSignatures", broken([](QJsonObject &h) { h.remove("ruleSignatures"); })},
      {"an event name of a newer version", broken([](QJsonObject &h) {
         h["activeEvents"] = QJsonArray{"reviewRequested", "pokedByBot"};
       })},
      {"a record without seen", broken([](QJsonObject &h) {
         // toObject() returns a copy, so each level has to be stored back into the one above it;
         // otherwise the removal would never reach `h`.
         QJsonObject records = h["records"].toObject();
         QJsonObject record = records["acme/web#1"].toObject();
         record.remove("seen");
         records["acme/web#1"] = record;
         h["records"] = records;
       })},
      {"one bad byte", valid.left(valid.size() - 1) + '#'},
      {"an array", "[]"},
  };
  for (const auto &[label, bytes] : cases) {
    SCOPED_TRACE(label);
    writeFile(bytes);
    LogCapture log(category);
    coordinator = make();
    EXPECT_TRUE(coordinator->histories().empty());
    // The file is moved, not copied: its old path is free afterwards.
    EXPECT_FALSE(QFile::exists(path));
    QFile kept(path + ".invalid");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), bytes) << "an older kept file is replaced";
    ASSERT_EQ(log.count(QtWarningMsg), 1);
    EXPECT_TRUE(log.messages()[0].text.contains(path + ".invalid"));
  }
  run({}, t0);
  EXPECT_TRUE(QFile::exists(path)) << "the next write starts a new file";
}

TEST_F(HistoryFileTest, AnUnreadableFileIsKeptAsideToo) {
  QDir().mkpath(path); // a folder where the file should be cannot be read as one
  LogCapture log(category);
  coordinator = make();
  EXPECT_TRUE(coordinator->histories().empty());
  // The folder is moved as a whole, which lets the run below create a regular file under that
  // name.
  EXPECT_TRUE(QFileInfo(path + ".invalid").isDir());
  EXPECT_EQ(log.count(QtWarningMsg), 1);
  run({}, t0);
  EXPECT_TRUE(QFileInfo(path).isFile());
}

TEST_F(HistoryFileTest, AFailedWriteIsLoggedAndTheCoordinatorGoesOnFromMemory) {
  // With a plain file under the folder's name, the folder cannot be created and every save fails,
  // even for a privileged user whom folder permissions would not stop.
  QFile blocker(QFileInfo(path).absolutePath());
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
  blocker.close();
  LogCapture log(category);
  const PullRequest pr = makePullRequest("acme/web", 1);
  run({scan(pr, t0)}, t0);
  ASSERT_EQ(log.count(QtCriticalMsg), 1);
  EXPECT_TRUE(log.messages()[0].text.startsWith("Could not save notification history: "));
  // The comment at minute 5 lies between the two scans, so it is new only if the first scan is
  // remembered, and nothing of that scan reached the disk. The log count below is cumulative: one
  // failure from the first run plus two from this one.
  run({scan(pr, minutes(10), {event(Event::comment, "A", minutes(5))})}, minutes(10));
  EXPECT_EQ(delivered.size(), 1u);
  EXPECT_EQ(log.count(QtCriticalMsg), 3) << "every change tries again: the scan, then the delivery";
}

TEST_F(HistoryFileTest, SwitchingAccountsKeepsEachHistory) {
  const PullRequest pr = makePullRequest("acme/web", 1);
  run({scan(pr, t0)}, t0);
  runTask(coordinator->process({scan(pr, minutes(10))}, "Bob", allTracked(), {}, {}, minutes(10)));
  restart();
  EXPECT_EQ(coordinator->histories().size(), 2u);
  // The comment at minute 15 is newer than jane's scan at t0. Had Bob's run or the restart dropped
  // her history, this would count as a first scan and deliver nothing.
  run({scan(pr, minutes(20), {event(Event::comment, "A", minutes(15))})}, minutes(20));
  EXPECT_EQ(delivered.size(), 1u) << "not a silent first scan";
  EXPECT_EQ(history().startedAt, t0);
}

TEST_F(HistoryFileTest, RecordsLeaveThirtyDaysAfterClosingOrTheirLastScan) {
  const PullRequest closedEarly = makePullRequest("acme/web", 1);
  const PullRequest open = makePullRequest("acme/web", 2);
  run({scan(closedEarly, days(0), {}, "CLOSED"), scan(open, days(0))}, days(0));
  run({scan(closedEarly, days(5), {}, "CLOSED")}, days(5)); // still closed since day 0

  run({}, days(30).addSecs(-3600));
  EXPECT_EQ(history().records->size(), 2u) << "29 days 23 hours";
  // Both records reach the limit at the same moment, and exactly 30 days is already enough.
  // Counted from its last scan on day 5, the closed one would stay until day 35 and the size would
  // be 1.
  run({}, days(30));
  EXPECT_EQ(history().records->size(), 0u) << "30 days after closing, and 30 days after the open one's last scan";
}

TEST_F(HistoryFileTest, ClosedPullRequestsAreRescannedForAWeek) {
  const PullRequest closed = makePullRequest("acme/web", 1);
  const PullRequest open = makePullRequest("acme/web", 2);
  EXPECT_TRUE(coordinator->trackedPullRequests("jane", days(0)).empty());
  // Without any history for the viewer there is no time to give. Once a history exists, a pull
  // request without a record gets the history's start instead, as checked further down.
  EXPECT_FALSE(coordinator->lastScan(open, "jane").has_value());
  run({scan(closed, days(0), {}, "MERGED"), scan(open, days(0))}, days(0));
  // The viewer's name is matched without regard to case, and "MERGED" counts as closed just like
  // "CLOSED".
  EXPECT_EQ(coordinator->trackedPullRequests("JANE", days(6)).size(), 2u);
  // Seven full days after closing is already too late, so only the open pull request is left.
  const std::vector<PullRequest> afterWeek = coordinator->trackedPullRequests("jane", days(7));
  ASSERT_EQ(afterWeek.size(), 1u);
  EXPECT_EQ(afterWeek[0].number, 2);
  EXPECT_EQ(record(closed).closedSince, days(0)) << "the record itself stays";

  EXPECT_EQ(coordinator->lastScan(open, "Jane"), days(0));
  EXPECT_EQ(coordinator->lastScan(makePullRequest("acme/web", 3), "jane"), history().startedAt);
  SCOPED_TRACE("a pull request found open again is no longer closed");
  run({scan(closed, days(1))}, days(1));
  EXPECT_FALSE(record(closed).closedSince.has_value());
}

TEST_F(HistoryFileTest, AYearOfRunsWithOnlyReviewRequestRulesStaysBounded) {
  // With the built-in rules, tracked pull requests are never re-scanned: each pull request is
  // seen by the review-request search for a day and then never again while it stays open.
  const Config::Notifications builtIn = settingsWith({});
  // Keeps its own histories but delivers through the fixture, so `delivered` counts its
  // notifications too.
  Coordinator inMemory(
      std::nullopt, [this](ActivityNotification n) { return deliverTo(this, std::move(n)); }, clock);
  std::size_t largestRecords = 0;
  for (int day = 0; day < 365; ++day) {
    std::vector<PRActivitySnapshot> scans;
    for (int i = 0; i < 3; ++i) {
      // Numbers never repeat: day 0 has 1 to 3 and day 364 has 1093 to 1095.
      PullRequest pr = makePullRequest("acme/web", day * 3 + i + 1);
      pr.reviewRequestUsers = {QStringLiteral("jane")};
      scans.push_back(scan(pr, days(day), {reviewRequest(QStringLiteral("RR%1").arg(pr.number), days(day), "jane")}));
    }
    runTask(inMemory.process(std::move(scans), "jane", builtIn, {}, {}, days(day)));
    // Measured after each run, when expired records are gone. A record from day 0 leaves on day
    // 30, so from day 29 on the size stays at 30 times 3.
    largestRecords = std::max(largestRecords, inMemory.histories().at("jane").records->size());
  }
  EXPECT_EQ(largestRecords, 90u) << "thirty days of three a day";
  EXPECT_GT(delivered.size(), 1000u);
  EXPECT_LT(History::encodeFile(inMemory.histories()).size(), 100'000);
}
