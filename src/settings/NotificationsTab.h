/*
 * Declares a settings page that works on configuration through a SettingsViewModel it refers to
 * but does not own. Each notification event has its own switch, menu button and row, found through
 * a map, while the other controls are single pointers handed out by accessors. Edits to scope and
 * filter lists go through helpers that take a pointer to the Config member concerned. A test send
 * is a coroutine that starts from a copy of the notification settings and holds the tab only
 * weakly.
 */
#pragma once

#include "config/Config.h"
#include "settings/SettingsCallbacks.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <optional>
#include <set>

class QComboBox;
class QLabel;
class QPushButton;

namespace zorvane {

class SettingsToggle;
class EditableTokenList;
class SettingsViewModel;
class Stepper;

// The Notifications tab: delivery switches and the test notification, a rule (switch and pull
// request scopes) per event, the repositories notifications cover, and the notification filters,
// which are apart from the inbox filters.
class NotificationsTab final : public QWidget {
  Q_OBJECT

public:
  // The tab keeps a reference to the model, so the model must outlive it. The callback is taken by
  // value and stored, which lets a caller pass a temporary.
  NotificationsTab(SettingsViewModel &model, TestNotificationCallback onTestNotification, QWidget *parent = nullptr);

  // The rule in force for an event: the stored one, else the built-in one.
  Config::NotificationRule notificationRule(Config::NotificationEvent event) const;
  // "All tracked PRs", one scope's label, or the number of scopes.
  static QString scopeTitle(const std::set<Config::NotificationScope> &scopes);
  static QString scopeLabel(Config::NotificationScope scope);
  // Switches one scope of an event's rule on or off and stores the rule.
  void setScope(Config::NotificationEvent event, Config::NotificationScope scope, bool on);

  // The last test's result line; none before the first test ends.
  std::optional<QString> testNotificationMessage() const { return m_testMessage; }

  // Controls, for tests.
  SettingsToggle *enableToggle() const { return m_enabled; }
  SettingsToggle *soundToggle() const { return m_sound; }
  SettingsToggle *ownActivityToggle() const { return m_ownActivity; }
  SettingsToggle *timeSensitiveToggle() const { return m_timeSensitive; }
  QPushButton *testButton() const { return m_testButton; }
  QLabel *testMessageLabel() const { return m_testLabel; }
  // Looks the event up with at(), which throws std::out_of_range for an event that has no row
  // instead of adding an empty one. The same goes for scopeMenuButton.
  SettingsToggle *eventToggle(Config::NotificationEvent event) const { return m_events.at(event).toggle; }
  QPushButton *scopeMenuButton(Config::NotificationEvent event) const { return m_events.at(event).menu; }
  SettingsToggle *sharedRepositoriesToggle() const { return m_useShared; }
  QComboBox *trackPicker() const { return m_track; }
  EditableTokenList *scopeOrgsList() const { return m_orgs; }
  EditableTokenList *scopeAllowlist() const { return m_allowlist; }
  SettingsToggle *includePersonalToggle() const { return m_includePersonal; }
  EditableTokenList *scopeExcludeList() const { return m_exclude; }
  SettingsToggle *hideBotsToggle() const { return m_hideBots; }
  EditableTokenList *botLoginsList() const { return m_botLogins; }
  SettingsToggle *archivedToggle() const { return m_archived; }
  SettingsToggle *draftsToggle() const { return m_drafts; }
  Stepper *staleDaysStepper() const { return m_staleDays; }
  QComboBox *reviewStatePicker() const { return m_reviewState; }
  EditableTokenList *includeLabelsList() const { return m_includeLabels; }
  EditableTokenList *hideLabelsList() const { return m_hideLabels; }
  EditableTokenList *titleIncludesList() const { return m_titleIncludes; }
  EditableTokenList *titleExcludesList() const { return m_titleExcludes; }

private:
  // The widgets of one event's rule. The pointers are plain references that this struct never
  // deletes, and they are null until filled in.
  struct EventRow {
    SettingsToggle *toggle = nullptr;
    QPushButton *menu = nullptr;
    QWidget *row = nullptr;
  };

  void refresh();
  void sendTest();
  void showTestResult(bool delivered);
  void setRuleEnabled(Config::NotificationEvent event, bool enabled);
  Config::Scope notificationScopeBase() const;
  // The change is a function that modifies a Config::Scope in place, so callers name only the
  // field they alter and the rest of the scope stays as it was passed in.
  void editNotificationScope(const std::function<void(Config::Scope &)> &change);
  // The pointer to member chooses which string list of Config::Scope an editor works on, so one
  // helper can serve several lists. filterTokens and filterToggle do the same for fields of
  // Config::Filters.
  EditableTokenList *scopeTokens(std::vector<QString> Config::Scope::*list, const QString &placeholder);
  EditableTokenList *filterTokens(std::vector<QString> Config::Filters::*list, const QString &placeholder);
  SettingsToggle *filterToggle(const QString &title, bool Config::Filters::*field);

  // Static, with parameters by value, because a coroutine can be suspended while the tab is
  // destroyed. The callback and settings then live in the coroutine's own frame, and the QPointer
  // turns null once the tab is gone, so it must be checked after each suspension before use.
  static QCoro::Task<void> runTest(QPointer<NotificationsTab> tab, TestNotificationCallback callback,
                                   Config::Notifications settings);

  SettingsViewModel &m_model;
  TestNotificationCallback m_onTestNotification;
  std::optional<QString> m_testMessage;

  // The widget pointers from here on have no default value, unlike those in EventRow, so the
  // constructor must set each one before an accessor or refresh reads it.
  SettingsToggle *m_enabled;
  SettingsToggle *m_sound;
  SettingsToggle *m_ownActivity;
  SettingsToggle *m_timeSensitive;
  QPushButton *m_testButton;
  QLabel *m_testLabel;
  std::map<Config::NotificationEvent, EventRow> m_events;
  SettingsToggle *m_useShared;
  // A row is held beside its control where the two are handled separately: hiding a row takes
  // everything inside it along.
  QWidget *m_trackRow;
  QComboBox *m_track;
  QWidget *m_orgsRow;
  EditableTokenList *m_orgs;
  QWidget *m_allowlistRow;
  EditableTokenList *m_allowlist;
  QWidget *m_includePersonalRow;
  SettingsToggle *m_includePersonal;
  QWidget *m_excludeRow;
  EditableTokenList *m_exclude;
  SettingsToggle *m_hideBots;
  EditableTokenList *m_botLogins;
  SettingsToggle *m_archived;
  SettingsToggle *m_drafts;
  Stepper *m_staleDays;
  QComboBox *m_reviewState;
  EditableTokenList *m_includeLabels;
  EditableTokenList *m_hideLabels;
  EditableTokenList *m_titleIncludes;
  EditableTokenList *m_titleExcludes;
};

} // namespace zorvane
