#pragma once

#include <xcb/xcb.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <thread>

class QSocketNotifier;

namespace zorvane {

// An unmapped window of `connection`: a message sent to it with no event mask comes back to that
// connection, behind every event the server queued for it before.
xcb_window_t createMarkerWindow(xcb_connection_t *connection);
// Sends `data` to such a window, and flushes.
void sendMarker(xcb_connection_t *connection, xcb_window_t marker, std::initializer_list<uint32_t> data);

// A connection of its own to the X server, beside Qt's, so Qt's stays as Qt set it up: what is
// selected or asked on it concerns nobody else. Its events are read on the Qt event loop, or on a
// thread of its own, each one handed over as it comes; once the connection breaks it is read no
// more.
class X11SideConnection final {
public:
  using EventHandler = std::function<void(const xcb_generic_event_t &)>;

  // To the display Qt would use; none when the server cannot be reached. `screen`, when given, gets
  // the number of the display's default screen.
  static std::unique_ptr<X11SideConnection> open(int *screen = nullptr);
  ~X11SideConnection();
  X11SideConnection(const X11SideConnection &) = delete;
  X11SideConnection &operator=(const X11SideConnection &) = delete;

  xcb_connection_t *get() const { return m_connection; }

  // From now on every event goes to `handle` on the Qt event loop, those already queued first;
  // `lost` is told once when the connection breaks.
  void listen(EventHandler handle, std::function<void()> lost);
  // The same on a thread of the connection's own, which reads each event the moment it comes,
  // however busy the event loop is: `handle` and `lost` run on that thread (and may ask the server
  // on this connection), so whatever they share with the event loop they lock.
  void listenOnThread(EventHandler handle, std::function<void()> lost);
  // Whatever happened on the server before this call has been handed to `handle` by its return.
  void readSoFar();
  // Hands nothing more to `handle` or `lost`: what the reading thread has not handed over yet is
  // dropped, and by the return the thread has ended. Called before anything they use goes; then
  // readSoFar() reads nothing, and later calls do nothing. The destructor stops too.
  void stop();

private:
  explicit X11SideConnection(xcb_connection_t *connection);
  void readEvents();
  void readOnThread();
  void sendToReader(uint32_t serial);

  xcb_connection_t *m_connection;
  std::unique_ptr<QSocketNotifier> m_notifier;
  EventHandler m_handle;
  std::function<void()> m_lost;

  // The reading thread, and the markers sent through the server to learn how far it has read.
  std::thread m_reader;
  xcb_window_t m_markerWindow = XCB_NONE;
  std::mutex m_mutex;
  std::condition_variable m_markerRead;
  uint32_t m_markersSent = 0;
  uint32_t m_markersRead = 0;
  bool m_readerEnded = false;
  // Read by the reading thread too, which then drops what it reads up to the marker that ends it.
  std::atomic<bool> m_stopped{false};
};

} // namespace zorvane
