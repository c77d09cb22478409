#include "app/LaunchAtLogin.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zorvane;

namespace {

QByteArray read(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write(const QString &path, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

class LaunchAtLoginTest : public ::testing::Test {
protected:
  QTemporaryDir dir;
  QString entry = dir.path() + QStringLiteral("/autostart/zorvane.desktop");
  QString app = QStringLiteral("/opt/zorvane/bin/zorvane");

  QString setCapturingOutput(bool enabled, const QString &path) {
    ::testing::internal::CaptureStdout();
    LaunchAtLogin::set(enabled, path, app);
    return QString::fromStdString(::testing::internal::GetCapturedStdout());
  }
};

} // namespace

TEST_F(LaunchAtLoginTest, EnablingWritesTheEntryOnceAndDisablingRemovesIt) {
  EXPECT_EQ(setCapturingOutput(true, entry), "");
  const QByteArray written = read(entry);
  EXPECT_TRUE(written.startsWith("[Desktop Entry]\nType=Application\n"));
  EXPECT_TRUE(written.contains("\nExec=\"/opt/zorvane/bin/zorvane\"\n"));

  // Already registered: the file is left as it is.
  const QDateTime past = QDateTime::currentDateTimeUtc().addDays(-3);
  {
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(past, QFileDevice::FileModificationTime));
  }
  LaunchAtLogin::set(true, entry, app);
  EXPECT_EQ(QFileInfo(entry).lastModified().toSecsSinceEpoch(), past.toSecsSinceEpoch());

  EXPECT_EQ(setCapturingOutput(false, entry), "");
  EXPECT_FALSE(QFile::exists(entry));
  // Off while not registered: nothing to do, nothing printed.
  EXPECT_EQ(setCapturingOutput(false, entry), "");
}

TEST_F(LaunchAtLoginTest, AnEntryForAnotherPathIsReplacedOnEnableAndRemovedOnDisable) {
  write(entry, LaunchAtLogin::desktopEntry(QStringLiteral("/old/place/zorvane")));
  LaunchAtLogin::set(true, entry, app);
  EXPECT_EQ(read(entry), LaunchAtLogin::desktopEntry(app));

  write(entry, LaunchAtLogin::desktopEntry(QStringLiteral("/old/place/zorvane")));
  LaunchAtLogin::set(false, entry, app);
  EXPECT_FALSE(QFile::exists(entry));
}

TEST_F(LaunchAtLoginTest, ExecutablePathIsQuotedAndEscapedForTheExecLine) {
  const QByteArray entryText = LaunchAtLogin::desktopEntry(QStringLiteral("/opt/my apps/zor\"v$a\\ne%1`x"));
  EXPECT_TRUE(entryText.contains("\nExec=\"/opt/my apps/zor\\\\\"v\\\\$a\\\\\\\\ne%%1\\\\`x\"\n"))
      << entryText.constData();
  EXPECT_EQ(entryText.count('\n'), 7);
  // A line break in a path cannot start a line of its own.
  const QByteArray broken = LaunchAtLogin::desktopEntry(QStringLiteral("/tmp/a\nHidden=true"));
  EXPECT_TRUE(broken.contains("\nExec=\"/tmp/a\\nHidden=true\"\n")) << broken.constData();
  EXPECT_EQ(broken.count('\n'), 7);
}

TEST_F(LaunchAtLoginTest, FailuresArePrintedAndGoNoFurther) {
  write(dir.path() + QStringLiteral("/file"), "x");
  const QString impossible = dir.path() + QStringLiteral("/file/autostart/zorvane.desktop");
  EXPECT_TRUE(setCapturingOutput(true, impossible).startsWith("LaunchAtLogin: failed to register: "));

  // A folder where the entry should be cannot be removed as a file.
  QDir().mkpath(entry + QStringLiteral("/inside"));
  EXPECT_TRUE(setCapturingOutput(false, entry).startsWith("LaunchAtLogin: failed to unregister: "));
}
