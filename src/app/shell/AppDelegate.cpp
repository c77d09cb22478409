/*
 * Builds the running application from the services handed to it and steers it from launch to exit:
 * refreshes, sign-in changes, settings saves, wake-ups and notification clicks. Launch creates the
 * state, the menu-bar controller and the coordinators, then wires them with callbacks holding
 * shared, weak or QPointer handles. Work that waits runs in static or free coroutines that copy
 * what they need, since the delegate may be gone when they resume. A refresh goes from the
 * coordinator through refreshOperation to the state and then to the notifications. The refresh
 * generation, raised by sign-in changes, reconnects and saves, keeps an outdated refresh from
 * notifying.
 */
#include "app/shell/AppDelegate.h"

#include "app/AppState.h"
#include "app/AppUpdater.h"
#include "app/EventClient.h"
#include "app/Feedback.h"
#include "app/GitHubNotificationPoller.h"
#include "app/GitHubPullRequestClient.h"
#include "app/RefreshCoordinator.h"
#include "auth/AuthenticationNotifications.h"
#include "inbox/GitHubInbox.h"
#include "inbox/QueryPlan.h"
#include "menubar/StatusItemController.h"
#include "notifications/ActivityNotificationCoordinator.h"
#include "platform/DateText.h"
#include "platform/InfoDictionary.h"
#include "platform/Logging.h"
#include "platform/WakeSource.h"
#include "settings/SettingsViewModel.h"
#include "settings/SettingsWindowController.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

namespace zorvane {

ZORVANE_LOGGING_CATEGORY(lcApp, "app")

namespace {

// A free coroutine instead of a coroutine lambda: its frame holds its own copy of the coordinator,
// whereas a lambda's captures live in the closure and vanish with it. It places the request and
// ends without waiting for the refresh.
QCoro::Task<void> requestRefreshFrom(std::shared_ptr<RefreshCoordinator> coordinator) {
  coordinator->requestRefresh();
  co_return;
}

// False once the delegate is gone or a later change has raised the generation, so results that
// took time to gather can be dropped.
QCoro::Task<bool> isCurrentGeneration(QPointer<AppDelegate> delegate, qint64 generation) {
  co_return delegate && delegate->refreshGeneration() == generation;
}

// One refresh as the coordinator runs it: the state first, then the notification pass. The pass is
// skipped when the generation moved meanwhile: if the refresh began at 4 and a settings save made
// it 5, the results belong to the old settings. It is skipped too when the login is unknown.
QCoro::Task<void> refreshOperation(std::weak_ptr<AppState> weakState, QPointer<AppDelegate> delegate,
                                   std::shared_ptr<ActivityNotificationCoordinator> notifications,
                                   GitHubAPIClient client) {
  std::shared_ptr<AppState> state = weakState.lock();
  if (!state)
    co_return;
  const std::optional<qint64> generation =
      delegate ? std::optional<qint64>(delegate->refreshGeneration()) : std::nullopt;
  co_await state->refresh();
  // A delegate destroyed during the wait yields an empty value, which differs from the starting
  // number and ends the operation here. Had it been gone from the start, both values would be
  // empty and the test of `generation` below ends it.
  const std::optional<qint64> after = delegate ? std::optional<qint64>(delegate->refreshGeneration()) : std::nullopt;
  if (after != generation)
    co_return;
  AppState::NotificationContext context = state->notificationContext();
  // The context was taken by value, so the state can be let go now. Kept, it would stay alive
  // through the whole notification pass even after the delegate had dropped it.
  state.reset();
  if (!context.login || !generation)
    co_return;
  ActivityNotificationCoordinator::IsCurrent isCurrent = [delegate, value = *generation] {
    return isCurrentGeneration(delegate, value);
  };
  co_await notifications->refresh(std::move(client), std::move(context.config), *context.login,
                                  std::move(context.teams), std::move(context.members),
                                  std::move(context.followingPullRequests), std::move(isCurrent));
}

// Takes the client and teams by value: the state-change handler starts this without awaiting it,
// so the coroutine must own what it uses until the update ends.
QCoro::Task<void> updateEventTeams(std::shared_ptr<EventClient> client, std::vector<QString> teams) {
  co_await client->updateTeams(std::move(teams));
}

// A request from a poll carries a minimum interval, so news found by several polls in a row shares
// one postponed refresh. The frame owns poller and coordinator, which lets a running poll finish
// after its timer has been replaced.
QCoro::Task<void> pollThenRefresh(std::shared_ptr<GitHubNotificationPoller> poller,
                                  std::shared_ptr<RefreshCoordinator> coordinator) {
  const bool hasNews = co_await poller->poll();
  if (hasNews)
    coordinator->requestRefresh(AppDelegate::pollRefreshMinimumInterval);
}

QCoro::Task<bool> sendTestNotification(NativeReviewNotifier notifier, Config::Notifications settings) {
  // Applied before sending, so a test from the settings window follows the values the window
  // passes.
  notifier.update(std::move(settings));
  co_return co_await notifier.sendTestNotification();
}

QCoro::Task<std::vector<ConnectionDiagnostic>> connectionStatusOf(QPointer<AppDelegate> delegate) {
  // The settings window may ask after the delegate is gone, and then gets an empty list.
  if (!delegate)
    co_return std::vector<ConnectionDiagnostic>();
  co_return delegate->connectionStatus();
}

// Whether a save changes what the popover shows of the data it already has.
bool changesPresentation(const Config &before, const Config &after) {
  const Config::InboxPresentation &a = before.inboxPresentation;
  const Config::InboxPresentation &b = after.inboxPresentation;
  return a.showTeamAttentionDrafts != b.showTeamAttentionDrafts || a.showBotPRDrafts != b.showBotPRDrafts ||
         a.teamAttentionMaxRows != b.teamAttentionMaxRows || a.botPRMaxRows != b.botPRMaxRows ||
         a.sectionOrder != b.sectionOrder || a.options != b.options || before.myTeam != after.myTeam ||
         before.following != after.following || before.showMoreRow != after.showMoreRow || before.sort != after.sort;
}

} // namespace

// startup() runs these in list order: a signed-out user sees the settings window first, and the
// synchronization after it leaves the event client stopped if nobody is signed in by then.
const std::vector<AppDelegate::StartupAction> AppDelegate::signedInStartup{StartupAction::synchronizeAuthentication};
const std::vector<AppDelegate::StartupAction> AppDelegate::signedOutStartup{StartupAction::showSettings,
                                                                            StartupAction::synchronizeAuthentication};

// The notifier is built from m_services, not from the moved-from parameter, so m_services must be
// declared ahead of it in the class. The clock is dereferenced here and must not be null.
AppDelegate::AppDelegate(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services)),
      m_nativeNotifier(m_services.notificationCenter, *m_services.clock) {}

