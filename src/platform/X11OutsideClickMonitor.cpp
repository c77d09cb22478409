#include "platform/Clock.h"
#include "platform/Logging.h"
#include "platform/OutsideClickMonitor.h"
#include "platform/X11SideConnection.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

#include <xcb/xinput.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <optional>

namespace zorvane {

ZORVANE_LOGGING_CATEGORY(lcOutsideClicks, "outside-clicks")

namespace {

constexpr uint32_t leftButton = 1, rightButton = 3;
// Presses are judged within a few round trips; more than this many at once are stale.
constexpr std::size_t remembered = 16;

// Left and right count alike in either numbering: the device's, which raw presses carry, and the
// one a left-handed mapping makes of it, which the windows get. The wheel's steps (4 to 7) and
// other buttons count for nothing.
bool isLeftOrRight(uint32_t button) { return button == leftButton || button == rightButton; }

// The X server's raw button presses (XInput 2.2) show every press on the desktop, whoever holds a
// grab, on a connection of their own so Qt's stays as Qt set it up. A press that reached a window
// of this application comes to Qt's connection too, with the same server time. The two connections
// are not ordered against each other: for each raw press a marker goes out on Qt's connection, and
// the server queues it behind whatever that press gave Qt; the press is judged when the marker
// comes back. Everything runs on the Qt event loop.
class X11OutsideClickMonitor final : public OutsideClickMonitor, public QAbstractNativeEventFilter {
public:
  static std::unique_ptr<OutsideClickMonitor> open(const Clock &clock) {
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *qt = x11 ? x11->connection() : nullptr;
    if (!qt) {
      qCInfo(lcOutsideClicks) << "Qt has no X server connection; clicks elsewhere are seen only as lost activation";
      return nullptr;
    }
    std::unique_ptr<X11SideConnection> connection = X11SideConnection::open();
    if (!connection) {
      qCInfo(lcOutsideClicks) << "no X server connection; clicks elsewhere are seen only as lost activation";
      return nullptr;
    }
    const std::optional<uint8_t> opcode = selectRawPresses(connection->get());
    if (!opcode)
      return nullptr;
    return std::unique_ptr<OutsideClickMonitor>(new X11OutsideClickMonitor(std::move(connection), *opcode, qt, clock));
  }

  ~X11OutsideClickMonitor() override {
    // Qt's connection lives as long as the application object.
    if (QCoreApplication *application = QCoreApplication::instance()) {
      application->removeNativeEventFilter(this);
      xcb_destroy_window(m_qt, m_marker);
      xcb_flush(m_qt);
    }
  }

  void forgetPressesSoFar() override {
    m_connection->readSoFar();
    m_pending.clear();
  }

  Press lastPress() override {
    m_connection->readSoFar();
    return m_last;
  }

  bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override {
    if (eventType != "xcb_generic_event_t")
      return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    switch (event->response_type & 0x7f) {
    case XCB_BUTTON_PRESS: {
      const auto *press = reinterpret_cast<const xcb_button_press_event_t *>(event);
      remember(press->time, press->detail);
      return false;
    }
    case XCB_GE_GENERIC: {
      const auto *generic = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
      if (generic->extension == m_opcode && generic->event_type == XCB_INPUT_BUTTON_PRESS) {
        const auto *press = reinterpret_cast<const xcb_input_button_press_event_t *>(event);
        remember(press->time, press->detail);
      }
      return false;
    }
    case XCB_CLIENT_MESSAGE: {
      const auto *marker = reinterpret_cast<const xcb_client_message_event_t *>(event);
      if (marker->window != m_marker)
        return false;
      // Judged once Qt has handled this batch of events: the judgement asks the server.
      const xcb_timestamp_t time = marker->data.data32[0];
      const bool afterRelease = marker->data.data32[1] != 0;
      QMetaObject::invokeMethod(
          this, [this, time, afterRelease] { judge(time, afterRelease); }, Qt::QueuedConnection);
      return true;
    }
    default:
      return false;
    }
  }

private:
  // A raw press waiting for its marker.
  struct Pending {
    xcb_timestamp_t time = 0;
    uint32_t button = 0;
    quint64 number = 0;
    bool released = false;
    bool waitsForRelease = false;
  };

