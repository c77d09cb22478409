#include "menubar/StatusItemController.h"

#include "InboxFixtures.h"
#include "menubar/AvatarCache.h"
#include "menubar/InboxPopoverView.h"
#include "support/FakeClock.h"
#include "support/FakeDesktop.h"
#include "support/Patience.h"
#include "support/Screenshots.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace zorvane {
namespace {

using Style = Config::MenuBarStyle;
using Title = StatusItemController::Title;

const QString thin = QStringLiteral("\u2009");
const QString warn = QStringLiteral("\u26A0");

TEST(StatusItemTitle, FollowsTheMenuBarStyleAndTheErrorState) {
  struct Case {
    const char *label;
    qsizetype count;
    std::optional<QString> error;
    Style style;
    Title title;
  };
  const Case cases[] = {
      {"count", 3, std::nullopt, Style::iconCount, {thin + "3", true}},
      {"zero", 0, std::nullopt, Style::iconCount, {thin + "0", true}},
      {"error with icon", 3, QString("offline"), Style::iconCount, {thin + warn, true}},
      {"error icon only", 3, QString("offline"), Style::iconOnly, {thin + warn, true}},
      {"icon only", 3, std::nullopt, Style::iconOnly, {QString(), true}},
      {"count only", 12, std::nullopt, Style::countOnly, {"12", false}},
      {"error count only", 12, QString("offline"), Style::countOnly, {warn, false}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(StatusItemController::title(c.count, c.error, c.style), c.title);
    const StatusIcon::Appearance a = StatusItemController::appearance(c.count, c.error, c.style);
    EXPECT_EQ(a.showsMark, c.title.showsIcon);
    EXPECT_EQ(a.warning, c.error.has_value());
    EXPECT_EQ(a.count.has_value(), !c.error && !c.title.text.isEmpty());
  }
  EXPECT_EQ(StatusIcon::countText(99), "99");
  EXPECT_EQ(StatusIcon::countText(100), "99+");
}

TEST(StatusItemPopover, GeometryStaysOnTheScreenNearTheIcon) {
  const QRect screen(0, 0, 1280, 800);
  const QSize size(560, 620);
  struct Case {
    const char *label;
    std::optional<QRect> anchor;
    QRect available;
    QRect expected;
  };
  const Case cases[] = {
      {"no icon place: top right", std::nullopt, screen, {1280 - 12 - 560, 12, 560, 620}},
      {"below a top-panel icon, centred", QRect(600, 0, 24, 24), screen, {611 - 280, 28, 560, 620}},
      {"kept inside on the right", QRect(1250, 0, 24, 24), screen, {1280 - 12 - 560, 28, 560, 620}},
      {"above a bottom-panel icon", QRect(100, 776, 24, 24), screen, {12, 776 - 4 - 620, 560, 620}},
      {"a short screen shortens it", QRect(600, 0, 24, 24), QRect(0, 0, 1280, 500), {331, 12, 560, 476}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(StatusItemController::popoverGeometry(size, c.anchor, c.available), c.expected);
  }
}

// Where presses land: in the window of the StatusNotifierItem host, which draws the icon in a
// window of its own, or of another application; on the bare root window; and where the X server
// does not tell the window's process.
using Landing = OutsideClickMonitor::Landing;
constexpr qint64 hostProcess = 4242, otherProcess = 5151;
const Landing inTheHost = Landing::inWindowOf(hostProcess), inAnother = Landing::inWindowOf(otherProcess),
              onTheRoot = Landing::onTheRoot(), unknown = Landing::whereTheProcessIsUnknown();

class StatusItemControllerTest : public ::testing::Test {
protected:
  StatusItemControllerTest()
      : avatars(QString()), controller(opener, clipboard, clock, &avatars, &outsideClicks, &trayHosts) {
    test::applyColorScheme(test::ColorScheme::Light);
    trayHosts.setHosts({true, false, true, {hostProcess}});
    controller.install();
  }
  ~StatusItemControllerTest() override { controller.popover()->hide(); }

  test::FakeUrlOpener opener;
  test::FakeClipboard clipboard;
  test::FakeClock clock;
  test::FakeOutsideClickMonitor outsideClicks;
  test::FakeTrayHostWatcher trayHosts;
  AvatarCache avatars;
  StatusItemController controller;
};

TEST_F(StatusItemControllerTest, FirstLoadSpinsUntilTheFirstUpdate) {
  controller.showLoading();
  EXPECT_TRUE(controller.isShowingSpinner());
  EXPECT_TRUE(controller.currentAppearance().loadingFrame.has_value());
  EXPECT_EQ(controller.popoverView()->page(), InboxPopoverView::Page::loading);
  controller.showLoading(); // a second call changes nothing
  EXPECT_TRUE(controller.isShowingSpinner());

  Config config;
  controller.update(test::richInbox(), std::nullopt, false, config, {});
  EXPECT_FALSE(controller.isShowingSpinner());
  EXPECT_EQ(controller.currentTitle().text, thin + "10");
  EXPECT_EQ(controller.currentAppearance().count, 10);
  EXPECT_TRUE(controller.currentToolTip().contains("10"));
  EXPECT_EQ(controller.popoverView()->page(), InboxPopoverView::Page::sections);

  // A refresh after the first load renders normally, loading passed to the popover.
  controller.update(test::richInbox(), std::nullopt, true, config, {});
  EXPECT_FALSE(controller.isShowingSpinner());
  EXPECT_TRUE(controller.popoverView()->content().isLoading);
}

TEST_F(StatusItemControllerTest, AnErrorFullOfMarkupReadsLiterallyInTheTooltip) {
  Config config;
  controller.update(GitHubInbox(), QString("<b>boom</b> <img src=x>"), false, config, {});
  EXPECT_TRUE(controller.currentAppearance().warning);
  const QString tip = controller.currentToolTip();
  // Escaped, so a tooltip shows the characters, not bold text and an image.
  EXPECT_TRUE(tip.contains("&lt;b&gt;boom&lt;/b&gt;")) << tip.toStdString();
  EXPECT_FALSE(tip.contains("<b>"));
}

TEST_F(StatusItemControllerTest, EscapeClosesThePopoverOnlyWhileItIsShown) {
  // A settings-like window that cancels on Escape.
  QDialog settings;
  auto *field = new QLineEdit(&settings);
  (void)new QVBoxLayout(&settings);
  settings.layout()->addWidget(field);
  settings.show();
  QSignalSpy rejected(&settings, &QDialog::rejected);
  QTest::keyClick(field, Qt::Key_Escape);
  EXPECT_EQ(rejected.count(), 1) << "Escape must reach other windows while the popover is closed";

  // The popover takes the keyboard when it opens (it has no grab to take it with).
  controller.togglePopover();
  ASSERT_TRUE(QTest::qWaitForWindowActive(controller.popover()));
  QWidget *focused = QApplication::focusWidget();
  ASSERT_TRUE(focused && focused->window() == controller.popover());
  QTest::keyClick(focused, Qt::Key_Escape);
  EXPECT_FALSE(controller.popover()->isVisible());
  EXPECT_EQ(rejected.count(), 1);
}

TEST_F(StatusItemControllerTest, ADoubleClickOnTheIconLeavesThePopoverOpen) {
  QWidget *popover = controller.popover();
  controller.togglePopover();
  ASSERT_TRUE(popover->isVisible());
  // The second click of a double click: as a press in the host's window, and as an activation.
  clock.advanceMs(250);
  outsideClicks.pressElsewhere(inTheHost);
  controller.togglePopover();
  EXPECT_TRUE(popover->isVisible());

  // A later click closes it.
  clock.advanceMs(200);
  controller.togglePopover();
  EXPECT_FALSE(popover->isVisible());
}

// Any press outside the popover closes it, however soon after it opened: only the second press of
// a double click on the icon (or, where the process is not known, perhaps on it) leaves it open.
TEST_F(StatusItemControllerTest, APressElsewhereClosesThePopoverUnlessItIsTheSecondOfADoubleClickOnTheIcon) {
  struct Case {
    const char *label;
    Landing landing;
    qint64 afterMs; // from the opening
    bool closes;
  };
  const Case cases[] = {
      {"the second press of a double click on the icon", inTheHost, 250, false},
      {"the second press of a double click where the process is not known", unknown, 250, false},
      {"a press on another application's window right after opening", inAnother, 100, true},
      {"a press on the desktop right after opening", onTheRoot, 100, true},
      {"a press on the icon past the double-click time", inTheHost, 450, true},
      {"a press where the process is not known past the double-click time", unknown, 450, true},
  };
  QWidget *popover = controller.popover();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    controller.togglePopover();
    ASSERT_TRUE(popover->isVisible());
    clock.advanceMs(c.afterMs);
    outsideClicks.pressElsewhere(c.landing);
    EXPECT_EQ(popover->isVisible(), !c.closes);
    popover->hide();
    clock.advanceMs(1000);
    // A click elsewhere: the next activation is no answer to a press above.
    outsideClicks.pressElsewhere(onTheRoot);
  }
}

// The popover is open; a press closes it, its button comes up `releasedAfterMs` later, and an
// activation comes `afterMs` after the press (however late, from a host that was stopped or busy, or
// with the button held). Only the host's answer to a click whose press landed in its window leaves
// the popover closed: an activation with a press between, one after the host gave its answer
// otherwise (its menu, a middle click's request), one long after a press beside the icon that got
// no answer, and any after a press on another application's window (the keyboard, a script) toggle
// it. Where the press's process is not known it may have been on the icon: an activation while
// its button is down or within 0.5 s of the release is taken for the host's answer. The press is
// judged at once, unless `judgedFirst` is false: then a busy application gets to the activation
// first, and it waits for the verdict.
TEST_F(StatusItemControllerTest, OnlyTheHostsAnswerToTheClosingClickLeavesThePopoverClosed) {
  enum class Between { nothing, anotherPress, theMenu, aMiddleClick };
  struct Case {
    const char *label;
    Landing landing; // of the closing press
    bool judgedFirst;
    Between between;
    qint64 afterMs; // from the press
    bool opens;
    qint64 releasedAfterMs = 50; // from the press; past `afterMs`: still down at the activation
  };
  const Case cases[] = {
      {"on the icon, activated at once", inTheHost, true, Between::nothing, 0, false},
      {"on the icon, the host stopped 0.2 s", inTheHost, true, Between::nothing, 200, false},
      {"on the icon, the host stopped 0.6 s", inTheHost, true, Between::nothing, 600, false},
      {"on the icon, the host stopped 1 s", inTheHost, true, Between::nothing, 1000, false},
      {"on the icon, the host stopped 3 s", inTheHost, true, Between::nothing, 3000, false},
      {"on the icon, held 20 s", inTheHost, true, Between::nothing, 20000, false, 25000},
      {"on the icon, the application busy", inTheHost, false, Between::nothing, 0, false},
      {"on the icon, the application and the host busy 1 s", inTheHost, false, Between::nothing, 1000, false},
      {"on the icon, then another press", inTheHost, true, Between::anotherPress, 1000, true},
      {"on the icon, then another press the application has not judged", inTheHost, false, Between::anotherPress, 0,
       true},
      {"on the icon, answered with the menu, then the keyboard", inTheHost, true, Between::theMenu, 1000, true},
      {"on the icon, answered as a middle click, then a script", inTheHost, true, Between::aMiddleClick, 1000, true},
      {"beside the icon, the keyboard after 31 s", inTheHost, true, Between::nothing, 31000, true},
      {"on another window, a script at once", inAnother, true, Between::nothing, 0, true},
      {"on another window, a script 1 s later", inAnother, true, Between::nothing, 1000, true},
      {"on another window, the application busy, a script 1 s later", inAnother, false, Between::nothing, 1000,
       true},
      {"on the desktop, the keyboard at once", onTheRoot, true, Between::nothing, 0, true},
      {"process unknown, activated on the press", unknown, true, Between::nothing, 0, false},
      {"process unknown, activated on the release", unknown, true, Between::nothing, 50, false},
      {"process unknown, activated 0.45 s after the release", unknown, true, Between::nothing, 500, false},
      {"process unknown, held 20 s", unknown, true, Between::nothing, 20000, false, 25000},
      {"process unknown, the application busy through the click", unknown, false, Between::nothing, 1000, false},
      {"process unknown, a script 0.5 s after the release", unknown, true, Between::nothing, 550, true},
      {"process unknown, a script 1 s after the release", unknown, true, Between::nothing, 1050, true},
      {"process unknown, the keyboard while held 31 s", unknown, true, Between::nothing, 31000, true, 40000},
      {"process unknown, then another press", unknown, true, Between::anotherPress, 100, true},
  };
  QWidget *popover = controller.popover();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    controller.togglePopover();
    ASSERT_TRUE(popover->isVisible()) << "an activation while closed opens it";
    clock.advanceMs(450); // past the guard for the second click of a double click

    const quint64 press = outsideClicks.press();
    const bool released = c.releasedAfterMs <= c.afterMs;
    if (c.judgedFirst) {
      outsideClicks.judgeElsewhere(press, c.landing);
      EXPECT_FALSE(popover->isVisible()) << "the press closes it";
      if (released) {
        clock.advanceMs(c.releasedAfterMs);
        outsideClicks.release(press);
        clock.advanceMs(c.afterMs - c.releasedAfterMs);
      } else {
        clock.advanceMs(c.afterMs);
      }
    } else {
      clock.advanceMs(c.afterMs);
    }
    std::optional<quint64> another;
    switch (c.between) {
    case Between::nothing:
      break;
    case Between::anotherPress:
      // A click on the icon's own window (XEmbed), or in the host's window, not judged yet.
      another = outsideClicks.press();
      break;
    case Between::theMenu:
      Q_EMIT controller.trayMenu()->aboutToShow();
      break;
    case Between::aMiddleClick:
      Q_EMIT controller.trayIcon()->activated(QSystemTrayIcon::MiddleClick);
      break;
    }
    controller.togglePopover();
    if (!c.judgedFirst) {
      EXPECT_TRUE(popover->isVisible()) << "the activation waits for the press's verdict";
      outsideClicks.judgeElsewhere(press, c.landing);
      // The busy event loop hears of the release after the verdict.
      if (released)
        outsideClicks.release(press);
    }
    if (another)
      outsideClicks.judgeOwn(*another);
    EXPECT_EQ(popover->isVisible(), c.opens);

    // A second activation, as from the keyboard, toggles it again.
    clock.advanceMs(450);
    controller.togglePopover();
    EXPECT_EQ(popover->isVisible(), !c.opens);
    popover->hide();
    clock.advanceMs(1000);
  }
}

// Without a monitor of clicks elsewhere (Wayland), a click on the icon while the popover is open
// closes it by taking activation away; its activation soon after must not open it again.
TEST_F(StatusItemControllerTest, WithoutAMonitorAnActivationJustAfterClosingLeavesThePopoverClosed) {
  StatusItemController unmonitored(opener, clipboard, clock, &avatars);
  unmonitored.install();
  QWidget *popover = unmonitored.popover();
  unmonitored.togglePopover();
  ASSERT_TRUE(popover->isVisible());
  clock.advanceMs(1000);
  popover->hide(); // as when it loses activation
  clock.advanceMs(200);
  unmonitored.togglePopover();
  EXPECT_FALSE(popover->isVisible());
  clock.advanceMs(200);
  unmonitored.togglePopover();
  EXPECT_TRUE(popover->isVisible());
  popover->hide();
}

TEST_F(StatusItemControllerTest, LosingActivationClosesThePopoverButItsOwnMenuDoesNot) {
  QWidget *popover = controller.popover();
  controller.update(test::richInbox(), std::nullopt, false, Config(), {});
  controller.togglePopover();
  ASSERT_TRUE(QTest::qWaitForWindowActive(popover));

  QMenu *menu = controller.popoverView()->cardMenu(1);
  ASSERT_NE(menu, nullptr);
  menu->popup(popover->geometry().center());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
  EXPECT_TRUE(popover->isVisible()) << "a card's menu keeps the popover open";
  menu->close();

  QWidget other;
  other.setGeometry(10, 500, 100, 40);
  other.show();
  other.activateWindow();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !popover->isVisible(); }, test::patience));
}

