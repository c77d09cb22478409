#include "platform/OutsideClickMonitor.h"

#include "platform/Clock.h"

#include "support/ClickStream.h"
#include "support/OtherApplication.h"
#include "support/Patience.h"
#include "support/QtPrinters.h"
#include "support/XTestInput.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace zorvane::test {
namespace {

#ifdef ZORVANE_QT_CORE_POINTER_EVENTS
// Qt without the input extension reads the X server's core pointer events, which a grab holds
// back. Set before the test main builds the application.
[[maybe_unused]] const bool coreEvents = qputenv("QT_XCB_NO_XI2", "1");
#define MONITOR_CHECK OutsideClickMonitorOnCoreEvents
#elif defined(ZORVANE_SERVER_WITHOUT_X_RESOURCE)
// An X server that does not tell whose a window is.
#define MONITOR_CHECK OutsideClickMonitorWithoutXResource
#else
#define MONITOR_CHECK OutsideClickMonitor
#endif

using Landing = OutsideClickMonitor::Landing;

// A place on the screen with no window: a click there is a click elsewhere.
const QPoint desktop(1100, 700);

// Another client of the X server, as another application or the window manager is.
class OtherClient {
public:
  OtherClient() : m_connection(xcb_connect(nullptr, nullptr)) {
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
  }
  ~OtherClient() { xcb_disconnect(m_connection); }

