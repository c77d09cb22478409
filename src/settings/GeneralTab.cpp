/*
 * Builds three controls for the menu-bar style, the refresh interval and launch at login, and ties
 * them to the model in both directions. A user's edit is written to the model through its set
 * calls; the model's changed signal runs refresh, which copies all three values back into the
 * controls. The tab keeps no settings of its own, so a change the model announces from elsewhere
 * shows up here too.
 */
#include "settings/GeneralTab.h"

#include "settings/SettingsChoices.h"
#include "settings/SettingsForm.h"
#include "settings/SettingsTabHeader.h"
#include "settings/SettingsToggle.h"
#include "settings/SettingsViewModel.h"
#include "settings/Stepper.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace zorvane {

GeneralTab::GeneralTab(SettingsViewModel &model, QWidget *parent) : QWidget(parent), m_model(model) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *form = new SettingsForm(this);
  layout->addWidget(form);
  form->addWidget(new SettingsTabHeader(QStringLiteral("General"),
                                        QStringLiteral("Tune Zorvane's appearance and refresh behavior.")));

  SettingsSection *appearance = form->addSection(QStringLiteral("Appearance"));
  m_style = new QComboBox;
  SettingsChoices::fill<Config::MenuBarStyle>(m_style,
                                              {{QStringLiteral("Icon + count"), Config::MenuBarStyle::iconCount},
                                               {QStringLiteral("Icon only"), Config::MenuBarStyle::iconOnly},
                                               {QStringLiteral("Count only"), Config::MenuBarStyle::countOnly}});
  appearance->addLabeledRow(QStringLiteral("Menu-bar style"), m_style);
  // activated fires on a user's choice and not when the index is set from code, so refresh does
  // not come back through here.
  connect(m_style, &QComboBox::activated, this, [this](int index) {
    m_model.menuBarStyle.set(SettingsChoices::valueAt<Config::MenuBarStyle>(m_style, index));
  });

  SettingsSection *refreshing = form->addSection(QStringLiteral("Refresh"));
  m_refresh = new Stepper([](qint64 minutes) { return QStringLiteral("Refresh every %1 min").arg(minutes); }, 1, 1440);
  refreshing->addRow(m_refresh);
  connect(m_refresh, &Stepper::valueEdited, this, [this](qint64 minutes) { m_model.refreshMinutes.set(minutes); });
  m_launchAtLogin = new SettingsToggle(QStringLiteral("Launch at login"));
  refreshing->addRow(m_launchAtLogin);
  connect(m_launchAtLogin, &SettingsToggle::toggled, this, [this](bool on) { m_model.launchAtLogin.set(on); });

  connect(&m_model, &SettingsViewModel::changed, this, &GeneralTab::refresh);
  // The first call fills the controls; it comes after they are all created because refresh uses
  // each of them.
  refresh();
}

void GeneralTab::refresh() {
  const QSignalBlocker styleBlocker(m_style);
  SettingsChoices::select(m_style, m_model.menuBarStyle());
  m_refresh->setValue(m_model.refreshMinutes());
  // With signals blocked, setChecked cannot send toggled and write the value just read back to the
  // model.
  const QSignalBlocker toggleBlocker(m_launchAtLogin);
  m_launchAtLogin->setChecked(m_model.launchAtLogin());
}

} // namespace zorvane