TEST_F(StatusItemControllerTest, OpeningAPullRequestClosesThePopoverFirst) {
  // An opener that notes whether the popover was still open when the link left.
  struct Watching : UrlOpener {
    QWidget *popover = nullptr;
    std::vector<bool> popoverOpen;
    std::vector<QUrl> opened;
    bool open(const QUrl &u) override {
      popoverOpen.push_back(popover->isVisible());
      opened.push_back(u);
      return true;
    }
  } watching;
  StatusItemController watched(watching, clipboard, clock, &avatars);
  watching.popover = watched.popover();
  watched.install();
  watched.togglePopover();
  ASSERT_TRUE(watched.popover()->isVisible());
  const QUrl url("https://github.com/acme/app/pull/42");
  watched.openPullRequest(url);
  EXPECT_FALSE(watched.popover()->isVisible());
  ASSERT_EQ(watching.opened.size(), 1u);
  EXPECT_EQ(watching.opened[0], url);
  EXPECT_EQ(watching.popoverOpen, std::vector<bool>{false});

  // Only web links reach the desktop.
  watched.openPullRequest(QUrl("file:///etc/passwd"));
  watched.openPullRequest(QUrl("x-scheme-handler:run"));
  EXPECT_EQ(watching.opened.size(), 1u);
}