// Disconnecting first keeps a sign-in or wake signal from starting work during teardown. The event
// client is stopped explicitly because the state-change handler and running coroutines share
// ownership of it, so dropping this pointer need not end it.
AppDelegate::~AppDelegate() {
  for (const QMetaObject::Connection &connection : std::as_const(m_observers))
    disconnect(connection);
  if (m_eventClient)
    m_eventClient->stop();
}

// ---- Launch ----

void AppDelegate::applicationDidFinishLaunching() {
  Q_ASSERT(QThread::currentThread() == thread());
  // No activation policy on Linux: a tray application has no dock entry, and closing the settings
  // window never quits it (main sets that).

  // The notification centre is always there to answer clicks: there is no application bundle to ask
  // about first.
  QPointer<AppDelegate> self(this);
  // Registered ahead of the smoke-test branch, so clicks are answered in that mode as well.
  m_services.notificationCenter->setResponseHandler([self](NotificationCenter::Response response) {
    if (self)
      self->openNotificationLink(response);
  });

  // The smoke test leaves here, before the state, the controller, the coordinators and the timer
  // exist. Methods reachable afterwards must cope with their absence.
  if (m_services.arguments.contains(QStringLiteral("--send-test-notification"))) {
    runNotificationSmokeTest(self);
    return;
  }

  Q_ASSERT(m_services.session);
  if (m_services.updater)
    m_services.updater->start();

  const Config config = Config::load(m_services.configPath);

  const GitHubAPIClient client(m_services.session->tokenProvider(*m_services.clock), m_services.transport,
                               m_services.gitHubAPIRoot);
  m_state = std::make_shared<AppState>(std::make_shared<GitHubPullRequestClient>(client), config, m_services.configPath,
                                       *m_services.clock);

  m_controller = new StatusItemController(*m_services.urlOpener, *m_services.clipboard, *m_services.clock,
                                          m_services.avatars, m_services.outsideClicks, m_services.trayHosts, this);
  m_controller->install();

  NativeReviewNotifier notifier = m_nativeNotifier;
  m_notificationCoordinator = std::make_shared<ActivityNotificationCoordinator>(
      m_services.historyPath,
      [notifier](ActivityNotification notification) mutable { return notifier.deliver(std::move(notification)); },
      *m_services.clock);

  std::weak_ptr<AppState> weakState = m_state;
  // The operation holds the state weakly, and a refresh that begins after the state is gone ends
  // at once. It owns the notification coordinator and a copy of the client.
  RefreshCoordinator::Operation operation = [weakState, self, notifications = m_notificationCoordinator, client] {
    return refreshOperation(weakState, self, notifications, client);
  };
  m_refreshCoordinator =
      std::make_shared<RefreshCoordinator>(std::move(operation), *m_services.clock, *m_services.timers);

  m_eventClient = std::make_shared<EventClient>(m_services.eventBaseURL, m_services.transport,
                                                m_services.session->tokenProvider(*m_services.clock),
                                                EventClient::Jitter(), *m_services.clock, *m_services.timers);

  // Both calls copy member pointers into callbacks, so they must come after the state, the
  // controller, the refresh coordinator and the event client are created; an earlier call would
  // capture null pointers.
  installStatusItemCallbacks();
  installStateChangeHandler();

  m_observers << connect(&AuthenticationNotifications::shared(),
                         &AuthenticationNotifications::gitHubAuthenticationChanged, this,
                         &AppDelegate::authenticationChanged);
  if (m_services.wakeSource)
    m_observers << connect(m_services.wakeSource, &WakeSource::didWake, this, &AppDelegate::workspaceDidWake);

  // Starts on a later turn of the event loop, after launching has returned.
  QMetaObject::invokeMethod(
      this, [self, config] { startup(self, config); }, Qt::QueuedConnection);

  scheduleTimer(config.refreshMinutes);

  // Opens the window without activating it. The state and the refresh coordinator must exist by
  // now, or showSettings() returns without showing anything.
  if (m_services.arguments.contains(QStringLiteral("--background-settings")))
    showSettings(false);
}

