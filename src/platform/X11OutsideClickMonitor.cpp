#include "platform/Logging.h"
#include "platform/OutsideClickMonitor.h"
#include "platform/X11SideConnection.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

#include <xcb/res.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>

namespace zorvane {

ZORVANE_LOGGING_CATEGORY(lcOutsideClicks, "outside-clicks")

namespace {

// Presses are judged within a few round trips; more than this many at once are stale.
constexpr std::size_t remembered = 16;
// Windows nest a few deep (a frame, a client, its children); this bounds a walk down a tree that
// changes under it.
constexpr int deepestNesting = 32;

// The wheel's steps (4 to 7) come as presses and count for nothing: a scroll is no click. Every
// other button counts, the side buttons (8, 9, ...) as the middle one, in either numbering: the
// device's, which raw presses carry, and the one a mapping makes of it, which the windows get.
bool counts(uint32_t button) {
  return button != 0 && (button < 4 || button > 7);
}

// The X server's raw button presses (XInput 2.2) show every press on the desktop, whoever holds a
// grab, on a connection of their own so Qt's stays as Qt set it up. That connection is read on a
// thread of its own, which asks at once in whose window the press landed: by the time a busy event
// loop gets to it, the pointer may be elsewhere and the window gone. A press that reached a window
// of this application comes to Qt's connection too, with the same server time. The two connections
// are not ordered against each other: for each raw press a marker goes out on Qt's connection, and
// the server queues it behind whatever that press gave Qt; the press is judged on the Qt event loop
// when the marker comes back. Its release sends another marker, which so comes back after the
// press's.
class X11OutsideClickMonitor final : public OutsideClickMonitor, public QAbstractNativeEventFilter {
public:
  static std::unique_ptr<OutsideClickMonitor> open() {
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
    const bool clientProcesses = hasClientProcesses(connection->get());
    return std::unique_ptr<OutsideClickMonitor>(
        new X11OutsideClickMonitor(std::move(connection), *opcode, clientProcesses, qt));
  }

  ~X11OutsideClickMonitor() override {
    // The reader first, while all it uses is there: it asks the server through the side
    // connection, fills what the rest keeps and hands markers to Qt's connection.
    m_connection->stop();
    // Qt's connection lives as long as the application object.
    if (QCoreApplication *application = QCoreApplication::instance()) {
      application->removeNativeEventFilter(this);
      xcb_destroy_window(m_qt, m_marker);
      xcb_flush(m_qt);
    }
  }

  void forgetPressesSoFar() override {
    m_connection->readSoFar();
    quint64 last = 0;
    {
      const std::lock_guard lock(m_mutex);
      m_pending.clear();
      m_judgedUpTo = m_lastNumber;
      last = m_lastNumber;
    }
    // Told from the event loop: whoever forgets is in the middle of something.
    QMetaObject::invokeMethod(
        this, [this, last] { Q_EMIT judged(last); }, Qt::QueuedConnection);
  }

  Press lastPress() override {
    m_connection->readSoFar();
    const std::lock_guard lock(m_mutex);
    return {m_lastNumber, m_judgedUpTo >= m_lastNumber};
  }

  bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override {
    if (eventType != "xcb_generic_event_t")
      return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    switch (event->response_type & 0x7f) {
    case XCB_BUTTON_PRESS: {
      const auto *press = reinterpret_cast<const xcb_button_press_event_t *>(event);
      rememberOwn(press->time, press->detail);
      return false;
    }
    case XCB_GE_GENERIC: {
      const auto *generic = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
      if (generic->extension == m_opcode && generic->event_type == XCB_INPUT_BUTTON_PRESS) {
        const auto *press = reinterpret_cast<const xcb_input_button_press_event_t *>(event);
        rememberOwn(press->time, press->detail);
      }
      return false;
    }
    case XCB_CLIENT_MESSAGE: {
      const auto *marker = reinterpret_cast<const xcb_client_message_event_t *>(event);
      if (marker->window != m_marker)
        return false;
      // Judged once Qt has handled this batch of events: the judgement asks the server.
      const quint64 number = quint64(marker->data.data32[0]) | quint64(marker->data.data32[1]) << 32;
      const bool release = marker->data.data32[2] != 0;
      QMetaObject::invokeMethod(
          this,
          [this, number, release] {
            judge(number, release);
            if (release)
              Q_EMIT released(number);
          },
          Qt::QueuedConnection);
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
    quint64 number = 0;
    Landing landing;
    bool waitsForRelease = false;
  };

  X11OutsideClickMonitor(std::unique_ptr<X11SideConnection> connection, uint8_t opcode, bool clientProcesses,
                         xcb_connection_t *qt)
      : m_connection(std::move(connection)), m_opcode(opcode), m_clientProcesses(clientProcesses), m_qt(qt) {
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection->get())).data->root;
    // On Qt's connection: a marker comes back there behind whatever a press gave Qt.
    m_marker = createMarkerWindow(qt);
    QCoreApplication::instance()->installNativeEventFilter(this);
    m_connection
        ->listenOnThread([this](const xcb_generic_event_t &event) { rawEvent(event); },
                         [] {
                           qCWarning(lcOutsideClicks)
                               << "lost the X server connection; clicks elsewhere are seen only as lost activation";
                         });
    // Qt's connection goes with the application object, which may go before the monitor: the
    // reader, which hands markers to that connection, stops as the object goes.
    connect(QCoreApplication::instance(), &QObject::destroyed, this, [this] { m_connection->stop(); });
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

  // Whether the server tells the process of a window's client (X-Resource 1.2).
  static bool hasClientProcesses(xcb_connection_t *connection) {
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_res_id);
    xcb_res_query_version_reply_t *version =
        extension && extension->present
            ? xcb_res_query_version_reply(connection, xcb_res_query_version(connection, 1, 2), nullptr)
            : nullptr;
    const bool supported =
        version && (version->server_major > 1 || (version->server_major == 1 && version->server_minor >= 2));
    std::free(version);
    if (!supported)
      qCInfo(lcOutsideClicks) << "the X server does not tell whose window a click went to";
    return supported;
  }

  // On the reading thread.
  void rawEvent(const xcb_generic_event_t &event) {
    const auto &generic = reinterpret_cast<const xcb_ge_generic_event_t &>(event);
    if ((event.response_type & 0x7f) != XCB_GE_GENERIC || generic.extension != m_opcode)
      return;
    const auto &raw = reinterpret_cast<const xcb_input_raw_button_press_event_t &>(event);
    if (!counts(raw.detail))
      return;
    if (generic.event_type == XCB_INPUT_RAW_BUTTON_PRESS)
      rawPress(raw.time, raw.detail);
    else if (generic.event_type == XCB_INPUT_RAW_BUTTON_RELEASE)
      rawRelease(raw.detail);
  }

  void rawPress(xcb_timestamp_t time, uint32_t button) {
    const Landing landing = landingUnderPointer();
    quint64 number = 0;
    {
      const std::lock_guard lock(m_mutex);
      number = ++m_lastNumber;
      if (m_pending.size() >= remembered)
        m_pending.pop_front();
      m_pending.push_back({time, number, landing});
    }
    if (m_down.size() >= remembered)
      m_down.pop_front();
    m_down.push_back({button, number});
    sendPressMarker(number, false);
  }

  void rawRelease(uint32_t button) {
    const auto press =
        std::find_if(m_down.rbegin(), m_down.rend(), [button](const Down &down) { return down.button == button; });
    if (press == m_down.rend())
      return;
    const quint64 number = press->number;
    m_down.erase(std::next(press).base());
    sendPressMarker(number, true);
  }

  // Where a press lands now: in the innermost window under the pointer.
  Landing landingUnderPointer() const {
    xcb_connection_t *x = m_connection->get();
    xcb_window_t window = m_root, innermost = XCB_NONE;
    for (int depth = 0; depth < deepestNesting; ++depth) {
      xcb_query_pointer_reply_t *pointer = xcb_query_pointer_reply(x, xcb_query_pointer(x, window), nullptr);
      if (!pointer)
        break;
      // On another screen, the walk starts again from that screen's root.
      const xcb_window_t next = pointer->same_screen ? pointer->child : pointer->root;
      const bool otherRoot = !pointer->same_screen;
      std::free(pointer);
      if (next == XCB_NONE || (otherRoot && next == window))
        break;
      window = next;
      if (!otherRoot)
        innermost = next;
    }
    if (innermost == XCB_NONE)
      return Landing::onTheRoot();
    if (const std::optional<qint64> process = processOf(innermost))
      return Landing::inWindowOf(*process);
    return Landing::whereTheProcessIsUnknown();
  }

