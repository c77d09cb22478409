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

class StatusItemControllerTest : public ::testing::Test {
protected:
  StatusItemControllerTest()
      : outsideClicks(clock), avatars(QString()), controller(opener, clipboard, clock, &avatars, &outsideClicks) {
    test::applyColorScheme(test::ColorScheme::Light);
    controller.install();
  }
  ~StatusItemControllerTest() override { controller.popover()->hide(); }

  test::FakeUrlOpener opener;
  test::FakeClipboard clipboard;
  test::FakeClock clock;
  test::FakeOutsideClickMonitor outsideClicks;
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
  // The second click of a double click: as a press elsewhere, and as an activation.
  clock.advanceMs(250);
  outsideClicks.pressElsewhere();
  controller.togglePopover();
  EXPECT_TRUE(popover->isVisible());

  // A later click closes it.
  clock.advanceMs(200);
  controller.togglePopover();
  EXPECT_FALSE(popover->isVisible());
}

// The popover is open; a press closes it, and an activation comes. The press went to the panel
// (another application) and is judged at once, unless `judged` is false: then a busy application
// gets to the activation first. Only the activation of the click whose press closed the popover,
// while the button is down or just after its release, leaves it closed; any other toggles it.
TEST_F(StatusItemControllerTest, OnlyTheActivationOfTheClosingClickLeavesThePopoverClosed) {
  enum class Then {
    activateWhileDown,  // a panel that activates on the press, at once or late
    releaseAndActivate, // on the release, at once or when a busy panel gets to it
    // The next press came and is not reported as elsewhere: it went to the icon's own window
    // (XEmbed), or it is not judged yet.
    releaseThenAnotherPressAndActivate,
  };
  struct Case {
    const char *label;
    bool judged;
    Then then;
    qint64 afterMs; // from the press, or from the release
    bool opens;
  };
  const Case cases[] = {
      {"activated on the press", true, Then::activateWhileDown, 0, false},
      {"held 1.2 s, activated on the press by a busy panel", true, Then::activateWhileDown, 1200, false},
      {"held 20 s", true, Then::activateWhileDown, 20000, false},
      {"activated on the release", true, Then::releaseAndActivate, 0, false},
      {"activated by a busy panel 300 ms after the release", true, Then::releaseAndActivate, 300, false},
      {"the application busy: the activation before the press is judged", false, Then::releaseAndActivate, 0,
       false},
      {"activated without a press 1 s after a click elsewhere", true, Then::releaseAndActivate, 1000, true},
      {"activated without a press 20 s after a click elsewhere", true, Then::releaseAndActivate, 20000, true},
      {"a click on the icon's own window 1 s after a click elsewhere", true,
       Then::releaseThenAnotherPressAndActivate, 1000, true},
      {"a click on the icon right after a click elsewhere", true, Then::releaseThenAnotherPressAndActivate, 0, true},
  };
  QWidget *popover = controller.popover();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    outsideClicks.clickElsewhere();
    controller.togglePopover();
    ASSERT_TRUE(popover->isVisible()) << "a click while closed opens it";
    clock.advanceMs(450); // past the guard for the second click of a double click

    const quint64 press = outsideClicks.press();
    if (c.judged) {
      outsideClicks.judgeElsewhere(press);
      EXPECT_FALSE(popover->isVisible()) << "the press closes it";
    }
    if (c.then == Then::activateWhileDown) {
      clock.advanceMs(c.afterMs);
    } else {
      outsideClicks.release();
      clock.advanceMs(c.afterMs);
      if (c.then == Then::releaseThenAnotherPressAndActivate)
        outsideClicks.press();
    }
    controller.togglePopover();
    if (!c.judged) {
      outsideClicks.judgeElsewhere(press);
    }
    EXPECT_EQ(popover->isVisible(), c.opens);

    // A second activation, as from the keyboard, toggles it again.
    clock.advanceMs(450);
    controller.togglePopover();
    EXPECT_EQ(popover->isVisible(), !c.opens);
    popover->hide();
    outsideClicks.release();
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