TEST_F(StatusItemControllerTest, PopoverAndTrayMenuActionsReachTheCallbacks) {
  int refreshes = 0, settings = 0, quits = 0;
  controller.onRefresh = [&] { ++refreshes; };
  controller.onSettings = [&] { ++settings; };
  controller.onQuit = [&] { ++quits; };
  const QUrl feedback(QStringLiteral("mailto:feedback@example.com?subject=Hi"));
  controller.feedbackLink = [&] { return feedback; };
  QStringList texts;
  for (QAction *action : controller.trayMenu()->actions()) {
    if (action->isSeparator())
      continue;
    texts << action->text();
    if (action->text() != "Open inbox")
      action->trigger();
  }
  EXPECT_EQ(texts, QStringList({"Open inbox", "Refresh", "Settings", "Send feedback", "Quit Zorvane"}));
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(settings, 1);
  EXPECT_EQ(quits, 1);
  ASSERT_EQ(opener.opened.size(), 1u);
  EXPECT_EQ(opener.opened[0], feedback) << "the link it was handed";

  // Unset callbacks do nothing.
  controller.onRefresh = nullptr;
  controller.feedbackLink = nullptr;
  for (QAction *action : controller.trayMenu()->actions())
    if (action->text() == "Refresh" || action->text() == "Send feedback")
      action->trigger();
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(opener.opened.size(), 1u);
}

