/*
 * Fills a settings section with the update controls and keeps them in step with the updater. A
 * click goes to the updater or its controller, and refresh() reads the state back after a switch
 * is clicked and whenever the updater emits changed. The object is a child of the section and
 * holds the updater through a QPointer, so it copes with the updater being destroyed first.
 */
#include "settings/AppUpdateSection.h"

#include "app/AppUpdater.h"
#include "platform/DateText.h"
#include "settings/SettingsForm.h"
#include "settings/SettingsStyle.h"
#include "settings/SettingsToggle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace zorvane {

AppUpdateSection::AppUpdateSection(AppUpdater &updater, SettingsSection &section)
    : QObject(&section), m_updater(&updater) {
  m_checks = new SettingsToggle(QStringLiteral("Check for updates automatically"));
  section.addRow(m_checks);
  m_installs = new SettingsToggle(QStringLiteral("Download and install updates automatically"));
  section.addRow(m_installs);
  // The switches write the updater's own settings; what they show comes back from the updater.
  connect(m_checks, &SettingsToggle::clicked, this, [this] {
    // The new value is the opposite of what the updater reports, not the switch's own state.
    // Without a controller nothing is written, and the refresh below sets the switch back to the
    // updater's value.
    if (m_updater && m_updater->controller())
      m_updater->controller()->setAutomaticallyChecksForUpdates(!m_updater->automaticallyChecks());
    refresh();
  });
  connect(m_installs, &SettingsToggle::clicked, this, [this] {
    if (m_updater && m_updater->controller())
      m_updater->controller()->setAutomaticallyDownloadsUpdates(!m_updater->automaticallyInstalls());
    refresh();
  });
  section.addRow(SettingsStyle::captionLabel(
      QStringLiteral("Zorvane checks at launch and every six hours. Automatic installation is optional, updates can "
                     "install when Zorvane quits. Otherwise, you choose when to install and relaunch.")));
  m_check = new QPushButton(QStringLiteral("Check for Updates\u2026"));
  m_lastChecked = SettingsStyle::captionLabel(QString());
  m_lastChecked->setWordWrap(false);
  auto *checkRow = new QWidget;
  auto *checkLayout = new QHBoxLayout(checkRow);
  checkLayout->setContentsMargins(0, 0, 0, 0);
  checkLayout->addWidget(m_check, 0, Qt::AlignVCenter);
  checkLayout->addStretch(1);
  checkLayout->addWidget(m_lastChecked, 0, Qt::AlignVCenter);
  section.addRow(checkRow);
  connect(m_check, &QPushButton::clicked, this, [this] {
    if (m_updater)
      m_updater->checkForUpdates();
  });
  m_status = SettingsStyle::captionLabel(QString());
  section.addRow(m_status);

  connect(&updater, &AppUpdater::changed, this, &AppUpdateSection::refresh);
  // Must come last, since refresh() dereferences the widgets created above; it also gives the two
  // empty labels their first state.
  refresh();
}

void AppUpdateSection::refresh() {
  // Once the updater is gone, the controls keep their last values.
  if (!m_updater)
    return;
  const bool running = m_updater->controller() != nullptr;
  m_checks->setChecked(m_updater->automaticallyChecks());
  m_checks->setEnabled(running);
  m_installs->setChecked(m_updater->automaticallyInstalls());
  // Automatic installs depend on automatic checks: with checks off this switch is disabled but
  // still shows the updater's value.
  m_installs->setEnabled(running && m_updater->automaticallyChecks());
  m_check->setEnabled(m_updater->canCheckForUpdates());
  const QDateTime last = m_updater->lastCheckedAt();
  m_lastChecked->setVisible(last.isValid());
  if (last.isValid())
    m_lastChecked->setText(QStringLiteral("Last checked ") + DateText::abbreviatedDate(last) + QStringLiteral(", ") +
                           DateText::shortTime(last));
  m_status->setText(m_updater->status());
}

} // namespace zorvane