QCoro::Task<void> AppDelegate::startup(QPointer<AppDelegate> self, Config config) {
  if (!self)
    co_return;
  // A copy on the coroutine's frame, so the wait does not depend on a delegate that may be
  // destroyed meanwhile. The mode is set before asking, because the answer is wanted for the
  // configured way of signing in.
  GitHubSession session = *self->m_services.session;
  session.setAuthenticationMode(config.authenticationMode);
  const bool signedIn = co_await session.isAuthenticated();
  for (const StartupAction action : signedIn ? signedInStartup : signedOutStartup) {
    if (!self)
      co_return;
    switch (action) {
    case StartupAction::showSettings:
      self->showSettings(true);
      break;
    case StartupAction::synchronizeAuthentication:
      co_await synchronizeAuthenticationLifecycle(self);
      break;
    }
  }
  if (self)
    self->m_startupFinished = true;
}

void AppDelegate::scheduleTimer(qint64 minutes) {
  // The old timer goes before the new one starts, so two do not tick side by side. The callback
  // copies the coordinator as it is now, so m_refreshCoordinator must already be set.
  m_timer.reset();
  const std::chrono::milliseconds interval = refreshInterval(minutes);
  std::shared_ptr<RefreshCoordinator> coordinator = m_refreshCoordinator;
  m_timer = m_services.timers->repeat(interval, [coordinator] { coordinator->requestRefresh(); });
  m_timerInterval = interval;
}

// Empty until scheduleTimer() has run, as in the smoke test.
std::optional<std::chrono::milliseconds> AppDelegate::refreshTimerInterval() const {
  return m_timer ? m_timerInterval : std::nullopt;
}