// The popover's own window, its edge drawn around the content, in both schemes.
TEST_F(StatusItemControllerTest, PopoverWindowScreenshots) {
  controller.update(test::richInbox(), std::nullopt, false, Config(), {});
  controller.togglePopover();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.popover()));
  for (const QString &path : test::saveScreenshots(*controller.popover(), QStringLiteral("popover-window")))
    EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();
}

// The icons as they would sit on a light and on a dark panel, at the sizes trays use.
TEST(StatusIcon, IconScreenshots) {
  const std::vector<std::pair<const char *, StatusIcon::Appearance>> variants = {
      {"mark", {}},
      {"count 3", {true, 3}},
      {"count 42", {true, 42}},
      {"count 120", {true, 120}},
      {"count 0", {true, 0}},
      {"warning", {true, std::nullopt, true}},
      {"count only 7", {false, 7}},
      {"count only 250", {false, 250}},
      {"count only warning", {false, std::nullopt, true}},
      {"loading", {true, std::nullopt, false, 2}},
  };
  const int sizes[] = {16, 22, 24, 32};
  QImage sheet(40 + int(variants.size()) * 44, 2 * (4 * 40) + 20, QImage::Format_ARGB32);
  sheet.fill(Qt::white);
  QPainter p(&sheet);
  const QColor panels[] = {QColor(240, 240, 240), QColor(32, 32, 36)};
  for (int panel = 0; panel < 2; ++panel) {
    const int top = panel * (4 * 40 + 20);
    p.fillRect(QRect(0, top, sheet.width(), 4 * 40 + 10), panels[panel]);
    for (size_t v = 0; v < variants.size(); ++v) {
      for (int s = 0; s < 4; ++s) {
        const QImage icon = StatusIcon::render(variants[v].second, sizes[s]);
        ASSERT_FALSE(icon.isNull());
        p.drawImage(QPoint(40 + int(v) * 44, top + 5 + s * 40), icon);
      }
    }
  }
  p.end();
  EXPECT_FALSE(StatusIcon::mark(16, Qt::black).isNull()) << "the mark resource must load";
  sheet.save(test::screenshotFolder() + "/status-icons.png");
}

} // namespace
} // namespace zorvane
