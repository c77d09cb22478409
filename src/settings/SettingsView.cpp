/*
 * Stacks a section picker, a divider and one tab widget, and swaps that widget when the selection
 * changes. A click in the picker and a direct call both go through selectTab, which updates the
 * picker and has makeTab build the new tab from the shared model, callbacks and environment. The
 * model is held by reference and must outlive the view.
 */
#include "settings/SettingsView.h"

#include "settings/AboutTab.h"
#include "settings/GeneralTab.h"
#include "settings/NotificationsTab.h"
#include "settings/SegmentedPicker.h"
#include "settings/SettingsStyle.h"
#include "settings/SettingsViewModel.h"
#include "settings/inbox/InboxSettingsTab.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace zorvane {

SettingsView::SettingsView(SettingsViewModel &model, Callbacks callbacks, SettingsEnvironment environment,
                           QWidget *parent)
    : QWidget(parent), m_model(model), m_callbacks(std::move(callbacks)), m_environment(std::move(environment)) {
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  m_picker = new SegmentedPicker(
      {QStringLiteral("General"), QStringLiteral("Notifications"), QStringLiteral("Inbox"), QStringLiteral("About")},
      this);
  m_picker->setAccessibleName(QStringLiteral("Settings section"));
  m_picker->setMaximumWidth(460);
  auto *pickerRow = new QHBoxLayout;
  pickerRow->setContentsMargins(12, 12, 12, 12);
  pickerRow->addWidget(m_picker);
  column->addLayout(pickerRow);
  // The index is cast straight to Tab, so the labels above must keep the order of the enumerators:
  // index 2 is both "Inbox" and Tab::inbox.
  connect(m_picker, &SegmentedPicker::currentChanged, this, [this](int index) { selectTab(static_cast<Tab>(index)); });

  auto *divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  SettingsStyle::setThemeColor(divider, ZorvaneTheme::Color::border);
  column->addWidget(divider);

  m_tab = makeTab(m_selected);
  column->addWidget(m_tab, 1);
}

void SettingsView::selectTab(Tab tab) {
  if (tab == m_selected)
    return;
  // Set before the picker moves: if setCurrentIndex emits currentChanged, the nested call finds
  // the tab already selected and returns.
  m_selected = tab;
  m_picker->setCurrentIndex(static_cast<int>(tab));
  QWidget *next = makeTab(tab);
  // The old tab leaves the screen first, so it stops its own work before the new one starts.
  m_tab->hide();
  // replaceWidget hands back the old layout item, which the caller owns, but leaves the old widget
  // alive. That one goes through deleteLater, as the switch may have been started from its own
  // code.
  delete layout()->replaceWidget(m_tab, next);
  m_tab->deleteLater();
  m_tab = next;
}

// The tabs are created without a parent; the layout adopts them when they are put in. About shares
// the final return, so every path yields a widget.
QWidget *SettingsView::makeTab(Tab tab) {
  switch (tab) {
  case Tab::general:
    return new GeneralTab(m_model);
  case Tab::notifications:
    return new NotificationsTab(m_model, m_callbacks.onTestNotification);
  case Tab::inbox:
    return new InboxSettingsTab(m_model);
  case Tab::about:
    break;
  }
  return new AboutTab(m_model, m_environment, m_callbacks.onConnectionStatus, m_callbacks.onReconnect,
                      m_callbacks.onRefreshInbox);
}

} // namespace zorvane
