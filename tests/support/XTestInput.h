#pragma once

#include <QPoint>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <optional>

namespace zorvane::test {

// The real pointer and keyboard, driven through the X server's test extension as a user would,
// and where the server sends them. Every call returns once the server has handled the input.
class XTestInput {
public:
  XTestInput() : m_connection(xcb_connect(nullptr, nullptr)) {
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
  }
  ~XTestInput() { xcb_disconnect(m_connection); }
  XTestInput(const XTestInput &) = delete;
  XTestInput &operator=(const XTestInput &) = delete;

  // The pointer goes to `at`, with whatever buttons are down.
  void move(QPoint at) {
    xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, int16_t(at.x()), int16_t(at.y()),
                        0);
    (void)focus(); // a round trip: the server has handled the motion by its answer
  }
  // `button` goes down at `at`, and stays down until release().
  void press(QPoint at, uint8_t button = XCB_BUTTON_INDEX_1) {
    move(at);
    send(XCB_BUTTON_PRESS, button);
  }
  void release(uint8_t button = XCB_BUTTON_INDEX_1) { send(XCB_BUTTON_RELEASE, button); }
  void click(QPoint at, uint8_t button = XCB_BUTTON_INDEX_1) {
    press(at, button);
    release(button);
  }
  void key(xcb_keysym_t symbol) {
    if (const std::optional<xcb_keycode_t> code = keycode(symbol)) {
      send(XCB_KEY_PRESS, *code);
      send(XCB_KEY_RELEASE, *code);
    }
  }

  // The window that has the keyboard focus (XCB_NONE, or 1 for "whatever is under the pointer").
  xcb_window_t focus() {
    xcb_get_input_focus_reply_t *reply =
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
    const xcb_window_t window = reply ? reply->focus : XCB_NONE;
    std::free(reply);
    return window;
  }
  xcb_window_t root() const { return m_root; }
  // The innermost shown window a click at `at` would land in.
  xcb_window_t windowAt(QPoint at) {
    xcb_window_t window = m_root;
    for (;;) {
      xcb_translate_coordinates_reply_t *reply = xcb_translate_coordinates_reply(
          m_connection, xcb_translate_coordinates(m_connection, m_root, window, int16_t(at.x()), int16_t(at.y())),
          nullptr);
      const xcb_window_t child = reply ? reply->child : XCB_NONE;
      std::free(reply);
      if (child == XCB_NONE)
        return window;
      window = child;
    }
  }

private:
  void send(uint8_t type, uint8_t detail) {
    xcb_test_fake_input(m_connection, type, detail, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    (void)focus(); // a round trip: the server has handled the input by its answer
  }
  std::optional<xcb_keycode_t> keycode(xcb_keysym_t symbol) {
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t *mapping = xcb_get_keyboard_mapping_reply(
        m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, uint8_t(count)), nullptr);
    if (!mapping)
      return std::nullopt;
    const xcb_keysym_t *symbols = xcb_get_keyboard_mapping_keysyms(mapping);
    std::optional<xcb_keycode_t> found;
    for (int i = 0; i < xcb_get_keyboard_mapping_keysyms_length(mapping) && !found; ++i) {
      if (symbols[i] == symbol)
        found = xcb_keycode_t(setup->min_keycode + i / mapping->keysyms_per_keycode);
    }
    std::free(mapping);
    return found;
  }

  xcb_connection_t *m_connection;
  xcb_window_t m_root = XCB_NONE;
};

} // namespace zorvane::test