  std::optional<qint64> processOf(xcb_window_t window) const {
    if (!m_clientProcesses)
      return std::nullopt;
    xcb_connection_t *x = m_connection->get();
    const xcb_res_client_id_spec_t wanted{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    xcb_res_query_client_ids_reply_t *ids =
        xcb_res_query_client_ids_reply(x, xcb_res_query_client_ids(x, 1, &wanted), nullptr);
    if (!ids)
      return std::nullopt;
    std::optional<qint64> process;
    for (xcb_res_client_id_value_iterator_t id = xcb_res_query_client_ids_ids_iterator(ids); id.rem;
         xcb_res_client_id_value_next(&id)) {
      const auto &[answered, length] = *id.data;
      if ((answered.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) && length > 0)
        process = *xcb_res_client_id_value_value(id.data);
    }
    std::free(ids);
    return process;
  }

  // On the reading thread: the press numbered `number` was made, or its button came up.
  void sendPressMarker(quint64 number, bool release) {
    sendMarker(m_qt, m_marker, {uint32_t(number), uint32_t(number >> 32), release ? 1u : 0u});
  }

  // Only counted buttons: a wheel's steps after a click must not push the click out.
  void rememberOwn(xcb_timestamp_t time, uint32_t button) {
    if (!counts(button))
      return;
    if (m_ownPresses.size() >= remembered)
      m_ownPresses.pop_front();
    m_ownPresses.push_back(time);
  }

  void judge(quint64 number, bool afterRelease) {
    std::optional<Pending> press;
    {
      const std::lock_guard lock(m_mutex);
      if (const auto found = pending(number); found != m_pending.end())
        press = *found;
    }
    if (!press || (afterRelease && !press->waitsForRelease))
      return;
    if (const auto own = std::find(m_ownPresses.begin(), m_ownPresses.end(), press->time); own != m_ownPresses.end()) {
      m_ownPresses.erase(own);
      record(number, Verdict::own);
      return;
    }
    // A window manager that takes presses on a window with a synchronous grab hands them on only
    // after a while, and holds the button's release back until then: a press over one of ours that
    // has not come yet is judged again once it is released.
    if (!afterRelease && QGuiApplication::topLevelAt(QCursor::pos())) {
      record(number, Verdict::afterRelease);
      return;
    }
    if (!record(number, Verdict::elsewhere))
      return;
    Q_EMIT mouseDownElsewhere(number, press->landing);
    // A press judged again was told judged the first time.
    if (!afterRelease)
      Q_EMIT judged(number);
  }

  enum class Verdict { own, elsewhere, afterRelease };
  // Records a verdict on a pending press; false when it was forgotten meanwhile. A press that waits
  // for its release is judged again when the release's marker comes, which is always after this.
  bool record(quint64 number, Verdict verdict) {
    {
      const std::lock_guard lock(m_mutex);
      const auto found = pending(number);
      if (found == m_pending.end())
        return false;
      m_judgedUpTo = std::max(m_judgedUpTo, number);
      if (verdict == Verdict::afterRelease)
        found->waitsForRelease = true;
      else
        m_pending.erase(found);
    }
    if (verdict != Verdict::elsewhere)
      Q_EMIT judged(number);
    return true;
  }

  // Under the lock.
  std::deque<Pending>::iterator pending(quint64 number) {
    return std::find_if(m_pending.begin(), m_pending.end(), [number](const Pending &p) { return p.number == number; });
  }

  std::unique_ptr<X11SideConnection> m_connection;
  uint8_t m_opcode;
  bool m_clientProcesses;
  xcb_connection_t *m_qt;
  xcb_window_t m_root = XCB_NONE;
  xcb_window_t m_marker = XCB_NONE;
  // Presses made on the reading thread and judged on the event loop.
  std::mutex m_mutex;
  std::deque<Pending> m_pending;
  quint64 m_lastNumber = 0;
  quint64 m_judgedUpTo = 0;
  // The event loop's own.
  std::deque<xcb_timestamp_t> m_ownPresses;
  // The reading thread's own: the buttons down, and the presses that put them down.
  struct Down {
    uint32_t button = 0;
    quint64 number = 0;
  };
  std::deque<Down> m_down;
};

} // namespace

std::unique_ptr<OutsideClickMonitor> OutsideClickMonitor::forDesktop() {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    return nullptr;
  return X11OutsideClickMonitor::open();
}

} // namespace zorvane
