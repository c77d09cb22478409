#include "platform/X11SideConnection.h"

#include <QObject>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>

namespace zorvane {

std::unique_ptr<X11SideConnection> X11SideConnection::open(int *screen) {
  xcb_connection_t *connection = xcb_connect(nullptr, screen);
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return nullptr;
  }
  return std::unique_ptr<X11SideConnection>(new X11SideConnection(connection));
}

X11SideConnection::X11SideConnection(xcb_connection_t *connection) : m_connection(connection) {}

X11SideConnection::~X11SideConnection() {
  m_notifier.reset();
  xcb_disconnect(m_connection);
}

void X11SideConnection::listen(EventHandler handle, std::function<void()> lost) {
  m_handle = std::move(handle);
  m_lost = std::move(lost);
  m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
  QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readEvents(); });
  readEvents();
}

void X11SideConnection::readSoFar() {
  std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
  readEvents();
}

void X11SideConnection::readEvents() {
  if (!m_notifier || !m_notifier->isEnabled())
    return;
  while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
    m_handle(*event);
    std::free(event);
  }
  if (xcb_connection_has_error(m_connection)) {
    m_notifier->setEnabled(false);
    if (m_lost)
      m_lost();
  }
}

} // namespace zorvane
