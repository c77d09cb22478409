#pragma once

#include <QObject>

#include <memory>
#include <vector>

namespace zorvane {

// Whether the desktop has a tray to show an icon in, and when one comes: a StatusNotifierItem host
// registered with the watcher on the session bus, or on X11 an XEmbed tray (the owner of the
// screen's tray selection). Qt chooses the kind of tray once, when the first tray icon is made, and
// never looks again: an icon made before the panel's host came would never show, so the icon waits
// for this to see one.
class TrayHostWatcher : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;

  struct Hosts {
    bool statusNotifierItem = false;
    bool xembed = false;
    // A StatusNotifierWatcher answers on the bus, with or without a host: the one that holds the
    // items a host shows, which may stay while the host restarts.
    bool statusNotifierWatcher = false;
    // The processes of the StatusNotifierItem hosts, which draw the icon in windows of their own:
    // a press there may be a click on it. A host owns a host name on the bus, or reads the item's
    // properties to show it; each is listed for as long as it is on the bus.
    std::vector<qint64> statusNotifierHostProcesses;
    bool any() const { return statusNotifierItem || xembed; }
    bool operator==(const Hosts &) const = default;
  };

  // The watcher for the running desktop: the session bus, and the X server under X11.
  static std::unique_ptr<TrayHostWatcher> forDesktop();

  // The hosts there are, once known: none until the session bus has answered.
  const Hosts &hosts() const { return m_hosts; }

Q_SIGNALS:
  // A host came, or went.
  void hostsChanged();

protected:
  void setHosts(const Hosts &hosts);

private:
  Hosts m_hosts;
};

} // namespace zorvane
