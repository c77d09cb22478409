#pragma once

#include <QRect>
#include <QStringList>

#include <optional>

namespace zorvane::test {

// The private session's own tray hosts (session-services' tray-host script): a panel that comes
// late, restarts or is busy, as at a login or a panel's crash.
namespace TrayHosts {

// An XEmbed tray, a StatusNotifierItem watcher and host, or the watcher alone (the test is the host).
enum class Kind { xembed, sni, sniWatcher };

// Each returns once the host is ready, or gone; false (with the reason on standard error) when it
// could not.
bool start(Kind kind);
bool stop(Kind kind);

// The running StatusNotifierItem host's process, or 0.
qint64 sniHostProcess();
// The items registered with the session's StatusNotifierItem watcher (their bus names).
QStringList registeredItems();
// Where the StatusNotifierItem host's bar along the top shows the application's icon, found on the
// screen by the icon's tile colour; none while it shows no such icon.
std::optional<QRect> sniIconPlace();

} // namespace TrayHosts
} // namespace zorvane::test
