#pragma once

#include "config/Config.h"

#include <QMimeData>
#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;

namespace zorvane {

class BotDetectionInfoButton;
class EditableTokenList;
class InboxSectionCustomizationView;
class InboxSectionRow;
class OrderedRepositoryList;
class SectionConfigurationPanel;
class SettingsToggle;
class SettingsViewModel;
template <class T> class Published;

// The Inbox tab: the inbox sections in the user's order (shown or not, dragged into place, each
// with its customization sheet), the shared repositories, review teams, repository priority, shared
// display settings and extra bot logins. It keeps no setting of its own: every control goes through
// the view model. Its only state is the section being dragged, the row under a drag and the section
// whose sheet is open.
class InboxSettingsTab final : public QWidget {
  Q_OBJECT

public:
  explicit InboxSettingsTab(SettingsViewModel &model, QWidget *parent = nullptr);
  ~InboxSettingsTab() override;

  std::optional<Config::InboxSection> draggedSection() const { return m_draggedSection; }
  std::optional<Config::InboxSection> targetedSection() const { return m_targetedSection; }
  std::optional<Config::InboxSection> customizingSection() const { return m_customizingSection; }

  // The section rows, top to bottom.
  std::vector<InboxSectionRow *> sectionRows() const;
  InboxSectionRow *sectionRow(Config::InboxSection section) const { return m_rows.at(section); }
  bool isMovingSections() const;

  // What a drag on a section's handle starts with: the section becomes the dragged one and the
  // payload carries its raw value.
  std::unique_ptr<QMimeData> beginSectionDrag(Config::InboxSection section);
  // A drag that ended, dropped or not, leaves no section marked as dragged.
  void endSectionDrag();

  // Opens the customization sheet of a section, as its Customize button does.
  void openCustomization(Config::InboxSection section);
  InboxSectionCustomizationView *customizationSheet() const;

  QComboBox *trackPicker() const { return m_track; }
  SettingsToggle *includePersonalToggle() const { return m_includePersonal; }
  EditableTokenList *orgsList() const { return m_orgs; }
  EditableTokenList *allowlistList() const { return m_allowlist; }
  EditableTokenList *excludeList() const { return m_exclude; }
  EditableTokenList *teamsList() const { return m_teams; }
  OrderedRepositoryList *priorityList() const { return m_priority; }
  SettingsToggle *hideArchivedToggle() const { return m_hideArchived; }
  SettingsToggle *showMoreToggle() const { return m_showMore; }
  QComboBox *sortPicker() const { return m_sort; }
  EditableTokenList *botLoginsList() const { return m_botLogins; }
  BotDetectionInfoButton *botInfoButton() const { return m_botInfo; }

private:
  void refresh();
  void refreshDropStates();
  void startSectionDrag(Config::InboxSection section);
  void addPriorityRepository(const QString &typed);
  // A list of the tab whose additions are trimmed (and lower-cased when asked) and kept unique
  // ignoring case, and whose removals take every entry equal ignoring case.
  EditableTokenList *tokenList(Published<std::vector<QString>> &list, const QString &placeholder,
                               bool lowerCase = false);

  SettingsViewModel &m_model;
  std::optional<Config::InboxSection> m_draggedSection;
  std::optional<Config::InboxSection> m_targetedSection;
  std::optional<Config::InboxSection> m_customizingSection;

  SectionConfigurationPanel *m_panel;
  std::map<Config::InboxSection, InboxSectionRow *> m_rows;
  QPointer<InboxSectionCustomizationView> m_sheet;
  QComboBox *m_track;
  SettingsToggle *m_includePersonal;
  QWidget *m_orgsRow;
  EditableTokenList *m_orgs;
  QWidget *m_allowlistRow;
  EditableTokenList *m_allowlist;
  EditableTokenList *m_exclude;
  EditableTokenList *m_teams;
  OrderedRepositoryList *m_priority;
  SettingsToggle *m_hideArchived;
  SettingsToggle *m_showMore;
  QComboBox *m_sort;
  EditableTokenList *m_botLogins;
  BotDetectionInfoButton *m_botInfo;
};

} // namespace zorvane