void AppDelegate::installStatusItemCallbacks() {
  QPointer<AppDelegate> self(this);
  std::weak_ptr<AppState> weakState = m_state;
  std::shared_ptr<RefreshCoordinator> coordinator = m_refreshCoordinator;
  // A manual refresh carries no minimum interval, unlike one prompted by a poll. Hiding and
  // restoring below reach the state through a weak pointer and do nothing once it is gone.
  m_controller->onRefresh = [coordinator] { coordinator->requestRefresh(); };
  m_controller->onSettings = [self] {
    if (self)
      self->showSettings(true);
  };
  m_controller->onHidePullRequest = [weakState](const PullRequest &pullRequest) {
    if (auto state = weakState.lock())
      state->hidePullRequest(pullRequest);
  };
  m_controller->onRestoreHiddenPullRequest = [weakState](const QString &id) {
    if (auto state = weakState.lock())
      state->restoreHiddenPullRequest(id);
  };
  m_controller->onClearHiddenPullRequests = [weakState] {
    if (auto state = weakState.lock())
      state->clearHiddenPullRequests();
  };
  m_controller->onQuit = m_services.terminate;
  m_controller->feedbackLink = [] { return Feedback::currentMailURL(); };
}

void AppDelegate::installStateChangeHandler() {
  QPointer<StatusItemController> controller = m_controller;
  std::weak_ptr<AppState> weakState = m_state;
  std::shared_ptr<EventClient> eventClient = m_eventClient;
  // The state owns this handler, so it is captured weakly: a shared pointer would make a cycle and
  // keep the state alive for good.
  m_state->setOnChange([controller, weakState, eventClient] {
    const std::shared_ptr<AppState> state = weakState.lock();
    if (!controller || !state)
      return;
    // The loading view is for the first load alone. During later refreshes the existing rows stay,
    // and update() is told that loading is under way.
    if (state->isLoading() && !state->hasLoadedOnce()) {
      controller->showLoading();
      return;
    }
    const Config &config = state->config();
    // Waits until loading has ended, so that teams discovered by the refresh can join the
    // configured ones. The task is not awaited; a QCoro task runs on after its handle is dropped.
    if (!state->isLoading() && config.authenticationMode == Config::AuthenticationMode::githubApp)
      updateEventTeams(eventClient, eventTeams(config, state->discoveredReviewTeams()));
    controller->update(state->displayInbox(), state->error(), state->isLoading(), config, inboxSectionLimits(config));
  });
}

// ---- Authentication lifecycle ----

QCoro::Task<void> AppDelegate::synchronizeAuthenticationLifecycle(QPointer<AppDelegate> self) {
  if (!self || !self->m_state || !self->m_eventClient || !self->m_refreshCoordinator)
    co_return;
  // Owned copies for the waits below, as the delegate and its members can vanish at a suspension.
  // `self` is still tested afterwards so that nothing is started for a delegate that is gone.
  std::shared_ptr<AppState> state = self->m_state;
  std::shared_ptr<EventClient> eventClient = self->m_eventClient;
  std::shared_ptr<RefreshCoordinator> coordinator = self->m_refreshCoordinator;
  NativeReviewNotifier notifier = self->m_nativeNotifier;
  GitHubSession session = *self->m_services.session;

  notifier.update(state->config().notifications);
  session.setAuthenticationMode(state->config().authenticationMode);
  // Comes before the signed-in check. In CLI mode it awaits a first poll, so the steps below wait
  // for that poll to end.
  co_await configureNotificationPolling(self, state->config().authenticationMode);
  const bool signedIn = co_await session.isAuthenticated();
  if (!self)
    co_return;
  // Signed out: the event connection is ended, and neither authorization nor a refresh is
  // requested here.
  if (!signedIn) {
    eventClient->stop();
    co_return;
  }
  co_await notifier.requestAuthorization();
  if (!self)
    co_return;
  // The mode is read again because a save during the waits may have changed it. CLI mode gets its
  // hints from notification polls, so the event client is stopped before the refresh is requested.
  if (state->config().authenticationMode == Config::AuthenticationMode::githubCLI) {
    eventClient->stop();
    coordinator->requestRefresh();
    co_return;
  }
  // Hints from the event client become coordinator requests, so a burst of them collapses into one
  // pending refresh. The request that follows brings the inbox up to date without waiting for a
  // hint.
  eventClient->start(eventTeams(state->config(), state->discoveredReviewTeams()),
                     [coordinator] { return requestRefreshFrom(coordinator); });
  coordinator->requestRefresh();
}

