#pragma once

#include "auth/ConnectionDiagnostic.h"
#include "auth/GitHubSession.h"
#include "config/Config.h"
#include "menubar/StatusItemController.h"
#include "notifications/NativeReviewNotifier.h"
#include "platform/NotificationCenter.h"
#include "platform/Timers.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace zorvane {

class ActivityNotificationCoordinator;
class AppState;
class AppUpdater;
class AvatarCache;
class Clipboard;
class Clock;
class EventClient;
class GitHubNotificationPoller;
class HttpTransport;
class InfoDictionary;
class OutsideClickMonitor;
class RefreshCoordinator;
class SettingsWindowController;
class TrayHostWatcher;
class UrlOpener;
class WakeSource;

// The application's spine: builds every long-lived object once at launch and wires them together,
// keeps the services that depend on the credential in line with the authentication mode and the
// sign-in state, connects the settings window to the running services, and runs the notification
// smoke test. Main thread only; every coroutine it starts holds it weakly.
class AppDelegate final : public QObject {
  Q_OBJECT

public:
  // What the delegate is built over: the real desktop in the application, fakes in tests.
  struct Services {
    QStringList arguments;
    // Needed by everything but the notification smoke test.
    std::optional<GitHubSession> session;
    // The transport every client sends through.
    std::shared_ptr<HttpTransport> transport;
    QUrl gitHubAPIRoot;
    // GitHub's web host: sign-in and the settings window's links.
    QUrl gitHubWebRoot;
    // Empty: no event service is configured, and there is no event connection.
    QUrl eventBaseURL;
    std::shared_ptr<NotificationCenter> notificationCenter;
    // None: wake-ups go unnoticed.
    WakeSource *wakeSource = nullptr;
    UrlOpener *urlOpener = nullptr;
    Clipboard *clipboard = nullptr;
    AvatarCache *avatars = nullptr;
    AppUpdater *updater = nullptr;
    QString configPath;
    // None: the notification history lives in memory only.
    std::optional<QString> historyPath;
    std::function<void(bool)> launchAtLogin;
    const Clock *clock = nullptr;
    Timers *timers = nullptr;
    // Asks the application to quit.
    std::function<void()> terminate;
    // One line for standard error.
    std::function<void(const QString &)> reportError;
    // Mouse-downs in other applications, which close the popover. None: only losing activation does.
    OutsideClickMonitor *outsideClicks = nullptr;
    // When the desktop has a tray for the icon. None: no tray icon.
    TrayHostWatcher *trayHosts = nullptr;
  };

  // What the start-up task does, in this order.
  enum class StartupAction { showSettings, synchronizeAuthentication };
  static const std::vector<StartupAction> signedInStartup;
  static const std::vector<StartupAction> signedOutStartup;

  // The poll timer's interval and the least time between poll-driven refreshes.
  static constexpr std::chrono::seconds notificationPollInterval{60};
  static constexpr double pollRefreshMinimumInterval = 240;
  // How long the smoke test waits before it looks at the delivered notifications.
  static constexpr std::chrono::seconds smokeTestWait{3};

  explicit AppDelegate(Services services, QObject *parent = nullptr);
  ~AppDelegate() override;

  void applicationDidFinishLaunching();
  void applicationWillTerminate();
  // The application was launched again while this copy runs: the settings window comes forward, the
  // way in also on a desktop without a tray.
  void applicationShouldHandleReopen();

  // The event service's base URL: `infoDictionaryValue` when it is text naming an https URL with a
  // host, else none (an empty URL): there is no built-in service.
  static QUrl eventBaseURL(const QVariant &infoDictionaryValue);
  static QUrl configuredEventBaseURL(const InfoDictionary &info);
  // The row limit of each popover section, by section id.
  static std::map<QString, qint64> inboxSectionLimits(const Config &config);
  // The refresh timer's interval for `refreshMinutes`, clamped to 1 ... 1440 minutes.
  static std::chrono::seconds refreshInterval(qint64 minutes);
  // The teams the event connection subscribes to: the configured ones, then the discovered ones.
  static std::vector<QString> eventTeams(const Config &config, const std::vector<QString> &discoveredReviewTeams);
  // The smoke test's verdict line, newline included.
  static QString smokeTestReport(bool sent, int attachments);

  // The settings window's live status rows: the service rows, "sync" and "schedule".
  std::vector<ConnectionDiagnostic> connectionStatus() const;

  // What launch built, for the shell and for tests; null before launch (and in smoke-test mode).
  AppState *state() const { return m_state.get(); }
  StatusItemController *controller() const { return m_controller; }
  RefreshCoordinator *refreshCoordinator() const { return m_refreshCoordinator.get(); }
  EventClient *eventClient() const { return m_eventClient.get(); }
  GitHubNotificationPoller *notificationPoller() const { return m_notificationPoller.get(); }
  SettingsWindowController *settingsController() const { return m_settingsController.get(); }
  ActivityNotificationCoordinator *notificationCoordinator() const { return m_notificationCoordinator.get(); }
  qint64 refreshGeneration() const { return m_refreshGeneration; }
  // The running timers' intervals; none when not scheduled.
  std::optional<std::chrono::milliseconds> refreshTimerInterval() const;
  bool hasNotificationTimer() const { return m_notificationTimer != nullptr; }
  // Whether the start-up task has run to its end.
  bool hasFinishedStartup() const { return m_startupFinished; }

private:
  void scheduleTimer(qint64 minutes);
  void installStatusItemCallbacks();
  void installStateChangeHandler();
  void showSettings(bool activate);
  void saveSettings(const Config &config);
  void authenticationChanged();
  void workspaceDidWake();
  void openNotificationLink(const NotificationCenter::Response &response);

  static QCoro::Task<void> startup(QPointer<AppDelegate> self, Config config);
  static QCoro::Task<void> synchronizeAuthenticationLifecycle(QPointer<AppDelegate> self);
  static QCoro::Task<void> configureNotificationPolling(QPointer<AppDelegate> self, Config::AuthenticationMode mode);
  static QCoro::Task<void> restartRealtimeAfterWake(QPointer<AppDelegate> self);
  static QCoro::Task<void> applySavedSettings(QPointer<AppDelegate> self, Config config,
                                              Config::AuthenticationMode oldMode);
  static QCoro::Task<void> reconnect(QPointer<AppDelegate> self);
  static QCoro::Task<void> runNotificationSmokeTest(QPointer<AppDelegate> self);

  Services m_services;
  qint64 m_refreshGeneration = 0;
  std::shared_ptr<AppState> m_state;
  QPointer<StatusItemController> m_controller;
  std::unique_ptr<Timers::Pending> m_timer;
  std::optional<std::chrono::milliseconds> m_timerInterval;
  std::unique_ptr<SettingsWindowController> m_settingsController;
  std::shared_ptr<RefreshCoordinator> m_refreshCoordinator;
  std::shared_ptr<EventClient> m_eventClient;
  std::shared_ptr<GitHubNotificationPoller> m_notificationPoller;
  std::unique_ptr<Timers::Pending> m_notificationTimer;
  std::shared_ptr<ActivityNotificationCoordinator> m_notificationCoordinator;
  NativeReviewNotifier m_nativeNotifier;
  bool m_startupFinished = false;
  QList<QMetaObject::Connection> m_observers;
};

} // namespace zorvane
