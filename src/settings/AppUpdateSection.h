#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace zorvane {

class AppUpdater;
class SettingsSection;
class SettingsToggle;

// The About tab's "App updates" section over the application's updater: its two automatic
// settings, a check the user starts, the last check and the updater's status line.
class AppUpdateSection final : public QObject {
  Q_OBJECT

public:
  AppUpdateSection(AppUpdater &updater, SettingsSection &section);

  SettingsToggle *automaticChecksToggle() const { return m_checks; }
  SettingsToggle *automaticInstallsToggle() const { return m_installs; }
  QPushButton *checkButton() const { return m_check; }
  QLabel *lastCheckedLabel() const { return m_lastChecked; }
  QLabel *statusLabel() const { return m_status; }

private:
  void refresh();

  QPointer<AppUpdater> m_updater;
  SettingsToggle *m_checks;
  SettingsToggle *m_installs;
  QPushButton *m_check;
  QLabel *m_lastChecked;
  QLabel *m_status;
};

} // namespace zorvane
