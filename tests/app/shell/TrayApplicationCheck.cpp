#include "app/shell/TrayApplication.h"

#include <QCloseEvent>
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

#include "support/Patience.h"

namespace zorvane::test {
namespace {

// A window that answers a close by staying as it is.
class StubbornWindow final : public QWidget {
protected:
  void closeEvent(QCloseEvent *event) override { event->ignore(); }
};

// Runs the application's event loop with `request` made on its first turn. Its status, or -1 when the
// loop still ran at the test's patience; `aboutToQuit` counts the shutdown signals it sent.
int runWith(const std::function<void()> &request, int *aboutToQuit) {
  *aboutToQuit = 0;
  const QMetaObject::Connection counting =
      QObject::connect(qApp, &QCoreApplication::aboutToQuit, [aboutToQuit] { ++*aboutToQuit; });
  QTimer::singleShot(0, request);
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
  watchdog.start(test::patience);
  const int status = QApplication::exec();
  QObject::disconnect(counting);
  return status;
}

TEST(TrayApplication, AQuitEndsItWhateverItsWindowsAnswer) {
  // A window that refuses to close and a tool window: Qt's own quit gives up on either.
  StubbornWindow window;
  window.show();
  QWidget tool(nullptr, Qt::Tool | Qt::FramelessWindowHint);
  tool.show();
  const std::vector<std::pair<const char *, std::function<void()>>> requests{
      {"QCoreApplication::quit", [] { QCoreApplication::quit(); }},
      // How the session manager's "die" arrives.
      {"a Quit event",
       [] {
         QEvent quit(QEvent::Quit);
         QCoreApplication::sendEvent(qApp, &quit);
       }},
  };
  for (const auto &[label, request] : requests) {
    SCOPED_TRACE(label);
    int aboutToQuit = 0;
    EXPECT_EQ(runWith(request, &aboutToQuit), 0);
    EXPECT_EQ(aboutToQuit, 1);
  }
}

TEST(TrayApplication, AQuitEndsTheNestedLoopOfAModalDialogToo) {
  StubbornWindow window;
  window.show();
  QDialog sheet(&window);
  bool returned = false;
  int aboutToQuit = 0;
  const int status = runWith(
      [&] {
        QTimer::singleShot(0, [] { QCoreApplication::quit(); });
        sheet.exec();
        returned = true;
      },
      &aboutToQuit);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(returned);
  EXPECT_EQ(aboutToQuit, 1);
}

} // namespace
} // namespace zorvane::test

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests))
    return RUN_ALL_TESTS();
  zorvane::TrayApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
