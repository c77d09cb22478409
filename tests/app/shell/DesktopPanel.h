#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <optional>

namespace zorvane::test {

// A StatusNotifierItem as a panel reaches it over the bus, by its service name.
class PanelItem {
public:
  explicit PanelItem(QString service, QDBusConnection bus = QDBusConnection::sessionBus())
      : m_service(std::move(service)), m_bus(std::move(bus)) {}

  // Its tooltip title, as a panel shows it on hover.
  std::optional<QString> toolTip() const;
  // A click on it; returns once the item has answered.
  bool activate(QPoint at) const;
  // A click on the menu entry whose label (mnemonics removed) is `label`.
  bool clickMenuEntry(const QString &label) const;

private:
  QString m_service;
  QDBusConnection m_bus;
};

// What a desktop panel is to a tray application on KDE or on GNOME with the AppIndicator extension:
// the StatusNotifierWatcher with a host registered. Applications register their items with it;
// the panel reads an item's tooltip, activates it and clicks the entries of its menu (DBusMenu).
class DesktopPanel final : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
  Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
  // Owns org.kde.StatusNotifierWatcher on `bus`; false when it could not.
  bool start(QDBusConnection bus = QDBusConnection::sessionBus());

  QStringList registeredItems() const { return m_items; }
  bool isHostRegistered() const { return true; }
  int protocolVersion() const { return 0; }

  // The first registered item's service, once there is one.
  std::optional<QString> item() const;
  // The item's tooltip, a click on it, a click on its menu (PanelItem).
  std::optional<QString> toolTip(const QString &item) const { return PanelItem(item, m_bus).toolTip(); }
  bool activate(const QString &item, QPoint at) const { return PanelItem(item, m_bus).activate(at); }
  bool clickMenuEntry(const QString &item, const QString &label) const {
    return PanelItem(item, m_bus).clickMenuEntry(label);
  }

public Q_SLOTS:
  void RegisterStatusNotifierItem(const QString &service);
  void RegisterStatusNotifierHost(const QString &service);

Q_SIGNALS:
  void StatusNotifierItemRegistered(const QString &service);
  void StatusNotifierItemUnregistered(const QString &service);
  void StatusNotifierHostRegistered();

private:
  QDBusConnection m_bus = QDBusConnection::sessionBus();
  QStringList m_items;
};

} // namespace zorvane::test
