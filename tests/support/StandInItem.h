#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace zorvane::test {

// An item where Qt's tray icon puts one on the bus (org.kde.StatusNotifierItem at
// /StatusNotifierItem), with a few properties for hosts to read and the activation they call.
class StandInItem : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
  Q_PROPERTY(QString Title READ title)
  Q_PROPERTY(QString Status READ status)

public:
  QString title() const { return QStringLiteral("Zorvane"); }
  QString status() const { return QStringLiteral("Active"); }

  // Puts it on `bus`; false when it could not.
  bool exportOn(QDBusConnection bus) {
    return bus.registerObject(QStringLiteral("/StatusNotifierItem"), this,
                              QDBusConnection::ExportAllProperties | QDBusConnection::ExportAllSlots);
  }

public Q_SLOTS:
  void Activate(int, int) {}
};

} // namespace zorvane::test
