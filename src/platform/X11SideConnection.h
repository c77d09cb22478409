#pragma once

#include <xcb/xcb.h>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace zorvane {

// A connection of its own to the X server, beside Qt's, so Qt's stays as Qt set it up: what is
// selected or asked on it concerns nobody else. Its events are read on the Qt event loop, each one
// handed over as it comes; once the connection breaks it is read no more.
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

  // From now on every event goes to `handle`, those already queued first; `lost` is told once when
  // the connection breaks.
  void listen(EventHandler handle, std::function<void()> lost);
  // A round trip to the server, then the events it sent before its answer are handled: whatever
  // happened on the server before this call has been seen by its return.
  void readSoFar();

private:
  explicit X11SideConnection(xcb_connection_t *connection);
  void readEvents();

  xcb_connection_t *m_connection;
  std::unique_ptr<QSocketNotifier> m_notifier;
  EventHandler m_handle;
  std::function<void()> m_lost;
};

} // namespace zorvane
