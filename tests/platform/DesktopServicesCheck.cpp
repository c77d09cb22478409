#include "platform/Clipboard.h"
#include "platform/UrlOpener.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "support/FakeCommand.h"
#include "support/Patience.h"

namespace zorvane {
namespace {

// Runs on a real X server: the clipboard is the X selection, and links go to the desktop's opener.
TEST(DesktopServices, ClipboardHoldsOnlyPlainText) {
  QClipboard *clipboard = QGuiApplication::clipboard();
  clipboard->setText(QStringLiteral("<b>rich</b>"));
  DesktopClipboard::shared().setPlainText(QStringLiteral("<b>fix</b> & more"));
  const QMimeData *data = clipboard->mimeData(QClipboard::Clipboard);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->text(), QStringLiteral("<b>fix</b> & more"));
  EXPECT_FALSE(data->hasHtml());
  EXPECT_FALSE(data->hasUrls());
}

TEST(DesktopServices, LinksGoToTheDesktopOpener) {
  // A stand-in for xdg-open that writes down what it was asked to open.
  QTemporaryDir bin;
  ASSERT_TRUE(bin.isValid());
  const QString record = bin.filePath(QStringLiteral("opened.txt"));
  ASSERT_TRUE(
      test::writeFakeCommand(bin.filePath(QStringLiteral("xdg-open")),
                             QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(record).toUtf8()));
  qputenv("PATH", (bin.path() + QLatin1Char(':') + qEnvironmentVariable("PATH")).toLocal8Bit());
  qputenv("XDG_CURRENT_DESKTOP", "X-Generic");

  const QUrl url(QStringLiteral("https://github.com/org/app/pull/42"));
  EXPECT_TRUE(DesktopUrlOpener::shared().open(url));
  QFile opened(record);
  EXPECT_TRUE(QTest::qWaitFor([&] { return opened.exists() && opened.size() > 0; }, test::patience));
  ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
  EXPECT_EQ(opened.readAll().trimmed(), url.toString().toUtf8());
}

} // namespace
} // namespace zorvane
