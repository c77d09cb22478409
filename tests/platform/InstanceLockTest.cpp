#include "platform/InstanceLock.h"

#include <QCoreApplication>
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
  EXPECT_EQ(second.errorText(),
            QStringLiteral("Zorvane is already running (process %1).").arg(QCoreApplication::applicationPid()));

  first.reset();
  EXPECT_TRUE(second.tryLock());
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