  // A window of its own over `area`, shown without a window manager's say.
  xcb_window_t showWindow(const QRect &area) {
    const xcb_window_t window = xcb_generate_id(m_connection);
    const uint32_t overrideRedirect = 1;
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, int16_t(area.x()), int16_t(area.y()),
                      uint16_t(area.width()), uint16_t(area.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    xcb_map_window(m_connection, window);
    sync();
    return window;
  }
  void destroyWindow(xcb_window_t window) {
    xcb_destroy_window(m_connection, window);
    sync();
  }
  // Holds the pointer: the whole screen's presses, or (synchronously, as a window manager that
  // raises or focuses on a click does) the presses on `window` until allowEvents().
  bool grabPointer() {
    xcb_grab_pointer_reply_t *grab = xcb_grab_pointer_reply(
        m_connection,
        xcb_grab_pointer(m_connection, false, m_root, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC,
                         XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
        nullptr);
    const bool grabbed = grab && grab->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(grab);
    return grabbed;
  }
  bool grabPressesOn(xcb_window_t window) {
    struct {
      uint32_t mask = XCB_INPUT_XI_EVENT_MASK_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_BUTTON_RELEASE;
      uint32_t modifiers = XCB_INPUT_MODIFIER_MASK_ANY;
    } request;
    xcb_input_xi_passive_grab_device_reply_t *reply = xcb_input_xi_passive_grab_device_reply(
        m_connection,
        xcb_input_xi_passive_grab_device(m_connection, XCB_CURRENT_TIME, window, XCB_NONE, XCB_BUTTON_INDEX_1,
                                         XCB_INPUT_DEVICE_ALL_MASTER, 1, 1, XCB_INPUT_GRAB_TYPE_BUTTON,
                                         XCB_INPUT_GRAB_MODE_22_SYNC, XCB_INPUT_GRAB_MODE_22_ASYNC, false,
                                         &request.mask, &request.modifiers),
        nullptr);
    const bool grabbed = reply && reply->num_modifiers == 0; // none failed
    std::free(reply);
    return grabbed;
  }
  // Hands the held press on to the window under the pointer.
  void replayPointer() {
    xcb_input_xi_get_client_pointer_reply_t *pointer = xcb_input_xi_get_client_pointer_reply(
        m_connection, xcb_input_xi_get_client_pointer(m_connection, XCB_NONE), nullptr);
    xcb_input_xi_allow_events(m_connection, XCB_CURRENT_TIME, pointer ? pointer->deviceid : 2,
                              XCB_INPUT_EVENT_MODE_REPLAY_DEVICE, 0, XCB_NONE);
    std::free(pointer);
    sync();
  }

private:
  void sync() { std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

  xcb_connection_t *m_connection;
  xcb_window_t m_root = XCB_NONE;
};

// A window of this application that counts the presses it gets.
class OwnWindow : public QWidget {
public:
  OwnWindow() : QWidget(nullptr, Qt::FramelessWindowHint) { setGeometry(200, 150, 300, 200); }
  int presses = 0;

protected:
  void mousePressEvent(QMouseEvent *) override { ++presses; }
};

// The monitor, a shown window of this application, and the presses reported elsewhere.
struct MonitorAndOwnWindow {
  void start() {
    monitor = OutsideClickMonitor::forDesktop();
    ASSERT_NE(monitor, nullptr) << "the X server offers raw button presses";
    own.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&own));
    presses = std::make_unique<QSignalSpy>(monitor.get(), &OutsideClickMonitor::mouseDownElsewhere);
  }

  std::unique_ptr<OutsideClickMonitor> monitor;
  OwnWindow own;
  std::unique_ptr<QSignalSpy> presses;
};

// On a real X server: presses of every button elsewhere are reported, the wheel's steps are not, and
// another client's pointer grab hides nothing.
TEST(MONITOR_CHECK, SeesPressesElsewhereOfEveryButtonButTheWheelWhoeverHoldsThePointer) {
  const std::unique_ptr<OutsideClickMonitor> monitor = OutsideClickMonitor::forDesktop();
  ASSERT_NE(monitor, nullptr) << "the X server offers raw button presses";
  QSignalSpy presses(monitor.get(), &OutsideClickMonitor::mouseDownElsewhere);
  XTestInput input;

  // Left, middle, right, the wheel's four steps, and a side button.
  const uint8_t buttons[] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (const uint8_t button : buttons)
    input.click(QPoint(100, 120), button);
  input.click(desktop);
  // Presses are judged in order: once the last one is reported, every one before it has been.
  ASSERT_TRUE(QTest::qWaitFor([&] { return presses.count() >= 5; }, test::patience))
      << presses.count() << " presses reported";
  QTest::qWait(100);
  EXPECT_EQ(presses.count(), 5) << "the wheel's steps count for nothing";
  EXPECT_EQ(presses.constLast().at(0).toULongLong(), 5u) << "nor are they numbered";

  OtherClient other;
  ASSERT_TRUE(other.grabPointer()) << "another client holds the pointer, as a menu of another application does";
  input.click(desktop);
  EXPECT_TRUE(QTest::qWaitFor([&] { return presses.count() == 6; }, test::patience)) << "a grab hides no press";
}

// A press is judged by where it went, not by what lies under the pointer by the time the
// application reads it, and a press made before the application forgets the presses so far is not
// reported at all. Each case ends with a click on the desktop: presses are judged in order,
// so once that one is reported, the case's own press has been judged.
TEST(MONITOR_CHECK, JudgesAPressByTheWindowItReached) {
  MonitorAndOwnWindow watched;
  ASSERT_NO_FATAL_FAILURE(watched.start());
  const std::unique_ptr<OutsideClickMonitor> &monitor = watched.monitor;
  OwnWindow &own = watched.own;
  QSignalSpy &presses = *watched.presses;
  const QPoint inside = own.geometry().center();
  XTestInput input;
  const auto judgedUpTo = [&](int expected) {
    // A press is known by its server time, in milliseconds: a hand never presses twice in one.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    input.click(desktop);
    EXPECT_TRUE(QTest::qWaitFor([&] { return presses.count() >= expected; }, test::patience));
    QTest::qWait(100);
    return presses.count();
  };

  {
    SCOPED_TRACE("a press on the application's own window");
    ASSERT_TRUE(QTest::qWaitFor([&] { return input.windowAt(inside) == own.winId(); }, test::patience));
    input.click(inside);
    EXPECT_EQ(judgedUpTo(1), 1) << "only the click on the desktop is elsewhere";
    EXPECT_EQ(own.presses, 1);
  }
  {
    SCOPED_TRACE("a press on another application's window over ours, gone before the application looks");
    OtherClient other;
    const xcb_window_t bubble = other.showWindow(own.geometry().adjusted(20, 20, -20, -20));
    ASSERT_EQ(input.windowAt(inside), bubble);
    // Nothing here runs this process's event loop: the application is as busy as can be.
    input.click(inside);
    other.destroyWindow(bubble);
    ASSERT_EQ(input.windowAt(inside), own.winId());
    EXPECT_EQ(judgedUpTo(3), 3) << "that press and the click on the desktop are elsewhere";
    EXPECT_EQ(own.presses, 1);
  }
  {
    SCOPED_TRACE("a press on our window that a window manager holds a while, then hands on");
    OtherClient windowManager;
    ASSERT_TRUE(windowManager.grabPressesOn(xcb_window_t(own.winId())));
    input.press(inside);
    // Time for the application to read the raw press and look for it on its own connection.
    QTest::qWait(300);
    windowManager.replayPointer();
    input.release();
    EXPECT_EQ(judgedUpTo(4), 4) << "only the click on the desktop is elsewhere";
    EXPECT_EQ(own.presses, 2) << "the press reached our window";
  }
  {
    SCOPED_TRACE("a press elsewhere before the application forgets the presses so far, as it opens a popover");
    input.click(desktop - QPoint(200, 0));
    monitor->forgetPressesSoFar();
    EXPECT_EQ(judgedUpTo(5), 5) << "only the later click on the desktop is reported";
  }
  {
    SCOPED_TRACE("a press on our window, then the wheel's steps there before the application looks");
    // As a fast wheel or a touchpad's emulated steps while the application is busy.
    input.click(inside);
    for (int step = 0; step < 24; ++step)
      input.click(inside, step % 2 == 0 ? XCB_BUTTON_INDEX_4 : XCB_BUTTON_INDEX_5);
    EXPECT_EQ(judgedUpTo(6), 6) << "only the click on the desktop is elsewhere";
    EXPECT_EQ(own.presses, 3);
  }
}

// A press elsewhere is told with the process whose window it landed in, as it was when the press
// was made: by the time a busy application reads it, the pointer may be elsewhere and the window
// gone. A server without X-Resource tells no process: such a press is told as one whose process is
// not known, which a press on the bare root window is not.
TEST(MONITOR_CHECK, TellsInWhoseWindowAPressLandedWhenItWasMade) {
  MonitorAndOwnWindow watched;
  ASSERT_NO_FATAL_FAILURE(watched.start());
  QSignalSpy &presses = *watched.presses;
  const QPoint inside = watched.own.geometry().center();
  XTestInput input;
  OtherApplication other(QRect(700, 300, 200, 150));
  ASSERT_TRUE(QTest::qWaitFor([&] { return other.isShown(input); }, test::patience))
      << "the other application shows its window";

  {
    SCOPED_TRACE("a press in another application's window, then the application busy while the pointer moves "
                 "on to ours and that window goes");
    input.click(other.center());
    // Nothing here runs this process's event loop for a second, as in a busy application.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    input.move(inside);
#ifdef ZORVANE_SERVER_WITHOUT_X_RESOURCE
    const Landing expected = Landing::whereTheProcessIsUnknown();
#else
    const Landing expected = Landing::inWindowOf(other.processId());
#endif
    other.end();
    ASSERT_TRUE(QTest::qWaitFor([&] { return presses.count() == 1; }, test::patience));
    EXPECT_EQ(presses.at(0).at(1).value<Landing>(), expected);
  }
  {
    SCOPED_TRACE("a press on the desktop");
    input.click(desktop);
    ASSERT_TRUE(QTest::qWaitFor([&] { return presses.count() == 2; }, test::patience));
    EXPECT_EQ(presses.at(1).at(1).value<Landing>(), Landing::onTheRoot()) << "the root window is nobody's";
  }
}

// A monitor goes away while presses stream in, on another application's window and on the desktop,
// as when the application quits while someone clicks elsewhere: its reader stops before anything it
// uses goes, however many presses it still has to read.
TEST(MONITOR_CHECK, GoesAwayWhilePressesStreamIn) {
  XTestInput input;
  OtherApplication other(QRect(700, 300, 200, 150));
  ASSERT_TRUE(QTest::qWaitFor([&] { return other.isShown(input); }, test::patience))
      << "the other application shows its window";
  ClickStream clicks({other.center(), desktop}, 2000);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    std::unique_ptr<OutsideClickMonitor> monitor = OutsideClickMonitor::forDesktop();
    ASSERT_NE(monitor, nullptr) << "the X server offers raw button presses";
    QSignalSpy presses(monitor.get(), &OutsideClickMonitor::mouseDownElsewhere);
    ASSERT_TRUE(QTest::qWaitFor([&] { return presses.count() >= 2; }, test::patience)) << "the monitor reads presses";
    monitor.reset();
  }
}

// A press's release is told once its button is up and after the press's verdict, however late the
// application reads both; a press on a window of the application gets no verdict, and its release
// is told too.
TEST(MONITOR_CHECK, TellsAReleaseAfterThePresssVerdict) {
  MonitorAndOwnWindow watched;
  ASSERT_NO_FATAL_FAILURE(watched.start());
  QStringList told;
  QObject::connect(watched.monitor.get(), &OutsideClickMonitor::mouseDownElsewhere,
                   [&](quint64 press) { told << QStringLiteral("press %1").arg(press); });
  QObject::connect(watched.monitor.get(), &OutsideClickMonitor::released,
                   [&](quint64 press) { told << QStringLiteral("release %1").arg(press); });
  const QPoint inside = watched.own.geometry().center();
  XTestInput input;
  ASSERT_TRUE(QTest::qWaitFor([&] { return input.windowAt(inside) == watched.own.winId(); }, test::patience));

  input.press(desktop);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty(); }, test::patience));
  QTest::qWait(200);
  EXPECT_EQ(told, QStringList{"press 1"}) << "no release while the button is down";
  input.release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return told.size() == 2; }, test::patience));

  // Nothing here runs this process's event loop through these clicks, as in a busy application. A
  // press is known by its server time, in milliseconds: a hand never presses twice in one.
  for (const QPoint at : {desktop, inside, desktop - QPoint(200, 0)}) {
    input.click(at);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return told.size() == 7; }, test::patience)) << told.join(", ").toStdString();
  QTest::qWait(100);
  EXPECT_EQ(told, (QStringList{"press 1", "release 1", "press 2", "release 2", "release 3", "press 4", "release 4"}));
}

} // namespace
} // namespace zorvane::test
