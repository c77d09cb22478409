/*
 * Drives a real settings window through its controller, with clicks, key presses and wheel events,
 * and checks what reaches the view model and the callbacks. A test calls `show` first, because the
 * window, view and model do not exist before that. A later `show` keeps the window but replaces
 * the model, so model and tab pointers are fetched again afterwards. Edits go to the model, which
 * hands them on as a whole `Config` after a delay, on an explicit flush, on the next `show` or
 * when the application quits. The last test renders tabs to image files and checks little by
 * itself.
 */
#include "settings/GeneralTab.h"
#include "settings/NotificationsTab.h"
#include "settings/SegmentedPicker.h"
#include "settings/SettingsToggle.h"
#include "settings/SettingsView.h"
#include "settings/SettingsViewModel.h"
#include "settings/SettingsWindowController.h"
#include "settings/Stepper.h"
#include "support/Patience.h"
#include "support/Screenshots.h"

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

using namespace zorvane;
using Tab = SettingsView::Tab;

namespace {

// A QCoro task starts running as soon as it is called, and this one never suspends. It is
// therefore finished when the click handler receives it, which lets a test read the resulting
// message straight after the click.
QCoro::Task<bool> delivered() {
  co_return true;
}

} // namespace

TEST(SettingsWindowController, FirstShowCreatesTheWindowOnGeneral) {
  SettingsWindowController controller;
  EXPECT_EQ(controller.window(), nullptr);
  EXPECT_EQ(controller.viewModel(), nullptr);
  Config config;
  config.refreshMinutes = 30;
  controller.show(config, true);
  SettingsWindow *window = controller.window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), "Zorvane Settings");
  EXPECT_EQ(window->size(), QSize(1020, 640));
  EXPECT_EQ(window->minimumSize(), QSize(960, 560));
  ASSERT_NE(controller.viewModel(), nullptr);
  EXPECT_EQ(controller.viewModel()->refreshMinutes(), 30);
  EXPECT_EQ(controller.view()->selectedTab(), Tab::general);
  SegmentedPicker *picker = controller.view()->picker();
  EXPECT_EQ(picker->accessibleName(), "Settings section");
  EXPECT_LE(picker->width(), 460);
  QStringList segments;
  // The index order matters as well as the texts: another test clicks segment 1 and expects the
  // Notifications tab.
  for (int i = 0; i < picker->count(); ++i)
    segments << picker->segmentText(i);
  EXPECT_EQ(segments, (QStringList{"General", "Notifications", "Inbox", "About"}));
}

TEST(SettingsWindowController, TabsAreBuiltOnSelectionAndLoseNothing) {
  SettingsWindowController controller;
  controller.show(Config::defaults(), true);
  SettingsView *view = controller.view();
  EXPECT_NE(qobject_cast<GeneralTab *>(view->tabWidget()), nullptr);
  // Clicks inside the drawn segment rather than calling `selectTab`, so the picker's own hit
  // testing and its link to the view are covered too.
  QTest::mouseClick(view->picker(), Qt::LeftButton, {}, view->picker()->segmentRect(1).center());
  EXPECT_EQ(view->selectedTab(), Tab::notifications);
  auto *notifications = qobject_cast<NotificationsTab *>(view->tabWidget());
  ASSERT_NE(notifications, nullptr);
  notifications->soundToggle()->click();
  // Left moves one segment back, from Notifications (1) to General (0).
  QTest::keyClick(view->picker(), Qt::Key_Left);
  EXPECT_EQ(view->selectedTab(), Tab::general);
  view->selectTab(Tab::notifications);
  // The tab is looked up again because the earlier pointer may belong to a widget that is gone.
  // The sound setting must therefore survive outside the tab: it started on, the click turned it
  // off, and it has to be off here.
  notifications = qobject_cast<NotificationsTab *>(view->tabWidget());
  ASSERT_NE(notifications, nullptr);
  EXPECT_FALSE(notifications->soundToggle()->isChecked());

  view->selectTab(Tab::inbox);
  EXPECT_NE(view->tabWidget(), nullptr);
}

