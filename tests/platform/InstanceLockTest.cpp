#include "platform/InstanceLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/AppFolder.h"

using namespace zorvane;

TEST(InstanceLock, SecondHolderIsRefusedUntilTheFirstIsGone) {
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/app/zorvane.lock");
  auto first = std::make_unique<InstanceLock>(path);
  ASSERT_TRUE(first->tryLock());
  EXPECT_TRUE(first->tryLock());

  InstanceLock second(path);
  EXPECT_FALSE(second.tryLock());
  EXPECT_TRUE(second.isHeldByAnotherCopy());
  EXPECT_EQ(second.errorText(),
            QStringLiteral("Zorvane is already running (process %1).").arg(QCoreApplication::applicationPid()));

  first.reset();
  EXPECT_TRUE(second.tryLock());
  EXPECT_FALSE(second.isHeldByAnotherCopy());
}

TEST(InstanceLock, LockOfADeadProcessIsTakenOver) {
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/zorvane.lock");
  // Left behind by a process id beyond any the system hands out.
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray("2147483646\n") + QCoreApplication::applicationName().toUtf8() + "\n" +
             QSysInfo::machineHostName().toUtf8() + "\n");
  file.close();

  InstanceLock lock(path);
  EXPECT_TRUE(lock.tryLock()) << lock.errorText().toStdString();
}

// The lock is taken at start-up, before anything is written into the application folder: an
// older, open folder is closed to other users then.
TEST(InstanceLock, TheFolderOfTheLockIsTheUsersAlone) {
  QTemporaryDir dir;
  const QString open = dir.path() + QStringLiteral("/open");
  ASSERT_TRUE(QDir().mkpath(open));
  ASSERT_TRUE(QFile::setPermissions(open, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                              QFile::ExeOther));
  for (const QString &folder : {open, dir.path() + QStringLiteral("/new/app")}) {
    SCOPED_TRACE(folder.toStdString());
    InstanceLock lock(folder + QStringLiteral("/zorvane.lock"));
    ASSERT_TRUE(lock.tryLock());
    EXPECT_EQ(QFile::permissions(folder) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
}

// A write killed before its end leaves its temporary beside the file; the next start, holding the
// lock, removes it and nothing else.
TEST(InstanceLock, TakingTheFolderRemovesWhatKilledWritesLeft) {
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/history.json");
  ASSERT_EQ(writeFileAtomically(path, "old"), QString());
  // The user's own files stay, whatever their names.
  for (const char *name : {"history.json.backup", "history.json.tmp-notes", "notes.txt"}) {
    QFile file(dir.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);

  const QByteArray bytes(16 * 1024 * 1024, 'x');
  QStringList left;
  for (int attempt = 0; attempt < 20 && left.isEmpty(); ++attempt) {
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      for (;;)
        (void)writeFileAtomically(path, bytes);
    }
    // Killed as soon as a write is under way.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (QDir(dir.path()).entryList(QDir::Files | QDir::Hidden) == before &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::kill(writer, SIGKILL);
    ASSERT_EQ(::waitpid(writer, nullptr, 0), writer);
    left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : before)
      left.removeOne(name);
  }
  ASSERT_FALSE(left.isEmpty()) << "no write was killed midway";

  InstanceLock lock(dir.path() + QStringLiteral("/zorvane.lock"));
  ASSERT_TRUE(lock.tryLock());
  QStringList expected = before;
  expected.append(QStringLiteral("zorvane.lock"));
  expected.sort();
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray kept = file.readAll();
  EXPECT_TRUE(kept == "old" || kept == bytes) << "the file is the old one or a whole new one";
}