QCoro::Task<void> AppDelegate::configureNotificationPolling(QPointer<AppDelegate> self,
                                                            Config::AuthenticationMode mode) {
  if (!self)
    co_return;
  // Stops the old polling in both modes. Outside CLI mode the poller is also reset but kept;
  // connectionStatus() does not ask it then.
  self->m_notificationTimer.reset();
  if (mode != Config::AuthenticationMode::githubCLI) {
    if (self->m_notificationPoller)
      self->m_notificationPoller->reset();
    co_return;
  }
  // Refers into the delegate, so it must not be used after the wait that ends this method.
  const Services &services = self->m_services;
  auto poller = std::make_shared<GitHubNotificationPoller>(
      GitHubConnection(services.session->tokenProvider(*services.clock), services.transport, services.gitHubAPIRoot),
      *services.clock);
  // The previous poller lives on just as long as a poll already running holds it.
  self->m_notificationPoller = poller;
  std::shared_ptr<RefreshCoordinator> coordinator = self->m_refreshCoordinator;
  if (!coordinator)
    co_return;
  self->m_notificationTimer = services.timers->repeat(notificationPollInterval,
                                                      [poller, coordinator] { pollThenRefresh(poller, coordinator); });
  // Polls once now instead of leaving the first poll to the timer.
  co_await pollThenRefresh(poller, coordinator);
}

void AppDelegate::authenticationChanged() {
  Q_ASSERT(QThread::currentThread() == thread());
  // Raised before anything else, so a refresh still running with the old sign-in fails its
  // generation check and sends no notifications.
  ++m_refreshGeneration;
  if (m_state)
    m_state->authenticationDidChange();
  synchronizeAuthenticationLifecycle(this);
}

void AppDelegate::workspaceDidWake() {
  Q_ASSERT(QThread::currentThread() == thread());
  // The refresh and poll timers, a postponed refresh and a reconnect delay all count time asleep.
  if (m_services.timers)
    m_services.timers->rearmAfterWake();
  restartRealtimeAfterWake(this);
}

QCoro::Task<void> AppDelegate::restartRealtimeAfterWake(QPointer<AppDelegate> self) {
  if (!self || !self->m_state || !self->m_eventClient || !self->m_refreshCoordinator)
    co_return;
  // CLI mode has no event connection to restart, and its poll timer was rearmed with the others in
  // workspaceDidWake().
  if (self->m_state->config().authenticationMode == Config::AuthenticationMode::githubCLI)
    co_return;
  std::shared_ptr<AppState> state = self->m_state;
  std::shared_ptr<EventClient> eventClient = self->m_eventClient;
  std::shared_ptr<RefreshCoordinator> coordinator = self->m_refreshCoordinator;
  GitHubSession session = *self->m_services.session;
  const bool signedIn = co_await session.isAuthenticated();
  if (!signedIn || !self)
    co_return;
  // Starts the event client anew with the current teams, then requests a refresh to pick up what
  // changed during sleep.
  eventClient->start(eventTeams(state->config(), state->discoveredReviewTeams()),
                     [coordinator] { return requestRefreshFrom(coordinator); });
  coordinator->requestRefresh();
}

void AppDelegate::applicationWillTerminate() {
  Q_ASSERT(QThread::currentThread() == thread());
  // An edit still waiting for its save is saved first: the save changes the history's rule state,
  // which is written below.
  if (m_settingsController && m_settingsController->viewModel())
    m_settingsController->viewModel()->flushPendingSave();
  // Signals are cut before the event client is stopped, so a later sign-in or wake signal cannot
  // start it again.
  for (const QMetaObject::Connection &connection : std::as_const(m_observers))
    disconnect(connection);
  m_observers.clear();
  m_notificationTimer.reset();
  if (m_eventClient)
    m_eventClient->stop();
  // The history is written on a thread of its own: its last change must not be lost at exit.
  if (m_notificationCoordinator)
    m_notificationCoordinator->flush();
}

