#include "platform/Logging.h"
#include "platform/OutsideClickMonitor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <optional>

namespace zorvane {

ZORVANE_LOGGING_CATEGORY(lcOutsideClicks, "outside-clicks")

namespace {

constexpr uint32_t leftButton = 1, rightButton = 3;

// The X server's raw button presses (XInput 2.2), on a connection of its own so Qt's stays as Qt
// set it up; read on the Qt event loop. Raw events reach every client that asks for them on the
// root window, whoever holds a grab, and take nothing from the window clicked.
class X11OutsideClickMonitor final : public OutsideClickMonitor {
public:
  static std::unique_ptr<OutsideClickMonitor> open() {
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const std::optional<uint8_t> opcode = selectRawPresses(connection);
    if (!opcode) {
      xcb_disconnect(connection);
      return nullptr;
    }
    return std::unique_ptr<OutsideClickMonitor>(new X11OutsideClickMonitor(connection, *opcode));
  }

  ~X11OutsideClickMonitor() override {
    delete m_notifier;
    xcb_disconnect(m_connection);
  }

private:
  X11OutsideClickMonitor(xcb_connection_t *connection, uint8_t opcode)
      : m_connection(connection), m_opcode(opcode),
        m_notifier(new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read)) {
    QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] { readEvents(); });
    readEvents();
  }

  // The extension's major opcode once raw presses are selected on every screen's root window.
  static std::optional<uint8_t> selectRawPresses(xcb_connection_t *connection) {
    if (xcb_connection_has_error(connection)) {
      qCInfo(lcOutsideClicks) << "no X server connection; clicks elsewhere are seen only as lost activation";
      return std::nullopt;
    }
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_input_id);
    xcb_input_xi_query_version_reply_t *version =
        extension && extension->present
            ? xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2), nullptr)
            : nullptr;
    const bool supported =
        version && (version->major_version > 2 || (version->major_version == 2 && version->minor_version >= 2));
    std::free(version);
    if (!supported) {
      qCInfo(lcOutsideClicks) << "the X server lacks XInput 2.2; clicks elsewhere are seen only as lost activation";
      return std::nullopt;
    }
    struct {
      xcb_input_event_mask_t head;
      uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
    for (xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection)); screen.rem;
         xcb_screen_next(&screen)) {
      xcb_generic_error_t *error = xcb_request_check(
          connection, xcb_input_xi_select_events_checked(connection, screen.data->root, 1, &mask.head));
      if (error) {
        qCWarning(lcOutsideClicks) << "the X server refused raw button presses, error" << error->error_code;
        std::free(error);
        return std::nullopt;
      }
    }
    return extension->major_opcode;
  }

  void readEvents() {
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
      const auto *generic = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
      // Raw presses are buttons as the device numbers them: the wheel's steps come as 4 to 7.
      const bool pressed = (event->response_type & 0x7f) == XCB_GE_GENERIC && generic->extension == m_opcode &&
                           generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS &&
                           isLeftOrRight(reinterpret_cast<const xcb_input_raw_button_press_event_t *>(event)->detail);
      std::free(event);
      // Raw events carry no position: the pointer has hardly moved since.
      if (pressed)
        Q_EMIT mouseDown(QCursor::pos());
    }
    if (xcb_connection_has_error(m_connection) && m_notifier->isEnabled()) {
      m_notifier->setEnabled(false);
      qCWarning(lcOutsideClicks) << "lost the X server connection; clicks elsewhere are seen only as lost activation";
    }
  }

  static bool isLeftOrRight(uint32_t button) { return button == leftButton || button == rightButton; }

  xcb_connection_t *m_connection;
  uint8_t m_opcode;
  QSocketNotifier *m_notifier;
};

} // namespace

std::unique_ptr<OutsideClickMonitor> OutsideClickMonitor::forDesktop() {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    return nullptr;
  return X11OutsideClickMonitor::open();
}

} // namespace zorvane
