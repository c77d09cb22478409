#include "platform/AppFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/FileSizeLimit.h"

using namespace zorvane;

TEST(AppFolder, FollowsXdgConfigHome) {
  const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", "/tmp/xdg-here");
  EXPECT_EQ(applicationSupportFolder(), QStringLiteral("/tmp/xdg-here/zorvane-app"));
  qputenv("XDG_CONFIG_HOME", "relative/ignored");
  EXPECT_EQ(applicationSupportFolder(), QDir::homePath() + QStringLiteral("/.config/zorvane-app"));
  qunsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(applicationSupportFolder(), QDir::homePath() + QStringLiteral("/.config/zorvane-app"));
  if (!saved.isNull())
    qputenv("XDG_CONFIG_HOME", saved);
}

TEST(AppFolder, AtomicWriteCreatesFoldersAndReplaces) {
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/a/b/file.json");
  EXPECT_EQ(writeFileAtomically(path, "one"), QString());
  EXPECT_EQ(writeFileAtomically(path, "two"), QString());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("two"));
}

TEST(AppFolder, FailedWriteKeepsTheOldFile) {
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/file.json");
  ASSERT_EQ(writeFileAtomically(path, "old"), QString());
  // A file-size limit makes the write fail even for root, who ignores permissions.
  {
    test::FileSizeLimit limit(4);
    EXPECT_FALSE(writeFileAtomically(path, QByteArray(4096, 'x')).isEmpty());
  }
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("old"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("file.json")});
}
