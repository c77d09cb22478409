#include "app/shell/Application.h"

#include "app/AppUpdater.h"
#include "app/LaunchAtLogin.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/Endpoints.h"
#include "app/shell/TrayApplication.h"
#include "auth/GitHubAuthClient.h"
#include "auth/GitHubSession.h"
#include "github/GitHubConnection.h"
#include "menubar/AvatarCache.h"
#include "notifications/ActivityNotificationCoordinator.h"
#include "platform/Cancellation.h"
#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/DBusNotificationCenter.h"
#include "platform/InfoDictionary.h"
#include "platform/InstanceLock.h"
#include "platform/NetworkHttpTransport.h"
#include "platform/OutsideClickMonitor.h"
#include "platform/ReopenService.h"
#include "platform/TerminationSignals.h"
#include "platform/WaylandWindowDecorations.h"
#include "platform/Timers.h"
#include "platform/TrayHostWatcher.h"
#include "platform/UrlOpener.h"
#include "platform/WakeSource.h"
#include "settings/SettingsWindowController.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace zorvane::Application {

namespace {

// How long a second launch waits for the running copy to answer; a copy that is stopped or hung
// does not, and the second launch then says that a copy runs.
constexpr std::chrono::seconds reopenAnswerLimit{10};

void printError(const QString &line) {
  std::fputs(line.toLocal8Bit().constData(), stderr);
  std::fflush(stderr);
}

// The smoke test's verdict is all it writes: no log line of any level, Qt's own included, whatever
// QT_LOGGING_RULES turns on. A fatal one still shows, as the process ends with it and no verdict follows.
void onlyFatalMessages(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  if (type == QtFatalMsg)
    printError(qFormatLogMessage(type, context, message) + QLatin1Char('\n'));
}

// The smoke test builds only what it uses: the notification centre, the link opener for a click on
// its notification, the clock and the timers. Its verdict is all it writes, so it may run beside a
// running copy.
int runNotificationSmokeTest(const QStringList &arguments) {
  AppDelegate::Services services;
  services.arguments = arguments;
  services.notificationCenter = std::make_shared<DBusNotificationCenter>();
  services.urlOpener = &DesktopUrlOpener::shared();
  services.configPath = Config::filePath();
  services.clock = &Clock::system();
  services.timers = &Timers::system();
  services.terminate = [] { QCoreApplication::quit(); };
  services.reportError = printError;
  AppDelegate delegate(std::move(services));
  QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
  QApplication::exec();
  return 0;
}

} // namespace

int run(int argc, char **argv) {
  const bool smokeTest = std::any_of(argv + 1, argv + argc, [](const char *argument) {
    return std::strcmp(argument, "--send-test-notification") == 0;
  });
  // Before the application object, which may log as it starts.
  if (smokeTest)
    qInstallMessageHandler(onlyFatalMessages);
  TrayApplication app(argc, argv);
  // Long work on the shared pool stops when the application quits: the process waits for it.
  Cancellation::raiseWhenQuitting(app);
  QApplication::setApplicationName(QStringLiteral("zorvane"));
  QApplication::setDesktopFileName(QStringLiteral("zorvane"));
  // A tray application: closing the settings window leaves it running.
  QApplication::setQuitOnLastWindowClosed(false);

  const QStringList arguments = QApplication::arguments();
  if (smokeTest)
    return runNotificationSmokeTest(arguments);
  WaylandWindowDecorations::applyToThisProcess();

  QStringList endpointErrors;
  const Endpoints endpoints =
      Endpoints::fromEnvironment(QProcessEnvironment::systemEnvironment(),
                                 {GitHubConnection::defaultAPIRoot(), GitHubAuthClient::defaultWebRoot(),
                                  AppDelegate::configuredEventBaseURL(InfoDictionary::main())},
                                 &endpointErrors);
  if (!endpointErrors.isEmpty()) {
    for (const QString &error : std::as_const(endpointErrors))
      printError(error + QLatin1Char('\n'));
    return 2;
  }

  // Each may be a link into the user's dotfiles, and the autostart entry is elsewhere: their
  // killed writes' temporaries are there.
  InstanceLock lock(
      InstanceLock::defaultPath(),
      {Config::filePath(), ActivityNotificationCoordinator::defaultStoragePath(), LaunchAtLogin::defaultEntryPath()});
  if (!lock.tryLock()) {
    // A launch while a copy runs opens that copy's settings window.
    if (lock.isHeldByAnotherCopy() && ReopenService::askRunningCopy(reopenAnswerLimit))
      return 0;
    printError(lock.errorText() + QLatin1Char('\n'));
    return 1;
  }

  auto transport = std::make_shared<NetworkHttpTransport>();
  GitHubSession::setShared(GitHubSession::makeDefault(transport, endpoints.gitHubWeb));
  LogindWakeSource wakeSource;
  AvatarCache avatars(AvatarCache::defaultCacheFolder());
  const std::unique_ptr<OutsideClickMonitor> outsideClicks = OutsideClickMonitor::forDesktop();
  const std::unique_ptr<TrayHostWatcher> trayHosts = TrayHostWatcher::forDesktop();

  AppDelegate::Services services{
      arguments,
      GitHubSession::shared(),
      transport,
      endpoints.gitHubAPI,
      endpoints.gitHubWeb,
      endpoints.events,
      std::make_shared<DBusNotificationCenter>(),
      &wakeSource,
      &DesktopUrlOpener::shared(),
      &DesktopClipboard::shared(),
      &avatars,
      &AppUpdater::shared(),
      Config::filePath(),
      ActivityNotificationCoordinator::defaultStoragePath(),
      [](bool enabled) { LaunchAtLogin::set(enabled); },
      &Clock::system(),
      &Timers::system(),
      [] { QCoreApplication::quit(); },
      printError,
      outsideClicks.get(),
      trayHosts.get(),
  };
  AppDelegate delegate(std::move(services));
  AppUpdater::shared().activateApplication = [&delegate] {
    SettingsWindowController *settings = delegate.settingsController();
    if (settings && settings->window() && settings->window()->isVisible()) {
      settings->window()->raise();
      settings->window()->activateWindow();
    }
  };

  ReopenService reopen([&delegate] { delegate.applicationShouldHandleReopen(); });
  TerminationSignals terminationSignals([](int) { QCoreApplication::quit(); });
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
  QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
  app.exec();
  return 0;
}

} // namespace zorvane::Application
