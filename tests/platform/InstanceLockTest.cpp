#include "platform/InstanceLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
