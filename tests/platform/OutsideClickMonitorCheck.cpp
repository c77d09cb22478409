#include "platform/OutsideClickMonitor.h"

#include "support/QtPrinters.h"
#include "support/XTestInput.h"

#include <QSignalSpy>
#include <QTest>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

namespace zorvane::test {
namespace {

// On a real X server: presses of the left and right buttons anywhere are seen with the pointer's
// place, the middle button and the wheel are not, and another client's pointer grab hides nothing.
TEST(OutsideClickMonitor, SeesLeftAndRightPressesWhoeverHoldsThePointer) {
  const std::unique_ptr<OutsideClickMonitor> monitor = OutsideClickMonitor::forDesktop();
  ASSERT_NE(monitor, nullptr) << "the X server offers raw button presses";
  QSignalSpy presses(monitor.get(), &OutsideClickMonitor::mouseDown);
  XTestInput input;

  input.click(QPoint(100, 120), XCB_BUTTON_INDEX_2);
  input.click(QPoint(100, 120), XCB_BUTTON_INDEX_4);
  input.click(QPoint(100, 120), XCB_BUTTON_INDEX_5);
  input.click(QPoint(300, 200), XCB_BUTTON_INDEX_3);
  // The server reports in order: whatever the first three raised has arrived before this one.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !presses.isEmpty(); }, 10000));
  ASSERT_EQ(presses.count(), 1) << "the middle button and the wheel count for nothing";
  EXPECT_EQ(presses.at(0).at(0).toPoint(), QPoint(300, 200));

  // Another client holds the pointer, as a menu of another application does.
  xcb_connection_t *other = xcb_connect(nullptr, nullptr);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
  xcb_grab_pointer_reply_t *grab =
      xcb_grab_pointer_reply(other,
                             xcb_grab_pointer(other, false, root, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC,
                                              XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                             nullptr);
  const bool grabbed = grab && grab->status == XCB_GRAB_STATUS_SUCCESS;
  std::free(grab);
  input.click(QPoint(640, 400));
  EXPECT_TRUE(grabbed);
  EXPECT_TRUE(QTest::qWaitFor([&] { return presses.count() == 2; }, 10000)) << "a grab hides no press";
  xcb_disconnect(other);
  if (presses.count() == 2) {
    EXPECT_EQ(presses.at(1).at(0).toPoint(), QPoint(640, 400));
  }
}

} // namespace
} // namespace zorvane::test