void AppDelegate::applicationShouldHandleReopen() {
  Q_ASSERT(QThread::currentThread() == thread());
  showSettings(true);
}

// ---- Settings ----

void AppDelegate::showSettings(bool activate) {
  if (!m_state || !m_refreshCoordinator)
    return;
  // The controller and its environment are set up once and reused, while the callbacks further
  // down are assigned again at each call. A null opener, clipboard or updater leaves the
  // environment's own value in place.
  if (!m_settingsController) {
    m_settingsController = std::make_unique<SettingsWindowController>();
    SettingsEnvironment &environment = m_settingsController->environment;
    environment.session = [session = *m_services.session] { return session; };
    environment.transport = m_services.transport;
    environment.apiRoot = m_services.gitHubAPIRoot;
    environment.gitHubWeb = m_services.gitHubWebRoot;
    if (m_services.urlOpener)
      environment.urlOpener = m_services.urlOpener;
    if (m_services.clipboard)
      environment.clipboard = m_services.clipboard;
    if (m_services.updater)
      environment.updater = m_services.updater;
    environment.clock = m_services.clock;
    environment.timers = m_services.timers;
    environment.quit = m_services.terminate;
  }
  QPointer<AppDelegate> self(this);
  std::shared_ptr<RefreshCoordinator> coordinator = m_refreshCoordinator;
  NativeReviewNotifier notifier = m_nativeNotifier;
  m_settingsController->onSave = [self](const Config &config) {
    if (self)
      self->saveSettings(config);
  };
  m_settingsController->onTestNotification = [notifier](Config::Notifications settings) {
    return sendTestNotification(notifier, std::move(settings));
  };
  m_settingsController->onConnectionStatus = [self] { return connectionStatusOf(self); };
  m_settingsController->onReconnect = [self] { return reconnect(self); };
  m_settingsController->onRefreshInbox = [coordinator] { return requestRefreshFrom(coordinator); };
  // The window receives the configuration as it is now; edits come back through onSave, by which
  // time the state's hidden list may be newer.
  m_settingsController->show(m_state->config(), activate);
}

void AppDelegate::saveSettings(const Config &received) {
  if (!m_state)
    return;
  // Must be a copy: setConfig() changes the state's configuration, and the comparisons below need
  // the earlier presentation, interval and mode.
  const Config old = m_state->config();
  // A refresh still running under the old settings will find the number changed and send no
  // notifications.
  ++m_refreshGeneration;
  // Hiding and restoring in the popover while the window was open wrote the state's list; the
  // window's copy of it is older.
  Config config = received;
  config.hiddenPullRequests = old.hiddenPullRequests;
  m_state->setConfig(config);
  // Redraws from data already loaded, without waiting for a refresh.
  if (changesPresentation(old, config))
    m_state->notifyChange();
  // A failed write is logged by save(); the configuration in force is already the new one.
  config.save(m_services.configPath);
  if (m_services.launchAtLogin)
    m_services.launchAtLogin(config.launchAtLogin);
  // Scheduling anew restarts the countdown, so an unrelated save must not do it: saves closer
  // together than the interval would keep putting the refresh off.
  if (config.refreshMinutes != old.refreshMinutes)
    scheduleTimer(config.refreshMinutes);
  applySavedSettings(this, config, old.authenticationMode);
}

