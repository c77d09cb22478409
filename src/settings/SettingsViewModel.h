#pragma once

#include "config/Config.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace zorvane {

class SettingsViewModel;

namespace detail {
// Lets Published<T> report an edit without knowing the view model's definition.
void notePublishedEdit(SettingsViewModel &owner);
} // namespace detail

// One value of the settings model. Every assignment counts as an edit for the auto-save, also one
// that leaves the value as it was.
template <class T> class Published {
public:
  Published(SettingsViewModel &owner, T value) : m_owner(owner), m_value(std::move(value)) {}
  Published(const Published &) = delete;
  Published &operator=(const Published &) = delete;

  const T &operator()() const { return m_value; }
  const T &get() const { return m_value; }
  void set(T value) {
    m_value = std::move(value);
    detail::notePublishedEdit(m_owner);
  }
  // Changes a copy and assigns it back once.
  template <class Change> void edit(Change &&change) {
    T copy = m_value;
    change(copy);
    set(std::move(copy));
  }

private:
  SettingsViewModel &m_owner;
  T m_value;
};

// The one model behind every settings tab: the configuration's values as the tabs edit them, the
// edit operations they share, and a debounced auto-save that hands a complete Config to onSave
// a moment after the last edit. Main thread only.
class SettingsViewModel final : public QObject {
  Q_OBJECT

public:
  static constexpr std::chrono::milliseconds defaultAutosaveDelay{500};

  explicit SettingsViewModel(const Config &config, std::chrono::milliseconds autosaveDelay = defaultAutosaveDelay,
                             QObject *parent = nullptr);

  Published<Config::Sections> groupSettings;
  Published<qint64> myOpenMaxRows;
  Published<qint64> reviewRequestsMaxRows;
  Published<qint64> assignedMaxRows;
  Published<qint64> mentionedMaxRows;
  Published<bool> showMoreRow;
  Published<bool> groupByRepo;
  Published<Config::Scope::Mode> scopeMode;
  Published<std::vector<QString>> scopeOrgs;
  Published<std::vector<QString>> allowlist;
  Published<bool> includePersonal;
  Published<std::vector<QString>> exclude;
  Published<bool> hideBots;
  Published<std::vector<QString>> extraBotLogins;
  Published<bool> hideDrafts;
  Published<bool> hideArchivedRepositories;
  Published<qint64> staleDays;
  Published<std::vector<QString>> hideLabels;
  Published<bool> notificationsEnabled;
  Published<bool> notificationPlaySound;
  Published<std::map<QString, Config::NotificationRule>> notificationRules;
  Published<bool> notificationIncludeOwnActivity;
  Published<bool> notificationTimeSensitive;
  Published<std::optional<Config::Scope>> notificationScope;
  Published<Config::Filters> notificationFilters;
  Published<bool> teamAttentionShowDrafts;
  Published<bool> botPRsShowDrafts;
  Published<qint64> teamAttentionMaxRows;
  Published<qint64> botPRMaxRows;
  Published<std::vector<Config::InboxSection>> sectionOrder;
  Published<std::map<QString, Config::InboxSectionOptions>> inboxSectionOptions;
  Published<Config::Following> following;
  Published<Config::MyTeam::Focus> myTeamFocus;
  Published<std::vector<QString>> myTeamMembers;
  Published<qint64> myTeamMaxRows;
  Published<bool> myTeamShowDrafts;
  Published<Config::Sort> sort;
  Published<Config::MenuBarStyle> menuBarStyle;
  Published<bool> launchAtLogin;
  Published<qint64> refreshMinutes;
  Published<std::vector<QString>> teams;
  Published<Config::AuthenticationMode> authenticationMode;
  Published<std::vector<Config::HiddenPullRequest>> hiddenPullRequests;
  Published<std::vector<QString>> repositoryPriority;

  // Receives every auto-saved configuration.
  std::function<void(const Config &)> onSave = [](const Config &) {};

  // A complete configuration from the current values, limits applied. Changes nothing.
  Config makeConfig() const;
  // The notification settings as they stand, saved or not.
  Config::Notifications currentNotifications() const;

  // Whether an edit waits for its save.
  bool hasPendingSave() const { return m_autosave.isActive(); }
  // Saves a waiting edit now instead of after the delay; nothing when none waits.
  void flushPendingSave();

  Config::InboxSectionOptions inboxOptions(Config::InboxSection section) const;
  void updateInboxSection(Config::InboxSection section,
                          const std::function<void(Config::InboxSectionOptions &)> &change);
  void resetInboxSection(Config::InboxSection section);
  Config::Scope inheritedInboxScope(Config::InboxSection section) const;
  Config::Filters inheritedInboxFilters(Config::InboxSection section) const;

  void moveSection(Config::InboxSection dragged, Config::InboxSection target);
  void addOrg(const QString &text);
  void removeOrg(const QString &text);
  void addMyTeamMember(const QString &text);
  void movePriorityRepositories(const std::set<int> &offsets, int destination);
  void addNotificationFilterToken(const QString &text, std::vector<QString> Config::Filters::*list);
  void removeNotificationFilterToken(const QString &text, std::vector<QString> Config::Filters::*list);

  bool myPRsShowDrafts() const;
  void setMyPRsShowDrafts(bool show);
  bool myAttentionShowDrafts() const;
  void setMyAttentionShowDrafts(bool show);

  // The shared inbox rule for typed lists: appends unless an entry equals the text ignoring case.
  static void appendUnique(const QString &value, std::vector<QString> &list);
  // The shared removal rule: every entry equal to the text ignoring case goes; the others keep their order.
  static void removeIgnoringCase(const QString &value, std::vector<QString> &list);

Q_SIGNALS:
  // After every edit; views read the new values from here.
  void changed();

private:
  friend void detail::notePublishedEdit(SettingsViewModel &owner);

  void noteEdit();
  void save();
  Config::Scope currentGlobalScope() const;
  Config::Filters currentGlobalFilters() const;
  // The search source whose scope and filters an inbox section inherits; none for the shared ones.
  const Config::Section *inheritedSource(Config::InboxSection section) const;
  bool sectionShowsDrafts(const Config::Section &section) const;
  void setSectionShowsDrafts(Config::Section Config::Sections::*source, bool show);

  const Config::Filters m_globalFilters;
  QTimer m_autosave;
};

} // namespace zorvane
