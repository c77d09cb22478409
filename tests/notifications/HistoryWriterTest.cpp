#include "notifications/HistoryWriter.h"

#include <QMutex>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>

#include "ProcessingHarness.h"

using namespace zorvane;
using namespace zorvane::test;

namespace {

using namespace std::chrono_literals;

// The real file writer, recording what each write was given and on which thread; while `held`,
// each write waits for the test to let it go on.
class HeldWrites {
public:
  struct Write {
    QThread *thread;
    QByteArray bytes;
  };

  HistoryWriter::WriteFile function() {
    return [this](const QString &path, const QByteArray &bytes) {
      {
        const QMutexLocker lock(&m_mutex);
        m_writes.push_back({QThread::currentThread(), bytes});
      }
      if (held) {
        m_entered.release();
        // Bounded, so that a write made on the test's own thread fails the test instead of hanging it.
        m_gate.tryAcquire(1, 20'000);
      }
      return writeFileAtomically(path, bytes);
    };
  }

  // Waits until a held write has begun.
  bool waitForHeldWrite() { return m_entered.tryAcquire(1, 20'000); }
  void release() {
    held = false;
    m_gate.release(1000);
  }
  std::vector<Write> writes() const {
    const QMutexLocker lock(&m_mutex);
    return m_writes;
  }

  std::atomic<bool> held = true; // read on the writer's thread

private:
  mutable QMutex m_mutex;
  std::vector<Write> m_writes;
  QSemaphore m_entered;
  QSemaphore m_gate;
};

QByteArray fileBytes(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class HistoryWriterTest : public ::testing::Test {
protected:
  // The histories with one viewer whose history started `minute` minutes after the fixture's now.
  void changeTo(int minute) { histories[QStringLiteral("jane")] = History{minutes(minute)}; }
  QByteArray encoded() const { return History::encodeFile(histories); }

  QTemporaryDir dir;
  QString path = dir.filePath(QStringLiteral("zorvane-app/notification-history.json"));
  std::map<QString, History> histories;
  HeldWrites disk;
};

class HistoryWriteBurstTest : public ProcessingHarness {};

} // namespace

TEST_F(HistoryWriterTest, AWriteAskedForWhileAnotherRunsFollowsItWithTheNewestState) {
  HistoryWriter writer(path, histories, disk.function());
  changeTo(1);
  const QByteArray first = encoded();
  writer.requestWrite();
  ASSERT_TRUE(disk.waitForHeldWrite());
  for (int minute = 2; minute <= 4; ++minute) {
    changeTo(minute);
    writer.requestWrite();
  }
  const QByteArray newest = encoded();
  disk.release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return fileBytes(path) == newest; }, 20'000)) << "follows without a flush";
  const std::vector<HeldWrites::Write> writes = disk.writes();
  ASSERT_EQ(writes.size(), 2u) << "the changes made meanwhile are written together";
  EXPECT_EQ(writes[0].bytes, first);
  EXPECT_EQ(writes[1].bytes, newest);
  for (const HeldWrites::Write &write : writes)
    EXPECT_NE(write.thread, QThread::currentThread());
}

TEST_F(HistoryWriterTest, FlushAndTheEndOfTheWriterWaitForTheLastWrite) {
  for (const bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroyed" : "flushed");
    HeldWrites disk;
    auto writer = std::make_unique<HistoryWriter>(path, histories, disk.function());
    changeTo(destroy ? 10 : 1);
    writer->requestWrite();
    ASSERT_TRUE(disk.waitForHeldWrite());
    changeTo(destroy ? 11 : 2);
    writer->requestWrite();
    disk.release(); // no event loop runs from here on: only the wait can start the second write
    if (destroy)
      writer.reset();
    else
      writer->flush();
    EXPECT_EQ(fileBytes(path), encoded());
  }
}

TEST_F(HistoryWriterTest, WhatTheWriterStartsFromIsNotWrittenAgain) {
  disk.release();
  {
    HistoryWriter writer(path, histories, disk.function());
    changeTo(1);
    writer.requestWrite();
  }
  ASSERT_EQ(disk.writes().size(), 1u);
  HistoryWriter reopened(path, histories, disk.function());
  reopened.requestWrite();
  reopened.flush();
  EXPECT_EQ(disk.writes().size(), 1u);
  changeTo(2);
  reopened.requestWrite();
  reopened.flush();
  EXPECT_EQ(disk.writes().size(), 2u);
}

// The notifications of one run are delivered while the disk holds up the history write, and the
// file ends with the state after the last of them.
TEST_F(HistoryWriteBurstTest, DeliveriesGoOnWhileTheDiskIsSlowAndTheFileEndsWithTheNewestState) {
  std::vector<PullRequest> prs;
  std::vector<PRActivitySnapshot> first;
  for (int n = 1; n <= 5; ++n) {
    prs.push_back(makePullRequest("acme/web", n));
    first.push_back(scan(prs.back(), minutes(0)));
  }
  run(first, minutes(0));
  HeldWrites disk;
  writeFile = disk.function();
  restart();

  std::vector<PRActivitySnapshot> second;
  for (const PullRequest &pr : prs)
    second.push_back(scan(pr, minutes(10), {event(Event::comment, QStringLiteral("C%1").arg(pr.number), minutes(5))}));
  runTask(coordinator->process(std::move(second), "jane", allTracked(), {}, {}, minutes(10)));
  EXPECT_EQ(delivered.size(), 5u);
  EXPECT_TRUE(history().pending.empty());
  EXPECT_TRUE(disk.waitForHeldWrite()) << "the run's first write is still held";
  EXPECT_EQ(disk.writes().size(), 1u);

  disk.release();
  coordinator->flush();
  const std::vector<HeldWrites::Write> writes = disk.writes();
  ASSERT_EQ(writes.size(), 2u);
  for (const HeldWrites::Write &write : writes)
    EXPECT_NE(write.thread, QThread::currentThread()) << "written off the main thread";
  EXPECT_EQ(writes.back().bytes, History::encodeFile(coordinator->histories()));
  EXPECT_EQ(History::decodeFile(readFile()), coordinator->histories());
}

// A write encodes a copy of the histories taken when it starts, which shares their records: the
// runs that follow (new events, queued and delivered notifications, a closed pull request, pruning)
// leave that copy as it was.
TEST_F(HistoryWriteBurstTest, TheCopyAWriteStartsFromStaysAsItWasWhileLaterRunsChangeTheHistory) {
  const PullRequest commented = makePullRequest("acme/web", 1);
  const PullRequest closing = makePullRequest("acme/web", 2);
  const PullRequest quiet = makePullRequest("acme/web", 3);
  run({scan(commented, minutes(0), {event(Event::comment, "A", minutes(-5))}), scan(closing, minutes(0)),
       scan(quiet, minutes(0), {event(Event::approved, "R", minutes(-5))})},
      minutes(0));
  const std::map<QString, History> copy = coordinator->histories();
  const QByteArray before = History::encodeFile(copy);

  answer = [](const ActivityNotification &) { return false; };
  run({scan(commented, minutes(10), {event(Event::comment, "B", minutes(5))}),
       scan(closing, minutes(10), {event(Event::closed, "C", minutes(5))}, "CLOSED"), scan(quiet, minutes(10))},
      minutes(10));
  ASSERT_EQ(history().pending.size(), 2u) << "kept queued";
  answer = [](const ActivityNotification &) { return true; };
  const QDateTime monthLater = minutes(10).addDays(31);
  run({scan(commented, monthLater), scan(quiet, monthLater)}, monthLater);
  EXPECT_EQ(history().records->size(), 2u) << "the closed one is pruned";

  EXPECT_EQ(History::encodeFile(copy), before);
  EXPECT_EQ(copy.at("jane").records->at("acme/web#1")->seen->size(), 1u);
  EXPECT_TRUE(copy.at("jane").pending.empty());
  EXPECT_NE(History::encodeFile(coordinator->histories()), before);
}
