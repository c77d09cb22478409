#pragma once

#include "config/Config.h"

#include <QDialog>

#include <functional>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

namespace zorvane {

class EditableTokenList;
class SettingsForm;
class SettingsSection;
class SettingsToggle;
class SettingsViewModel;
class Stepper;

// The sheet that customizes one inbox section: its own sources (My Team's teammates, Following's
// sources), its row limit, drafts and sort, and its own repositories and filters in place of the
// shared ones. An override it does not hold means the shared value; turning a "Use shared ..." switch
// off gives the section a copy of what it inherited. It keeps nothing itself: every control reads the
// view model and writes through it at once, and "Done" only closes the sheet.
class InboxSectionCustomizationView final : public QDialog {
  Q_OBJECT

public:
  static constexpr QSize sheetSize{680, 680};

  InboxSectionCustomizationView(SettingsViewModel &model, Config::InboxSection section, QWidget *parent = nullptr);

  Config::InboxSection section() const { return m_section; }

  // Controls, for tests. Those a section does not have are null.
  QLabel *titleLabel() const { return m_title; }
  QPushButton *doneButton() const { return m_done; }
  QComboBox *teamFocusPicker() const { return m_teamFocus; }
  EditableTokenList *teammatesList() const { return m_teammates; }
  SettingsToggle *followingToggle(bool Config::Following::*field) const;
  EditableTokenList *followingTeamsList() const { return m_followingTeams; }
  Stepper *limitStepper() const { return m_limit; }
  SettingsToggle *draftsToggle() const { return m_drafts; }
  QComboBox *sortPicker() const { return m_sort; }
  QLabel *displayFooter() const;
  SettingsToggle *sharedRepositoriesToggle() const { return m_sharedScope; }
  QComboBox *trackPicker() const { return m_track; }
  EditableTokenList *orgsList() const { return m_orgs; }
  EditableTokenList *allowlistList() const { return m_allowlist; }
  SettingsToggle *includePersonalToggle() const { return m_includePersonal; }
  EditableTokenList *excludeList() const { return m_exclude; }
  QLabel *repositoriesFooter() const;
  SettingsToggle *sharedFiltersToggle() const { return m_sharedFilters; }
  SettingsToggle *hideArchivedToggle() const { return m_hideArchived; }
  SettingsToggle *hideBotsToggle() const { return m_hideBots; }
  QComboBox *reviewStatePicker() const { return m_reviewState; }
  // "Awaiting review, set above": My Team's review state while its focus is awaiting review.
  QLabel *reviewStateText() const { return m_reviewStateText; }
  Stepper *staleDaysStepper() const { return m_staleDays; }
  EditableTokenList *filterList(std::vector<QString> Config::Filters::*field) const;
  QPushButton *resetButton() const { return m_reset; }

protected:
  bool event(QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  void refresh();
  Config::InboxSectionOptions options() const;
  Config::Scope scope() const;
  Config::Filters filters() const;
  void editScope(const std::function<void(Config::Scope &)> &change);
  void editFilters(const std::function<void(Config::Filters &)> &change);
  void addTeammates(SettingsForm &form);
  void addFollowingSources(SettingsForm &form);
  void addDisplay(SettingsForm &form);
  void addRepositories(SettingsForm &form);
  void addFilters(SettingsForm &form);
  qint64 limit() const;
  void setLimit(qint64 rows);
  bool drafts() const;
  void setDrafts(bool show);

  SettingsViewModel &m_model;
  const Config::InboxSection m_section;

  QLabel *m_title = nullptr;
  QPushButton *m_done = nullptr;
  QComboBox *m_teamFocus = nullptr;
  EditableTokenList *m_teammates = nullptr;
  std::vector<std::pair<bool Config::Following::*, SettingsToggle *>> m_followingToggles;
  EditableTokenList *m_followingTeams = nullptr;
  SettingsSection *m_display = nullptr;
  Stepper *m_limit = nullptr;
  SettingsToggle *m_drafts = nullptr;
  QComboBox *m_sort = nullptr;
  SettingsSection *m_repositories = nullptr;
  SettingsToggle *m_sharedScope = nullptr;
  QComboBox *m_track = nullptr;
  EditableTokenList *m_orgs = nullptr;
  EditableTokenList *m_allowlist = nullptr;
  SettingsToggle *m_includePersonal = nullptr;
  EditableTokenList *m_exclude = nullptr;
  SettingsToggle *m_sharedFilters = nullptr;
  SettingsToggle *m_hideArchived = nullptr;
  SettingsToggle *m_hideBots = nullptr;
  QComboBox *m_reviewState = nullptr;
  QLabel *m_reviewStateText = nullptr;
  Stepper *m_staleDays = nullptr;
  std::vector<std::pair<std::vector<QString> Config::Filters::*, EditableTokenList *>> m_filterLists;
  QPushButton *m_reset = nullptr;
  // The rows shown only while the section has its own scope, and those shown only with own filters.
  std::vector<QWidget *> m_scopeRows;
  std::vector<QWidget *> m_filterRows;
  QWidget *m_orgsRow = nullptr;
  QWidget *m_allowlistRow = nullptr;
  QWidget *m_reviewStatePickerRow = nullptr;
  QWidget *m_reviewStateTextRow = nullptr;
};

} // namespace zorvane