TEST(SettingsWindowController, ShowAgainReplacesTheModelAndReturnsToGeneral) {
  SettingsWindowController controller;
  controller.show(Config::defaults(), true);
  controller.window()->move(40, 30);
  // Reads the position back instead of assuming (40, 30), since the window system may place the
  // window elsewhere.
  const QPoint placed = controller.window()->pos();
  // A `QPointer` turns null when its object is destroyed, which is how the end of this test can
  // tell that the old model is gone. A raw pointer would show nothing.
  QPointer<SettingsViewModel> first = controller.viewModel();
  controller.view()->selectTab(Tab::notifications);

  Config second;
  second.refreshMinutes = 45;
  controller.show(second, true);
  EXPECT_NE(controller.viewModel(), first.data());
  EXPECT_EQ(controller.viewModel()->refreshMinutes(), 45);
  EXPECT_EQ(controller.view()->selectedTab(), Tab::general);
  EXPECT_EQ(controller.window()->pos(), placed) << "not centred again";
  QApplication::processEvents();
  // `processEvents` leaves deferred deletions alone when no event loop is running, so objects
  // released with `deleteLater` would still exist. Sending the `DeferredDelete` events by hand,
  // with null meaning every receiver, frees them now.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull()) << "the previous model is released";
}

TEST(SettingsWindowController, ClosingHidesAndKeepsEverything) {
  SettingsWindowController controller;
  int closes = 0;
  controller.onClose = [&] { ++closes; };
  controller.show(Config::defaults(), true);
  SettingsWindow *window = controller.window();
  SettingsViewModel *model = controller.viewModel();
  // `close` returns false when the widget refuses the close event. The window has to refuse it and
  // hide itself, and still report the close through `onClose`.
  EXPECT_TRUE(window->close() == false);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(controller.window(), window);
  // Compared before the next `show`, because that call replaces the model.
  EXPECT_EQ(controller.viewModel(), model);
  controller.show(Config::defaults(), false);
  EXPECT_EQ(controller.window(), window);
  EXPECT_TRUE(window->isVisible());
}

TEST(SettingsWindowController, ShrunkWindowGrowsBackOnShow) {
  SettingsWindowController controller;
  controller.show(Config::defaults(), true);
  controller.window()->resize(960, 560);
  EXPECT_EQ(controller.window()->size(), QSize(960, 560));
  // 700x400 is below the minimum of 960x560 in both directions, so each side is raised to its
  // minimum.
  controller.window()->resize(700, 400);
  EXPECT_EQ(controller.window()->size(), QSize(960, 560)) << "the minimum holds";
  // Showing a window that is already visible also restores its size: 960x560 becomes 1020x640
  // again.
  controller.show(Config::defaults(), true);
  EXPECT_EQ(controller.window()->size(), QSize(1020, 640));
}

TEST(SettingsWindowController, SavesGoToTheInstalledCallback) {
  SettingsWindowController controller;
  controller.show(Config::defaults(), true);
  // A save with no callback installed is dropped.
  controller.viewModel()->refreshMinutes.set(12);
  // Forces the save of 12 now, while there is no callback. Otherwise it could still be waiting
  // when the callback is installed below.
  controller.viewModel()->flushPendingSave();
  std::vector<Config> saves;
  // Installed after `show`, so the callback has to be looked up when a save happens and not copied
  // when the model is made.
  controller.onSave = [&](const Config &c) { saves.push_back(c); };
  controller.viewModel()->refreshMinutes.set(13);
  // Waits for the delayed save instead of flushing, so the timer path is covered as well.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !saves.empty(); }, test::patience));
  EXPECT_EQ(saves.back().refreshMinutes, 13);
}

TEST(SettingsWindowController, AnEditWaitingForItsSaveIsSavedWhenTheWindowIsShownAgain) {
  SettingsWindowController controller;
  std::vector<Config> saves;
  controller.onSave = [&](const Config &c) { saves.push_back(c); };
  controller.show(Config::defaults(), true);
  controller.viewModel()->refreshMinutes.set(21);
  // Shown again at once, within the delay: the edit is saved before the model is replaced.
  controller.show(Config::defaults(), true);
  // Checked without running the event loop, so the save must have happened inside `show` itself.
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0].refreshMinutes, 21);
  // Gives a timer left over from the replaced model time to fire. A second save of the same edit
  // would raise the count to 2.
  QTest::qWait(700);
  EXPECT_EQ(saves.size(), 1u);
}

