#pragma once

#include <QWidget>

class QComboBox;

namespace zorvane {

class SettingsToggle;
class SettingsViewModel;
class Stepper;

// The General tab: the tray item's style, the refresh interval and launch at login.
class GeneralTab final : public QWidget {
  Q_OBJECT

public:
  explicit GeneralTab(SettingsViewModel &model, QWidget *parent = nullptr);

  QComboBox *menuBarStylePicker() const { return m_style; }
  Stepper *refreshStepper() const { return m_refresh; }
  SettingsToggle *launchAtLoginToggle() const { return m_launchAtLogin; }

private:
  void refresh();

  SettingsViewModel &m_model;
  QComboBox *m_style;
  Stepper *m_refresh;
  SettingsToggle *m_launchAtLogin;
};

} // namespace zorvane
