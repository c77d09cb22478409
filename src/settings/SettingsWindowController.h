#pragma once

#include "config/Config.h"
#include "settings/SettingsCallbacks.h"
#include "settings/SettingsEnvironment.h"
#include "settings/SettingsView.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace zorvane {

class SettingsViewModel;

// The settings window: hidden, not destroyed, when the user closes it.
class SettingsWindow final : public QWidget {
  Q_OBJECT

public:
  explicit SettingsWindow(QWidget *parent = nullptr);

  std::function<void()> onCloseRequest;

protected:
  void closeEvent(QCloseEvent *event) override;
  bool event(QEvent *event) override;
};

// Owns the one settings window, created on first use and reused, and the view model of the
// latest showing; passes the window's requests on to the application core through the callbacks
// the core installs.
class SettingsWindowController final : public QObject {
  Q_OBJECT

public:
  static constexpr QSize contentSize{1020, 640};
  static constexpr QSize minimumContentSize{960, 560};

  explicit SettingsWindowController(QObject *parent = nullptr);
  ~SettingsWindowController() override;

  // Installed by the application core; a callback left unset is not called.
  std::function<void(const Config &)> onSave;
  TestNotificationCallback onTestNotification;
  std::function<void()> onClose;
  ConnectionStatusCallback onConnectionStatus;
  AsyncAction onReconnect;
  AsyncAction onRefreshInbox;

  // The session, desktop and addresses the window uses; the process's own unless replaced.
  SettingsEnvironment environment;

  // Shows the window over a new view model built from the configuration, on its General tab. With
  // `activate` the window comes to the front and takes focus; otherwise it goes behind the others.
  void show(const Config &config, bool activate);

  SettingsWindow *window() const { return m_window; }
  SettingsViewModel *viewModel() const { return m_viewModel.get(); }
  SettingsView *view() const { return m_view; }

private:
  SettingsView *makeView(SettingsViewModel &model);
  void closeRequested();

  QPointer<SettingsWindow> m_window;
  std::unique_ptr<SettingsViewModel> m_viewModel;
  QPointer<SettingsView> m_view;
};

} // namespace zorvane
