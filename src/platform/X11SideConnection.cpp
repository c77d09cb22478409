/*
 * Receives X events on a private xcb connection, either through a socket notifier on the Qt event
 * loop or on a thread that blocks in xcb, and hands them to one handler. The threaded path is
 * steered through the server: a marker message comes back behind the events queued before it, so
 * reading it shows how far the thread has got. The mutex covers the last marker read and the ended
 * flag.
 */
#include "platform/X11SideConnection.h"

#include <QObject>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace zorvane {

namespace {

// The marker that ends the reading thread; every other one answers a readSoFar().
constexpr uint32_t stopReading = 0;
// A reader that has not come to a marker in 5 s is stuck on the server: the caller goes on with what
// has been read. Counted in slices, so that a process stopped meanwhile does not spend it at once.
constexpr auto readerPatienceSlice = std::chrono::milliseconds(50);
constexpr int readerPatienceSlices = 100;

} // namespace

xcb_window_t createMarkerWindow(xcb_connection_t *connection) {
  const xcb_window_t marker = xcb_generate_id(connection);
  xcb_create_window(connection, 0, marker, xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root, 0, 0, 1,
                    1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  xcb_flush(connection);
  return marker;
}

void sendMarker(xcb_connection_t *connection, xcb_window_t marker, std::initializer_list<uint32_t> data) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = marker;
  // A format-32 message holds five words: extra ones are cut off, missing ones stay 0 from the
  // initialiser.
  std::copy_n(data.begin(), std::min<std::size_t>(data.size(), 5), message.data.data32);
  xcb_send_event(connection, false, marker, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
  xcb_flush(connection);
}

std::unique_ptr<X11SideConnection> X11SideConnection::open(int *screen) {
  xcb_connection_t *connection = xcb_connect(nullptr, screen);
  if (xcb_connection_has_error(connection)) {
    // xcb_connect() returns an object even on failure, and that object still has to be released.
    xcb_disconnect(connection);
    return nullptr;
  }
  return std::unique_ptr<X11SideConnection>(new X11SideConnection(connection));
}

X11SideConnection::X11SideConnection(xcb_connection_t *connection) : m_connection(connection) {}

X11SideConnection::~X11SideConnection() {
  // The reader may be blocked in xcb on this connection, so it has to end before the disconnect.
  stop();
  xcb_disconnect(m_connection);
}

void X11SideConnection::stop() {
  // Set before the marker goes out, so that the reader already drops the backlog on its way there.
  m_stopped = true;
  m_notifier.reset();
  // After the join this is false, so a second stop sends nothing.
  if (m_reader.joinable()) {
    sendToReader(stopReading);
    m_reader.join();
  }
}

void X11SideConnection::listen(EventHandler handle, std::function<void()> lost) {
  m_handle = std::move(handle);
  m_lost = std::move(lost);
  m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
  QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readEvents(); });
  // Events xcb has already taken off the socket do not make it readable again, so the notifier
  // would not report them.
  readEvents();
}

void X11SideConnection::listenOnThread(EventHandler handle, std::function<void()> lost) {
  m_handle = std::move(handle);
  m_lost = std::move(lost);
  m_markerWindow = createMarkerWindow(m_connection);
  // Started last: the thread uses both callbacks and the marker window without a lock.
  m_reader = std::thread([this] { readOnThread(); });
}

void X11SideConnection::readSoFar() {
  if (m_stopped)
    return;
  if (!m_reader.joinable()) {
    // The reply is of no interest; waiting for it makes xcb queue the events the server sent
    // before it.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    readEvents();
    return;
  }
  // Only this thread sends these markers.
  if (++m_markersSent == stopReading)
    ++m_markersSent;
  const uint32_t marker = m_markersSent;
  sendToReader(marker);
  std::unique_lock lock(m_mutex);
  for (int slice = 0; slice < readerPatienceSlices; ++slice) {
    // A reader that has ended satisfies this too, so a broken connection does not cost the full
    // wait.
    if (m_markerRead.wait_for(lock, readerPatienceSlice, [&] { return m_readerEnded || m_markersRead >= marker; }))
      return;
  }
}

void X11SideConnection::readEvents() {
  if (!m_notifier || !m_notifier->isEnabled())
    return;
  while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
    m_handle(*event);
    std::free(event);
  }
  if (xcb_connection_has_error(m_connection)) {
    // Disabled first, so the dead socket stops firing and the check at the top keeps `lost` to one
    // call.
    m_notifier->setEnabled(false);
    if (m_lost)
      m_lost();
  }
}

void X11SideConnection::readOnThread() {
  // Returns nothing only once the connection is broken.
  while (xcb_generic_event_t *event = xcb_wait_for_event(m_connection)) {
    const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event);
    // Sent events carry the bit 0x80: client message 33 arrives as 161, and the mask gives 33
    // again.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE || message->window != m_markerWindow) {
      // Once stopping, what is still queued is dropped: a backlog would hold the stop up.
      if (!m_stopped)
        m_handle(*event);
      std::free(event);
      continue;
    }
    const uint32_t marker = message->data.data32[0];
    std::free(event);
    if (marker == stopReading)
      return;
    {
      const std::lock_guard lock(m_mutex);
      m_markersRead = marker;
    }
    m_markerRead.notify_all();
  }
  {
    // Set under the lock, or a caller between its test and its sleep would miss the wake-up.
    const std::lock_guard lock(m_mutex);
    m_readerEnded = true;
  }
  m_markerRead.notify_all();
  if (m_lost && !m_stopped)
    m_lost();
}

void X11SideConnection::sendToReader(uint32_t marker) { sendMarker(m_connection, m_markerWindow, {marker}); }

} // namespace zorvane
