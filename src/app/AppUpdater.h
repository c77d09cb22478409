#pragma once

#include "app/SoftwareUpdater.h"
#include "platform/InfoDictionary.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace zorvane {

// Whether this copy of the application may update itself.
namespace AppUpdateConfiguration {

// The information keys that name the update feed and the key that signs updates.
inline constexpr char feedURLKey[] = "ZorvaneUpdateFeedURL";
inline constexpr char publicKeyKey[] = "ZorvaneUpdatePublicKey";

// The built-in feed address, a build setting.
QString builtInFeedURL();

// Only an application bundle (path ending ".app") with updates switched on, the built-in feed and
// a 32-byte public key in standard Base64 may update.
bool isEnabled(const QString &bundlePath, const InfoDictionary &info, const QString &feedURL = builtInFeedURL());

} // namespace AppUpdateConfiguration

// The application's software updater on the main thread: whether it runs, its settings and last
// check mirrored for the settings window, user-initiated checks, and a one-line status.
class AppUpdater final : public QObject {
  Q_OBJECT

public:
  AppUpdater(InfoDictionary info, QString bundlePath, SoftwareUpdaterFactory factory, QObject *parent = nullptr);
  ~AppUpdater() override;

  // The process's updater over the compiled-in values and this platform's framework.
  static AppUpdater &shared();

  bool canCheckForUpdates() const { return m_canCheckForUpdates; }
  bool automaticallyChecks() const { return m_automaticallyChecks; }
  bool automaticallyInstalls() const { return m_automaticallyInstalls; }
  // Invalid until a check is known.
  QDateTime lastCheckedAt() const { return m_lastCheckedAt; }
  QString status() const { return m_status; }
  // The running updater; none until start() succeeded. The settings write its two automatic
  // settings through it.
  SoftwareUpdater *controller() const { return m_controller.get(); }

  // Starts updating once, when this copy may update.
  void start();
  // A check the user asked for; nothing unless a check may start now.
  void checkForUpdates();

  // The status text of a check that ended with an error.
  static QString failureMessage(const QString &domain, qint64 code);

  // Brings the application forward before a user-initiated check; installed by the shell.
  std::function<void()> activateApplication;

Q_SIGNALS:
  void changed();

private:
  void bind(SoftwareUpdater &updater);
  void setStatusLater(QString status);
  template <class T> void assign(T &field, T value);

  InfoDictionary m_info;
  QString m_bundlePath;
  SoftwareUpdaterFactory m_factory;
  bool m_canCheckForUpdates = false;
  bool m_automaticallyChecks = false;
  bool m_automaticallyInstalls = false;
  QDateTime m_lastCheckedAt;
  QString m_status;
  std::unique_ptr<SoftwareUpdater> m_controller;
};

} // namespace zorvane