TEST(SettingsWindowController, AnEditSavedAsTheWindowIsShownAgainStaysInTheNewModel) {
  SettingsWindowController controller;
  std::vector<Config> saves;
  controller.onSave = [&](const Config &c) { saves.push_back(c); };
  Config loaded = Config::defaults();
  loaded.refreshMinutes = 15;
  controller.show(loaded, true);
  controller.viewModel()->refreshMinutes.set(21);
  // The caller read its configuration before the waiting edit was saved; the popover hid a pull
  // request meanwhile.
  Config read = loaded;
  read.hiddenPullRequests = {{"PR_1", "Fix it", "acme/api", 7, "https://github.com/acme/api/pull/7", "octocat"}};
  // The configuration passed in still says 15 minutes while the waiting edit says 21. The new
  // model must combine the two: 21 from the edit, and the hidden pull request from the
  // configuration just read.
  controller.show(read, true);
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(controller.viewModel()->refreshMinutes(), 21);
  EXPECT_EQ(controller.viewModel()->hiddenPullRequests().size(), 1u);

  // A later edit does not take the saved one back.
  controller.viewModel()->launchAtLogin.set(true);
  controller.viewModel()->flushPendingSave();
  ASSERT_EQ(saves.size(), 2u);
  EXPECT_EQ(saves[1].refreshMinutes, 21);
  EXPECT_TRUE(saves[1].launchAtLogin);
}

TEST(SettingsWindowController, AnEditWaitingForItsSaveIsSavedWhenTheApplicationQuits) {
  SettingsWindowController controller;
  std::vector<Config> saves;
  controller.onSave = [&](const Config &c) { saves.push_back(c); };
  controller.show(Config::defaults(), true);
  controller.viewModel()->launchAtLogin.set(true);
  // `aboutToQuit` is a private signal and cannot be emitted from here, so it is invoked by name.
  // The direct connection runs the connected slots before the call returns, and the application
  // keeps running for the tests that follow.
  ASSERT_TRUE(QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection));
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_TRUE(saves[0].launchAtLogin);
}

