/*
 * Finds out whether the Wayland compositor draws window frames itself and, if so, switches Qt's
 * own off through an environment variable. The compositor is asked over a short-lived second
 * connection whose registry lists what it offers. That answer goes through leaveToCompositor(),
 * where a setting of the user's wins, and ends in qputenv().
 */
#include "platform/WaylandWindowDecorations.h"

#include "platform/Logging.h"

#include <QGuiApplication>
#include <QProcessEnvironment>

#include <wayland-client.h>

#include <cstring>

namespace zorvane {

ZORVANE_LOGGING_CATEGORY(lcWayland, "wayland")

namespace {

// Whether the compositor offers server-side decorations (xdg-decoration), asked on a connection of
// our own so Qt's stays as Qt set it up.
bool compositorDecorates() {
  wl_display *display = wl_display_connect(nullptr);
  if (!display)
    return false;
  bool offered = false;
  wl_registry *registry = wl_display_get_registry(display);
  static const wl_registry_listener listener{
      [](void *data, wl_registry *, uint32_t, const char *interface, uint32_t) {
        if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0)
          *static_cast<bool *>(data) = true;
      },
      [](void *, wl_registry *, uint32_t) {}};
  wl_registry_add_listener(registry, &listener, &offered);
  // The server announces its globals before it answers the roundtrip, so once this returns without
  // error `offered` is final. The listener writes to that local only while events are dispatched
  // here.
  const bool answered = wl_display_roundtrip(display) >= 0;
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return answered && offered;
}

} // namespace

bool WaylandWindowDecorations::leaveToCompositor(const QProcessEnvironment &environment, bool compositorDecorates) {
  // Presence alone counts: a variable set to "0" or to nothing still keeps Qt's decorations.
  for (const char *name :
       {"QT_WAYLAND_DISABLE_WINDOWDECORATION", "QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", "QT_WAYLAND_DECORATION"}) {
    if (environment.contains(QLatin1String(name)))
      return false;
  }
  return compositorDecorates;
}

void WaylandWindowDecorations::applyToThisProcess() {
  // The "wayland-egl" platform is a user's explicit choice of GL.
  if (QGuiApplication::platformName() != QLatin1String("wayland"))
    return;
  if (!leaveToCompositor(QProcessEnvironment::systemEnvironment(), compositorDecorates()))
    return;
  qputenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1");
  qCInfo(lcWayland) << "the compositor decorates windows; Qt's own decorations, and the GL they load, are off";
}

} // namespace zorvane