  X11OutsideClickMonitor(std::unique_ptr<X11SideConnection> connection, uint8_t opcode, xcb_connection_t *qt,
                         const Clock &clock)
      : m_connection(std::move(connection)), m_opcode(opcode), m_qt(qt), m_clock(clock) {
    // An unmapped window of Qt's connection: a message sent to it with no event mask goes to its
    // creator, Qt's connection, behind the events the server has already queued there.
    m_marker = xcb_generate_id(qt);
    xcb_create_window(qt, 0, m_marker, xcb_setup_roots_iterator(xcb_get_setup(qt)).data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_flush(qt);
    QCoreApplication::instance()->installNativeEventFilter(this);
    m_connection->listen([this](const xcb_generic_event_t &event) { rawEvent(event); },
                         [] {
                           qCWarning(lcOutsideClicks)
                               << "lost the X server connection; clicks elsewhere are seen only as lost activation";
                         });
  }

  // The extension's major opcode once raw presses and releases are selected on every screen's root
  // window.
  static std::optional<uint8_t> selectRawPresses(xcb_connection_t *connection) {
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
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
           XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE};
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

  void rawEvent(const xcb_generic_event_t &event) {
    const auto &generic = reinterpret_cast<const xcb_ge_generic_event_t &>(event);
    if ((event.response_type & 0x7f) != XCB_GE_GENERIC || generic.extension != m_opcode)
      return;
    const auto &raw = reinterpret_cast<const xcb_input_raw_button_press_event_t &>(event);
    if (!isLeftOrRight(raw.detail))
      return;
    if (generic.event_type == XCB_INPUT_RAW_BUTTON_PRESS)
      pressed(raw.time, raw.detail);
    else if (generic.event_type == XCB_INPUT_RAW_BUTTON_RELEASE)
      released(raw.detail);
  }

  void pressed(xcb_timestamp_t time, uint32_t button) {
    m_last = {m_last.number + 1, std::nullopt};
    m_lastButton = button;
    if (m_pending.size() >= remembered)
      m_pending.pop_front();
    m_pending.push_back({time, button, m_last.number});
    sendMarker(time, false);
  }

  void released(uint32_t button) {
    if (button == m_lastButton && !m_last.releasedAt)
      m_last.releasedAt = m_clock.uptime();
    const auto press = std::find_if(m_pending.rbegin(), m_pending.rend(),
                                    [button](const Pending &p) { return p.button == button && !p.released; });
    if (press == m_pending.rend())
      return;
    press->released = true;
    if (press->waitsForRelease)
      sendMarker(press->time, true);
  }

  void sendMarker(xcb_timestamp_t time, bool afterRelease) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = m_marker;
    message.data.data32[0] = time;
    message.data.data32[1] = afterRelease ? 1 : 0;
    xcb_send_event(m_qt, false, m_marker, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
    xcb_flush(m_qt);
  }

  // Only the left and right buttons: a wheel's steps after a click must not push the click out.
  void remember(xcb_timestamp_t time, uint32_t button) {
    if (!isLeftOrRight(button))
      return;
    if (m_ownPresses.size() >= remembered)
      m_ownPresses.pop_front();
    m_ownPresses.push_back(time);
  }

  void judge(xcb_timestamp_t time, bool afterRelease) {
    const auto press =
        std::find_if(m_pending.begin(), m_pending.end(), [time](const Pending &p) { return p.time == time; });
    if (press == m_pending.end())
      return;
    if (const auto own = std::find(m_ownPresses.begin(), m_ownPresses.end(), time); own != m_ownPresses.end()) {
      m_ownPresses.erase(own);
      m_pending.erase(press);
      return;
    }
    // A window manager that takes presses on a window with a synchronous grab hands them on only
    // after a while, and holds the button's release back until then: a press over one of ours that
    // has not come yet is judged again once it is released.
    if (!afterRelease && QGuiApplication::topLevelAt(QCursor::pos())) {
      press->waitsForRelease = true;
      if (press->released)
        sendMarker(time, true);
      return;
    }
    const quint64 number = press->number;
    m_pending.erase(press);
    Q_EMIT mouseDownElsewhere(number);
  }

  std::unique_ptr<X11SideConnection> m_connection;
  uint8_t m_opcode;
  xcb_connection_t *m_qt;
  const Clock &m_clock;
  xcb_window_t m_marker = XCB_NONE;
  std::deque<Pending> m_pending;
  std::deque<xcb_timestamp_t> m_ownPresses;
  Press m_last;
  uint32_t m_lastButton = 0;
};

} // namespace

std::unique_ptr<OutsideClickMonitor> OutsideClickMonitor::forDesktop(const Clock &clock) {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    return nullptr;
  return X11OutsideClickMonitor::open(clock);
}

} // namespace zorvane
