#include "settings/SettingsWindowController.h"

#include "settings/SettingsStyle.h"
#include "settings/SettingsView.h"
#include "settings/SettingsViewModel.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace zorvane {

SettingsWindow::SettingsWindow(QWidget *parent)
    // Titled, closable and resizable; not minimizable.
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint) {
  setWindowTitle(QStringLiteral("Zorvane Settings"));
  setAutoFillBackground(true);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  SettingsStyle::applyTheme(this);
}

void SettingsWindow::closeEvent(QCloseEvent *event) {
  // Kept, with its view model, for the next showing.
  event->ignore();
  hide();
  if (onCloseRequest)
    onCloseRequest();
}

bool SettingsWindow::event(QEvent *event) {
  if (SettingsStyle::isSchemeChange(event->type()))
    SettingsStyle::applyTheme(this);
  return QWidget::event(event);
}

namespace {

// The forwarding callbacks read the controller's callback when they are called, so a later
// installation counts; without one they answer the defaults. Coroutines of their own, so nothing
// they use lives in a closure that may go away while they wait.
QCoro::Task<bool> forwardTestNotification(QPointer<SettingsWindowController> controller,
                                          Config::Notifications settings) {
  if (!controller || !controller->onTestNotification)
    co_return false;
  TestNotificationCallback callback = controller->onTestNotification;
  QCoro::Task<bool> test = callback(std::move(settings));
  co_return co_await test;
}

QCoro::Task<std::vector<ConnectionDiagnostic>> forwardConnectionStatus(QPointer<SettingsWindowController> controller) {
  if (!controller || !controller->onConnectionStatus)
    co_return std::vector<ConnectionDiagnostic>{};
  ConnectionStatusCallback callback = controller->onConnectionStatus;
  QCoro::Task<std::vector<ConnectionDiagnostic>> status = callback();
  co_return co_await status;
}

QCoro::Task<void> forwardAction(QPointer<SettingsWindowController> controller,
                                AsyncAction SettingsWindowController::*member) {
  if (!controller || !((*controller).*member))
    co_return;
  AsyncAction callback = (*controller).*member;
  QCoro::Task<void> action = callback();
  co_await action;
}

} // namespace

SettingsWindowController::SettingsWindowController(QObject *parent) : QObject(parent) {
  // An edit made just before the application quits is saved, not dropped with the delay.
  connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
    if (m_viewModel)
      m_viewModel->flushPendingSave();
  });
}

SettingsWindowController::~SettingsWindowController() {
  if (m_viewModel)
    m_viewModel->flushPendingSave();
  delete m_window;
}

void SettingsWindowController::show(const Config &config, bool activate) {
  // An edit of the previous showing that still waits for its save is saved first. The caller read
  // `config` before that save, so the new model starts from what was saved, or the next save would
  // take the edit back; only the hidden pull requests, which the popover changes, are the caller's.
  Config shown = config;
  if (m_viewModel && m_viewModel->hasPendingSave()) {
    const Config pending = m_viewModel->makeConfig();
    m_viewModel->flushPendingSave();
    if (onSave) {
      shown = pending;
      shown.hiddenPullRequests = config.hiddenPullRequests;
    }
  }

  auto model = std::make_unique<SettingsViewModel>(shown);
  model->onSave = [controller = QPointer<SettingsWindowController>(this)](const Config &saved) {
    if (controller && controller->onSave)
      controller->onSave(saved);
  };

  bool created = false;
  if (!m_window) {
    m_window = new SettingsWindow;
    m_window->onCloseRequest = [this] { closeRequested(); };
    m_window->setMinimumSize(minimumContentSize);
    m_window->resize(contentSize);
    created = true;
  }

  SettingsView *view = makeView(*model);
  if (m_view) {
    m_view->hide();
    delete m_window->layout()->replaceWidget(m_view, view);
    m_view->deleteLater();
  } else {
    m_window->layout()->addWidget(view);
  }
  m_view = view;
  // Released after the view that used it.
  if (m_viewModel)
    m_viewModel.release()->deleteLater();
  m_viewModel = std::move(model);

  if (m_window->width() < contentSize.width() || m_window->height() < contentSize.height())
    m_window->resize(std::max(m_window->width(), contentSize.width()),
                     std::max(m_window->height(), contentSize.height()));
  if (created) {
    if (const QScreen *screen = QGuiApplication::primaryScreen())
      m_window->move(screen->availableGeometry().center() - m_window->rect().center());
  }

  if (activate) {
    m_window->setAttribute(Qt::WA_ShowWithoutActivating, false);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
  } else {
    m_window->setAttribute(Qt::WA_ShowWithoutActivating, true);
    m_window->show();
    m_window->lower();
  }
}

SettingsView *SettingsWindowController::makeView(SettingsViewModel &model) {
  const QPointer<SettingsWindowController> controller(this);
  SettingsView::Callbacks callbacks;
  callbacks.onTestNotification = [controller](Config::Notifications settings) {
    return forwardTestNotification(controller, std::move(settings));
  };
  callbacks.onConnectionStatus = [controller] { return forwardConnectionStatus(controller); };
  callbacks.onReconnect = [controller] { return forwardAction(controller, &SettingsWindowController::onReconnect); };
  callbacks.onRefreshInbox = [controller] {
    return forwardAction(controller, &SettingsWindowController::onRefreshInbox);
  };
  return new SettingsView(model, std::move(callbacks), environment);
}

void SettingsWindowController::closeRequested() {
  if (onClose)
    onClose();
}

} // namespace zorvane
