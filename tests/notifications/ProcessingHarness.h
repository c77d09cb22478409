#pragma once

#include "inbox/PullRequestDeduplicator.h"
#include "notifications/ActivityNotificationCoordinator.h"

#include <QFile>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <sys/stat.h>

#include "NotificationTestData.h"
#include "support/FakeClock.h"
#include "support/RunTask.h"

namespace zorvane::test {

// A coordinator over a history file in a temporary folder, whose deliveries are recorded and
// answered by `answer`; `duringDelivery` runs while a delivery waits.
class ProcessingHarness : public ::testing::Test {
protected:
  using Coordinator = ActivityNotificationCoordinator;

  FakeClock clock;
  QTemporaryDir dir;
  QString path = dir.filePath(QStringLiteral("zorvane-app/notification-history.json"));
  std::vector<ActivityNotification> delivered;
  std::function<bool(const ActivityNotification &)> answer = [](const ActivityNotification &) { return true; };
  std::function<void()> duringDelivery;
  // How the coordinator writes its history file, on its writing thread.
  HistoryWriter::WriteFile writeFile = writeFileAtomically;
  std::unique_ptr<Coordinator> coordinator = make();

  // The rules most tests use: every event kind, on every tracked pull request.
  static Config::Notifications allTracked() {
    Config::Notifications settings;
    for (const Event type : allCases<Event>())
      settings.rules[rawValue(type)] = rule({NotificationScope::tracked});
    settings.scope = Config::Scope{};
    return settings;
  }

  std::unique_ptr<Coordinator> make() {
    return std::make_unique<Coordinator>(
        path, [this](ActivityNotification n) { return deliverTo(this, std::move(n)); }, clock, writeFile);
  }

  static QCoro::Task<bool> deliverTo(ProcessingHarness *self, ActivityNotification notification) {
    self->delivered.push_back(notification);
    if (self->duringDelivery)
      self->duringDelivery();
    co_return self->answer(notification);
  }

  // One processing run, with its history writes finished.
  void run(std::vector<PRActivitySnapshot> snapshots, const QDateTime &now,
           const Config::Notifications &settings = allTracked()) {
    runTask(coordinator->process(std::move(snapshots), QStringLiteral("Jane"), settings, {QStringLiteral("Org/Core")},
                                 {QStringLiteral("Dave")}, now));
    coordinator->flush();
  }

  // Quits (which waits for the last history write) and starts again from the file.
  void restart() {
    coordinator.reset();
    coordinator = make();
  }

  const History &history() const { return coordinator->histories().at(QStringLiteral("jane")); }
  const History::Record &record(const PullRequest &pr) const {
    return *history().records->at(PullRequestDeduplicator::identity(pr));
  }

  QByteArray readFile() const {
    coordinator->flush();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // The file as it is now, held open: every write moves a new file into place, so a write shows
  // as a different file at the path (the held one keeps its number from being reused).
  struct HeldFile {
    std::unique_ptr<QFile> file;
    ino_t inode = 0;
  };
  HeldFile holdFile() const {
    auto file = std::make_unique<QFile>(path);
    EXPECT_TRUE(file->open(QIODevice::ReadOnly));
    return HeldFile{std::move(file), currentInode()};
  }
  bool rewritten(const HeldFile &held) const { return currentInode() != held.inode; }
  ino_t currentInode() const {
    coordinator->flush();
    struct stat info {};
    return ::stat(path.toLocal8Bit().constData(), &info) == 0 ? info.st_ino : 0;
  }
};

// A snapshot scanned at `at` whose head commit is by "carol".
inline PRActivitySnapshot scan(const PullRequest &pr, const QDateTime &at, std::vector<PRActivityEvent> events = {},
                               const QString &state = QStringLiteral("OPEN")) {
  PRActivitySnapshot s = snapshot(pr, std::move(events), at, state);
  s.headActor = QStringLiteral("carol");
  return s;
}

} // namespace zorvane::test