TEST(SettingsWindowController, TheWheelOverAPickerScrollsTheFormAndChangesNoSetting) {
  SettingsWindowController controller;
  controller.show(Config::defaults(), true);
  SettingsView *view = controller.view();
  int edits = 0;
  // Counts edits because comparing the index is not enough. From entry 0, a notch down and a notch
  // up would go to 1 and back to 0, leaving the index equal although the setting changed twice.
  QObject::connect(controller.viewModel(), &SettingsViewModel::changed, [&] { ++edits; });
  const auto turnWheel = [](QWidget *target, int delta) {
    // Angle deltas are in eighths of a degree, so 120 is one 15 degree notch of an ordinary wheel.
    // A negative value turns towards the user, which scrolls down.
    QWheelEvent wheel(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // As from the window system: only such events go on to the parents.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    // Calls `notify` directly because `sendEvent` would clear the spontaneous flag just set.
    qApp->notify(target, &wheel);
  };
  for (Tab tab : {Tab::general, Tab::notifications, Tab::inbox, Tab::about}) {
    view->selectTab(tab);
    QApplication::processEvents();
    for (QComboBox *picker : view->tabWidget()->findChildren<QComboBox *>()) {
      SCOPED_TRACE(picker->currentText().toStdString());
      const int shown = picker->currentIndex();
      // Both directions are needed: a picker on its first entry cannot move up and one on its last
      // cannot move down, so a single turn could miss a change.
      turnWheel(picker, -120);
      turnWheel(picker, 120);
      EXPECT_EQ(picker->currentIndex(), shown);
    }
  }
  EXPECT_EQ(edits, 0);

  view->selectTab(Tab::notifications);
  QApplication::processEvents();
  auto *form = view->tabWidget()->findChild<QScrollArea *>();
  ASSERT_NE(form, nullptr);
  // Starts at the top so that one notch down has room to move the form and any value above 0
  // proves it did.
  form->verticalScrollBar()->setValue(0);
  auto *reviewState = qobject_cast<NotificationsTab *>(view->tabWidget())->reviewStatePicker();
  turnWheel(reviewState, -120);
  EXPECT_GT(form->verticalScrollBar()->value(), 0) << "the form scrolls instead";
}

TEST(SettingsWindowController, WithoutATestCallbackTheTestReportsFailure) {
  SettingsWindowController controller;
  controller.show(Config::defaults(), true);
  controller.view()->selectTab(Tab::notifications);
  auto *tab = qobject_cast<NotificationsTab *>(controller.view()->tabWidget());
  ASSERT_NE(tab, nullptr);
  // With no callback installed the click must still give an answer, and at once: the message is
  // read without running the event loop.
  QTest::mouseClick(tab->testButton(), Qt::LeftButton);
  EXPECT_EQ(tab->testNotificationMessage(),
            "Could not send a notification. Check that a notification service is running.");
  // One installed later is used.
  controller.onTestNotification = [](Config::Notifications) { return delivered(); };
  QTest::mouseClick(tab->testButton(), Qt::LeftButton);
  EXPECT_EQ(tab->testNotificationMessage(), "Test notification sent.");
}

namespace {

// The window as a user sees it, and the whole of its form from top to bottom.
void saveWindowScreenshots(SettingsWindowController &controller, const QString &name) {
  // The controller must have been shown before, or there is no window to dereference.
  SettingsWindow &window = *controller.window();
  window.resize(SettingsWindowController::contentSize);
  QApplication::processEvents();
  test::saveScreenshots(window, name);
  if (auto *area = controller.view()->tabWidget()->findChild<QScrollArea *>()) {
    // Window height minus viewport height is what surrounds the form; adding the form's preferred
    // height makes it fit without scrolling. With a 640 window, a 500 viewport and a 900 form,
    // that is 640 - 500 + 900 = 1040.
    window.resize(1020, window.height() - area->viewport()->height() + area->widget()->sizeHint().height());
    QApplication::processEvents();
    test::saveScreenshots(window, name + QStringLiteral("-full"));
    // Back to the normal size, so that a tall form does not affect what is done with the window
    // next.
    window.resize(SettingsWindowController::contentSize);
  }
}

} // namespace

TEST(SettingsWindowScreens, EachTab) {
  Config config;
  // Rules, scope and filters are filled in so that the lists and pickers have content to draw.
  config.refreshMinutes = 15;
  config.launchAtLogin = true;
  config.notifications.rules = {
      {"merged", {true, {Config::NotificationScope::own, Config::NotificationScope::reviewed}}},
      {"comment", {true, {Config::NotificationScope::following}}}};
  config.notifications.scope =
      Config::Scope{Config::Scope::Mode::orgs, {"acme", "initech"}, {}, true, {"acme/legacy-monolith"}};
  config.notifications.filters.extraBotLogins = {"deploy-bot", "release-automation"};
  config.notifications.filters.includeLabels = {"team-platform"};
  config.notifications.filters.staleDays = 14;
  SettingsWindowController controller;
  controller.onTestNotification = [](Config::Notifications) { return delivered(); };
  controller.show(config, true);
  saveWindowScreenshots(controller, QStringLiteral("settings-general"));

  controller.view()->selectTab(Tab::notifications);
  auto *notifications = qobject_cast<NotificationsTab *>(controller.view()->tabWidget());
  ASSERT_NE(notifications, nullptr);
  // Puts the result message of a test notification into the picture.
  QTest::mouseClick(notifications->testButton(), Qt::LeftButton);
  saveWindowScreenshots(controller, QStringLiteral("settings-notifications"));

  controller.view()->selectTab(Tab::inbox);
  saveWindowScreenshots(controller, QStringLiteral("settings-inbox"));
}