QCoro::Task<void> AppDelegate::applySavedSettings(QPointer<AppDelegate> self, Config config,
                                                  Config::AuthenticationMode oldMode) {
  if (!self || !self->m_state)
    co_return;
  std::shared_ptr<AppState> state = self->m_state;
  GitHubSession session = *self->m_services.session;
  NativeReviewNotifier notifier = self->m_nativeNotifier;
  const bool modeChanged = config.authenticationMode != oldMode;

  session.setAuthenticationMode(config.authenticationMode);
  if (modeChanged)
    state->authenticationDidChange();
  notifier.update(config.notifications);
  const AppState::NotificationContext context = state->notificationContext();
  // Reached before the first suspension, and a QCoro task starts running when called, so the rule
  // change is made by the time saveSettings() returns. applicationWillTerminate() depends on this
  // when it flushes a pending save and then the history.
  if (context.login && self->m_notificationCoordinator)
    self->m_notificationCoordinator->updateSettings(
        ActivityNotificationCoordinator::effectiveSettings(config), *context.login,
        ActivityNotificationCoordinator::followingSelectionSignature(config), self->m_services.clock->now());
  // A new mode needs the full synchronization, which itself asks for authorization and requests
  // the refresh when signed in. Otherwise those two steps are done here, with the coordinator
  // copied before the wait because the delegate may not survive it.
  if (modeChanged) {
    co_await synchronizeAuthenticationLifecycle(self);
  } else {
    std::shared_ptr<RefreshCoordinator> coordinator = self->m_refreshCoordinator;
    co_await notifier.requestAuthorization();
    if (coordinator)
      coordinator->requestRefresh();
  }
  // With the mode unchanged the event client was not restarted, so this update is how an edited
  // team list reaches it.
  if (!self || config.authenticationMode != Config::AuthenticationMode::githubApp || !self->m_eventClient)
    co_return;
  std::shared_ptr<EventClient> eventClient = self->m_eventClient;
  co_await eventClient->updateTeams(eventTeams(config, state->discoveredReviewTeams()));
}

QCoro::Task<void> AppDelegate::reconnect(QPointer<AppDelegate> self) {
  if (!self)
    co_return;
  // Runs the same steps as a sign-in change, with the CLI credentials invalidated before the
  // synchronization asks whether anyone is signed in.
  ++self->m_refreshGeneration;
  self->m_services.session->cliAuth()->invalidate();
  if (self->m_state)
    self->m_state->authenticationDidChange();
  co_await synchronizeAuthenticationLifecycle(self);
}

std::vector<ConnectionDiagnostic> AppDelegate::connectionStatus() const {
  std::vector<ConnectionDiagnostic> rows;
  if (!m_state)
    return rows;
  const Config &config = m_state->config();
  // Reports on the hint channel of the mode in force: the notification poller for CLI mode, the
  // event client otherwise. The sync and schedule rows follow in both cases.
  if (config.authenticationMode == Config::AuthenticationMode::githubCLI) {
    if (m_notificationPoller)
      rows.push_back(m_notificationPoller->diagnostics());
  } else if (m_eventClient) {
    const std::vector<ConnectionDiagnostic> eventRows = m_eventClient->diagnostics();
    rows.insert(rows.end(), eventRows.begin(), eventRows.end());
  }

  ConnectionDiagnostic sync{QStringLiteral("sync"), QStringLiteral("Inbox sync"), QString(),
                            ConnectionDiagnostic::Status::info};
  // The order decides what is shown: a refresh under way hides an earlier error, and an error
  // hides the time of the last success.
  if (m_state->isLoading()) {
    sync.detail = QStringLiteral("Refreshing the inbox now.");
  } else if (m_state->error()) {
    sync.detail = QStringLiteral("The last inbox refresh failed. Run Check connection and test a repository for "
                                 "details. Existing rows may be stale.");
    sync.status = ConnectionDiagnostic::Status::warning;
  } else if (!m_state->lastSuccessfulRefresh()) {
    sync.detail = QStringLiteral("No successful inbox refresh for this connection yet.");
  } else {
    sync.detail = QStringLiteral("Last successful refresh ") +
                  DateText::abbreviatedDateTime(*m_state->lastSuccessfulRefresh()) + QStringLiteral(". ") +
                  QString::number(m_state->displayInbox().totalCount()) + QStringLiteral(" visible PRs.");
    sync.status = ConnectionDiagnostic::Status::success;
  }
  rows.push_back(sync);
  rows.push_back({QStringLiteral("schedule"), QStringLiteral("Scheduled refresh"),
                  QStringLiteral("Every ") + QString::number(config.refreshMinutes) +
                      QStringLiteral(" minutes, in addition to event or notification hints."),
                  ConnectionDiagnostic::Status::info});
  return rows;
}

// ---- Notification smoke test and clicks ----

