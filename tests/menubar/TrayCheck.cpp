#include "menubar/StatusItemController.h"

#include "InboxFixtures.h"
#include "menubar/AvatarCache.h"
#include "platform/Clock.h"
#include "platform/OutsideClickMonitor.h"
#include "platform/TrayHostWatcher.h"
#include "support/FakeClock.h"
#include "support/FakeDesktop.h"
#include "support/Patience.h"
#include "support/Screenshots.h"
#include "support/XTestInput.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>

namespace zorvane {
namespace {

bool isOurs(xcb_window_t window) {
  const QWindowList windows = QGuiApplication::allWindows();
  return std::any_of(windows.begin(), windows.end(), [&](QWindow *w) { return w->handle() && w->winId() == window; });
}

// On a real X server with a tray host (trayer at the top right): the icon docks, reports its
// place, and the popover opens under it and closes again: on the next activation, and on a real
// click on the icon.
TEST(Tray, IconDocksAndThePopoverOpensUnderIt) {
  const std::unique_ptr<TrayHostWatcher> trayHosts = TrayHostWatcher::forDesktop();
  ASSERT_TRUE(QTest::qWaitFor([&] { return trayHosts->hosts().xembed; }, test::patience))
      << "trayer owns the tray selection";
  test::FakeUrlOpener opener;
  test::FakeClipboard clipboard;
  AvatarCache avatars{QString()};
  // Real clicks, as the X server times them: the wall clock's time, for the application as for Qt,
  // which takes two clicks within its interval for a double click.
  const std::unique_ptr<OutsideClickMonitor> outsideClicks = OutsideClickMonitor::forDesktop();
  ASSERT_NE(outsideClicks, nullptr);
  StatusItemController controller(opener, clipboard, Clock::system(), &avatars, outsideClicks.get(),
                                  trayHosts.get());
  controller.install();
  ASSERT_NE(controller.trayIcon(), nullptr) << "the tray is there: the icon is made at once";
  Config config;
  controller.update(test::richInbox(), std::nullopt, false, config, {});
  QSystemTrayIcon *tray = controller.trayIcon();
  ASSERT_TRUE(tray->isVisible());
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // trayer docks our only icon in the top-right corner; the click lands there.
  const QPoint click(screen.right() - 12, 12);
  QCursor::setPos(click);
  Q_EMIT tray->activated(QSystemTrayIcon::Trigger);
  QWidget *popover = controller.popover();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(popover, 10000));
  const QRect placed = popover->frameGeometry();
  EXPECT_GE(placed.top(), 24) << "below the panel";
  EXPECT_EQ(placed.right(), screen.right() - 12) << "under the icon, inside the screen's edge";
  EXPECT_TRUE(screen.contains(placed)) << "popover inside the screen";
  QTest::qWait(300);
  QGuiApplication::primaryScreen()->grabWindow(0).save(test::screenshotFolder() + "/tray-session.png");

  // A later click, not the second half of a double click, closes it.
  QTest::qWait(450);
  Q_EMIT tray->activated(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !popover->isVisible(); }, 10000));

  // A real click on the docked icon opens it, and the next one closes it for good. trayer docks
  // the icon in its own time: click once a window of ours is the one the click lands in.
  test::XTestInput input;
  ASSERT_TRUE(QTest::qWaitFor([&] { return isOurs(input.windowAt(click)); }, test::patience))
      << "the icon docks at the click";
  QTest::qWait(450);
  input.click(click);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(popover, 10000));
  QTest::qWait(450);
  input.click(click);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !popover->isVisible(); }, 10000));
  QTest::qWait(1000);
  EXPECT_FALSE(popover->isVisible());

  // The warning state replaces the count.
  controller.update(test::richInbox(), QString("offline"), false, config, {});
  EXPECT_TRUE(controller.currentAppearance().warning);
  QTest::qWait(200);
  const QPixmap panel = QGuiApplication::primaryScreen()->grabWindow(0, screen.right() - 63, 0, 64, 24);
  panel.scaled(panel.size() * 4).save(test::screenshotFolder() + "/tray-warning.png");
}

// Qt chooses the kind of tray when the first tray icon is made: no icon is made before a tray host
// is there, and the one made then shows what the item showed meanwhile and docks.
// A StatusNotifierItem stays with its watcher while a host restarts, leaves with the watcher and
// comes back to the next one.
TEST(Tray, TheIconWaitsForATrayHost) {
  test::FakeUrlOpener opener;
  test::FakeClipboard clipboard;
  test::FakeClock clock;
  AvatarCache avatars{QString()};
  for (const bool statusNotifierItem : {false, true}) {
    SCOPED_TRACE(statusNotifierItem ? "StatusNotifierItem" : "XEmbed");
    test::FakeTrayHostWatcher trayHosts;
    StatusItemController controller(opener, clipboard, clock, &avatars, nullptr, &trayHosts);
    controller.install();
    controller.update(test::richInbox(), std::nullopt, false, Config(), {});
    EXPECT_EQ(controller.trayIcon(), nullptr);

    TrayHostWatcher::Hosts hosts;
    (statusNotifierItem ? hosts.statusNotifierItem : hosts.xembed) = true;
    hosts.statusNotifierWatcher = statusNotifierItem;
    trayHosts.setHosts(hosts);
    QSystemTrayIcon *tray = controller.trayIcon();
    ASSERT_NE(tray, nullptr);
    EXPECT_TRUE(tray->isVisible());
    EXPECT_EQ(tray->toolTip(), controller.currentToolTip());
    EXPECT_TRUE(tray->toolTip().contains("10"));
    EXPECT_EQ(tray->icon().pixmap(22).toImage(),
              StatusIcon::icon(controller.currentAppearance()).pixmap(22).toImage());
    EXPECT_EQ(tray->contextMenu(), controller.trayMenu());
    if (!statusNotifierItem) {
      test::XTestInput input;
      const QPoint icon(QGuiApplication::primaryScreen()->geometry().right() - 12, 12);
      EXPECT_TRUE(QTest::qWaitFor([&] { return isOurs(input.windowAt(icon)); }, test::patience)) << "it docks";
    }

    TrayHostWatcher::Hosts hostGone = hosts;
    hostGone.statusNotifierItem = hostGone.xembed = false;
    trayHosts.setHosts(hostGone);
    EXPECT_TRUE(tray->isVisible()) << "the watcher keeps the item for the next host";
    trayHosts.setHosts({});
    EXPECT_EQ(tray->isVisible(), !statusNotifierItem) << "Qt docks an XEmbed icon again itself";
    trayHosts.setHosts(hosts);
    EXPECT_EQ(controller.trayIcon(), tray) << "one icon, whatever the hosts do later";
    EXPECT_TRUE(tray->isVisible());
  }
}

} // namespace
} // namespace zorvane
