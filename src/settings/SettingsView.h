#pragma once

#include "settings/SettingsCallbacks.h"
#include "settings/SettingsEnvironment.h"

#include <QWidget>

class QFrame;

namespace zorvane {

class SegmentedPicker;
class SettingsViewModel;

// The settings window's content: the section picker over the selected tab. Only the selected tab
// exists; switching tabs builds the new one afresh, which loses nothing, as every setting lives in
// the view model.
class SettingsView final : public QWidget {
  Q_OBJECT

public:
  enum class Tab { general, notifications, inbox, about };

  // What the tabs ask of the application core.
  struct Callbacks {
    TestNotificationCallback onTestNotification;
    ConnectionStatusCallback onConnectionStatus;
    AsyncAction onReconnect;
    AsyncAction onRefreshInbox;
  };

  SettingsView(SettingsViewModel &model, Callbacks callbacks, SettingsEnvironment environment,
               QWidget *parent = nullptr);

  SettingsViewModel &viewModel() const { return m_model; }
  Tab selectedTab() const { return m_selected; }
  void selectTab(Tab tab);
  SegmentedPicker *picker() const { return m_picker; }
  // The widget of the selected tab.
  QWidget *tabWidget() const { return m_tab; }

private:
  QWidget *makeTab(Tab tab);

  SettingsViewModel &m_model;
  Callbacks m_callbacks;
  SettingsEnvironment m_environment;
  Tab m_selected = Tab::general;
  SegmentedPicker *m_picker;
  QWidget *m_tab = nullptr;
};

} // namespace zorvane