QCoro::Task<void> AppDelegate::runNotificationSmokeTest(QPointer<AppDelegate> self) {
  if (!self)
    co_return;
  const Services &services = self->m_services;
  // Copied before the waits, since the delegate, and the services held in it, may be gone when
  // this resumes.
  Timers *timers = services.timers;
  std::function<void(const QString &)> report = services.reportError;
  std::function<void()> terminate = services.terminate;
  // Read only: the smoke test writes nothing.
  const Config config = Config::load(services.configPath);
  const bool sent = co_await sendTestNotification(self->m_nativeNotifier, config.notifications);
  // Keeps the process running for a while after sending; the report and the exit come afterwards.
  co_await timers->sleep(smokeTestWait);
  // Desktop notifications carry no attachments, so the delivered ones have nothing to count.
  if (report)
    report(smokeTestReport(sent, 0));
  if (terminate)
    terminate();
}

// A sent notification without attachments gives "notification delivered; attachments=0" and a line
// break; on failure the count is left out.
QString AppDelegate::smokeTestReport(bool sent, int attachments) {
  if (!sent)
    return QStringLiteral("notification delivery failed\n");
  return QStringLiteral("notification delivered; attachments=") + QString::number(attachments) + QLatin1Char('\n');
}

void AppDelegate::openNotificationLink(const NotificationCenter::Response &response) {
  // A missing entry gives an invalid QVariant, which the type check rejects along with values that
  // are not strings.
  const QVariant value = response.userInfo.value(QStringLiteral("url"));
  if (value.typeId() != QMetaType::QString)
    return;
  const QUrl url(value.toString(), QUrl::StrictMode);
  // A text such as "pull/12" parses as a valid URL but has no scheme, so it counts as relative and
  // is ignored.
  if (!url.isValid() || url.isRelative())
    return;
  // Without a controller, as in the smoke test, the link goes straight to the URL opener.
  if (m_controller) {
    m_controller->openPullRequest(url);
    return;
  }
  if (m_services.urlOpener)
    BrowserLinkOpener::open(url, *m_services.urlOpener);
}

// ---- Values ----

QUrl AppDelegate::eventBaseURL(const QVariant &infoDictionaryValue) {
  // No built-in service: the token goes only to a service the build (or the user) names.
  if (infoDictionaryValue.typeId() != QMetaType::QString)
    return QUrl();
  const QString text = infoDictionaryValue.toString();
  // An address without a host is refused as well: "https:events" has the right prefix, but
  // "events" is its path, so the result is an empty URL.
  const QUrl url(text, QUrl::StrictMode);
  // The scheme as written: QUrl would accept "HTTPS" and lower-case it.
  if (!url.isValid() || !text.startsWith(QLatin1String("https:")) || url.host().isEmpty())
    return QUrl();
  return url;
}

QUrl AppDelegate::configuredEventBaseURL(const InfoDictionary &info) {
  return eventBaseURL(info.value(QStringLiteral("ZorvaneEventsBaseURL")));
}

// One limit for "my-attention" has to serve two configured sections, so the larger wins: 10 for
// review requests and 25 for assigned gives 25.
std::map<QString, qint64> AppDelegate::inboxSectionLimits(const Config &config) {
  return {
      {QStringLiteral("my-team"), config.myTeam.maxRows},
      {QStringLiteral("my-prs"), config.sections.myOpen.maxRows},
      {QStringLiteral("my-attention"),
       std::max(config.sections.reviewRequests.maxRows, config.sections.assigned.maxRows)},
      {QStringLiteral("team-attention"), config.inboxPresentation.teamAttentionMaxRows},
      {QStringLiteral("bots"), config.inboxPresentation.botPRMaxRows},
      {QStringLiteral("following"), config.following.maxRows},
  };
}

// Kept between one minute and one day: 0 gives 60 seconds, 5 gives 300 and 2000 gives 86400.
// Clamping before the multiplication also keeps a huge setting from overflowing.
std::chrono::seconds AppDelegate::refreshInterval(qint64 minutes) {
  return std::chrono::seconds(std::clamp<qint64>(minutes, 1, 1440) * 60);
}

// Configured teams come first, then discovered ones. The joined list may name a team twice, and
// goes through the query plan's normalization before the event client gets it.
std::vector<QString> AppDelegate::eventTeams(const Config &config, const std::vector<QString> &discoveredReviewTeams) {
  std::vector<QString> teams = config.teams;
  teams.insert(teams.end(), discoveredReviewTeams.begin(), discoveredReviewTeams.end());
  return QueryPlan::normalizedTeams(teams);
}

} // namespace zorvane
