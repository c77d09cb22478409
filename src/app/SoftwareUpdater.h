#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorvane {

// A software-update framework as the application's updater drives it: its settings, its last
// check, user-initiated and background checks, and the outcome of a check. Linux has no such
// framework, so its implementation never starts.
class SoftwareUpdater : public QObject {
  Q_OBJECT

public:
  // The framework's own error domain; other domains are failures around it (network, system).
  static QString errorDomain() { return QStringLiteral("dev.zorvane.updates"); }

  using QObject::QObject;

  // Starts updating; the error text when that fails.
  virtual std::optional<QString> start() = 0;
  virtual bool canCheckForUpdates() const = 0;
  virtual bool automaticallyChecksForUpdates() const = 0;
  virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
  virtual bool automaticallyDownloadsUpdates() const = 0;
  virtual void setAutomaticallyDownloadsUpdates(bool on) = 0;
  // Invalid while no check has happened.
  virtual QDateTime lastUpdateCheckDate() const = 0;
  virtual void checkForUpdates() = 0;
  virtual void checkForUpdatesInBackground() = 0;

Q_SIGNALS:
  // Setting and state changes; may come from any thread.
  void canCheckForUpdatesChanged(bool value);
  void automaticallyChecksForUpdatesChanged(bool value);
  void automaticallyDownloadsUpdatesChanged(bool value);
  void lastUpdateCheckDateChanged(QDateTime value);
  // The outcomes of a check; may come from any thread.
  void foundValidUpdate(QString displayVersion);
  void didNotFindUpdate();
  void didAbort(QString domain, qint64 code);
};

using SoftwareUpdaterFactory = std::function<std::unique_ptr<SoftwareUpdater>()>;

// The updater of this platform.
SoftwareUpdaterFactory platformSoftwareUpdater();

} // namespace zorvane
