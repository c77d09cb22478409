/*
 * Builds the Inbox settings page and keeps it in step with the settings model. User edits go from
 * a widget to the model, and the model's changed signal leads back to refresh(), which rewrites
 * the widgets with their signals blocked. A section drag starts at a row's handle, sets
 * m_draggedSection and runs until the drop; the rows' delegates share that state and
 * m_targetedSection, and an accepted drop calls the model's moveSection(). The tab holds the model
 * by reference, so the model must outlive it. At most one customization sheet is open at a time.
 */
#include "settings/inbox/InboxSettingsTab.h"

#include "settings/BotDetectionInfoButton.h"
#include "settings/EditableTokenList.h"
#include "settings/SettingsChoices.h"
#include "settings/SettingsForm.h"
#include "settings/SettingsStyle.h"
#include "settings/SettingsTabHeader.h"
#include "settings/SettingsToggle.h"
#include "settings/SettingsViewModel.h"
#include "settings/TokenInput.h"
#include "settings/inbox/InboxSectionCustomizationView.h"
#include "settings/inbox/InboxSectionRow.h"
#include "settings/inbox/InboxSectionText.h"
#include "settings/inbox/OrderedRepositoryList.h"
#include "settings/inbox/PriorityRepository.h"
#include "settings/inbox/TokenListEdits.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace zorvane {

namespace {

using Section = Config::InboxSection;

// Writes a model value into a widget without its signals firing. Otherwise a refresh would look
// like a user edit, write to the model again and could set off another refresh. A bool goes to
// setChecked(), while other types are selected as a combo box choice.
template <class W, class V> void setQuietly(W *widget, V value) {
  const QSignalBlocker blocker(widget);
  if constexpr (std::is_same_v<V, bool>)
    widget->setChecked(value);
  else
    SettingsChoices::select(widget, value);
}

} // namespace

InboxSettingsTab::InboxSettingsTab(SettingsViewModel &model, QWidget *parent) : QWidget(parent), m_model(model) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *form = new SettingsForm(this);
  layout->addWidget(form);
  form->addWidget(new SettingsTabHeader(
      QStringLiteral("Inbox"), QStringLiteral("Choose the work Zorvane fetches, then decide how it is grouped.")));

  // Sections.
  SettingsSection *sections = form->addSection(QStringLiteral("Sections"),
                                               QStringLiteral("Drag the handles to change the inbox section order. "
                                                              "Each pull request still appears in only one section."));
  m_panel = new SectionConfigurationPanel;
  // Every section gets a row here, whatever the saved order is, because sectionRows() looks rows
  // up with at(), which throws for a missing one. The order on screen comes later, from refresh().
  for (Section section : allCases<Section>()) {
    const auto move = [this](Section dragged, Section target) { m_model.moveSection(dragged, target); };
    // All rows get references to the same two members of the tab, so a drag begun on one row is
    // known to the others. The tab is also the context of the queued move, which is dropped if the
    // tab is gone by then.
    auto *row = new InboxSectionRow(InboxSectionDropDelegate(section, m_draggedSection, m_targetedSection, move, this),
                                    m_panel);
    const QString title = InboxSectionText::title(section);
    row->dragHandle()->setToolTip(QStringLiteral("Drag to reorder ") + title);
    row->dragHandle()->setAccessibleName(QStringLiteral("Reorder ") + title);
    row->showToggle()->setAccessibleName(QStringLiteral("Show ") + title);
    row->customizeButton()->setToolTip(QStringLiteral("Customize ") + title);
    row->customizeButton()->setAccessibleName(QStringLiteral("Customize ") + title);
    // Fires for user clicks and not for refresh(), which sets the box through setQuietly(). The
    // section is captured by value, as the loop variable ends with each pass.
    connect(row->showToggle(), &QCheckBox::toggled, this, [this, section](bool on) {
      m_model.updateInboxSection(section, [on](Config::InboxSectionOptions &options) { options.enabled = on; });
    });
    connect(row->customizeButton(), &QToolButton::clicked, this, [this, section] { openCustomization(section); });
    connect(row->dragHandle(), &SectionDragHandle::dragRequested, this, [this, section] {
      // From the event loop, not from inside the handle's own mouse event.
      QMetaObject::invokeMethod(
          this, [this, section] { startSectionDrag(section); }, Qt::QueuedConnection);
    });
    connect(row, &InboxSectionRow::dropStateChanged, this, &InboxSettingsTab::refreshDropStates);
    m_rows.emplace(section, row);
  }
  sections->addRow(m_panel);

  // Shared repositories.
  SettingsSection *repositories = form->addSection(
      QStringLiteral("Shared repositories"),
      QStringLiteral("Sections use these repositories unless you choose a custom scope in Customize."));
  m_track = new QComboBox;
  SettingsChoices::fill(m_track, InboxSectionText::trackChoices());
  repositories->addLabeledRow(QStringLiteral("Track"), m_track);
  // The activated signal comes from a user's choice and not from a selection made in code.
  connect(m_track, &QComboBox::activated, this,
          [this](int index) { m_model.scopeMode.set(SettingsChoices::valueAt<Config::Scope::Mode>(m_track, index)); });
  m_includePersonal = new SettingsToggle(QStringLiteral("Include my personal repositories"));
  repositories->addRow(m_includePersonal);
  connect(m_includePersonal, &SettingsToggle::toggled, this, [this](bool on) { m_model.includePersonal.set(on); });
  // Organizations are added and removed through the model's own methods and shown from
  // scopeOrgs(), unlike the lists below, which tokenList() ties directly to one published vector.
  m_orgs = new EditableTokenList(
      QStringLiteral("organization login"), [this](const QString &text) { m_model.addOrg(text); },
      [this](const QString &text) { m_model.removeOrg(text); });
  // The row is kept as well as the list, so refresh() can hide the whole row when another mode is
  // chosen.
  m_orgsRow = repositories->addRow(m_orgs);
  m_allowlist = tokenList(m_model.allowlist, QStringLiteral("owner/repository"));
  m_allowlistRow = repositories->addRow(m_allowlist);
  m_exclude = tokenList(m_model.exclude, QStringLiteral("repository to exclude"));
  repositories->addRow(m_exclude);

  // Review teams.
  SettingsSection *teams = form->addSection(
      QStringLiteral("Review teams"),
      QStringLiteral(
          "Team Attention includes review requests for these teams and teams GitHub reports you belong to."));
  // The last argument turns on lower-casing for this list; the other lists leave it at its
  // default.
  m_teams = tokenList(m_model.teams, QStringLiteral("organization/team"), true);
  teams->addRow(m_teams);

  // Repository priority.
  SettingsSection *priority = form->addSection(
      QStringLiteral("Repository priority"),
      QStringLiteral("PRs from these repositories appear first in every section except My PRs, in this order. Drag "
                     "rows or use the arrows to reorder. Other repositories keep the normal sort."));
  m_priority =
      new OrderedRepositoryList([this](const QString &text) { addPriorityRepository(text); },
                                [this](const QString &text) {
                                  // An empty result skips the write, so the model is not set when
                                  // there is nothing to change.
                                  if (auto changed = TokenListEdits::removing(m_model.repositoryPriority(), text))
                                    m_model.repositoryPriority.set(std::move(*changed));
                                },
                                [this](const std::set<int> &offsets, int destination) {
                                  m_model.movePriorityRepositories(offsets, destination);
                                });
  priority->addRow(m_priority);

  // Shared display settings.
  SettingsSection *display = form->addSection(QStringLiteral("Shared display settings"));
  m_hideArchived = new SettingsToggle(QStringLiteral("Hide PRs from archived repositories"));
  display->addRow(m_hideArchived);
  connect(m_hideArchived, &SettingsToggle::toggled, this,
          [this](bool on) { m_model.hideArchivedRepositories.set(on); });
  m_showMore = new SettingsToggle(QStringLiteral("Allow expanding capped sections"));
  display->addRow(m_showMore);
  connect(m_showMore, &SettingsToggle::toggled, this, [this](bool on) { m_model.showMoreRow.set(on); });
  m_sort = new QComboBox;
  SettingsChoices::fill<Config::Sort>(m_sort, {{QStringLiteral("Smart"), Config::Sort::smart},
                                               {QStringLiteral("Recently updated"), Config::Sort::updated},
                                               {QStringLiteral("Newest"), Config::Sort::newest},
                                               {QStringLiteral("Oldest"), Config::Sort::oldest},
                                               {QStringLiteral("Repository"), Config::Sort::repo}});
  display->addLabeledRow(QStringLiteral("Default sort"), m_sort);
  connect(m_sort, &QComboBox::activated, this,
          [this](int index) { m_model.sort.set(SettingsChoices::valueAt<Config::Sort>(m_sort, index)); });

  // Bot PRs, with the built-in accounts one click away in the header.
  SettingsSection *bots = form->addSection(
      QStringLiteral("Bot PRs"),
      QStringLiteral("Zorvane recognizes common bot naming patterns. Bot PRs stay together in their own section."));
  QLabel *botsTitle = bots->headerLabel();
  auto *botsHeader = new QWidget;
  // replaceWidget() puts the new header in the title's place and hands back the old layout item,
  // which the caller must delete. The title label itself survives and moves into the new header
  // below.
  delete bots->layout()->replaceWidget(botsTitle, botsHeader);
  auto *botsHeaderRow = new QHBoxLayout(botsHeader);
  botsHeaderRow->setContentsMargins(0, 0, 0, 0);
  botsHeaderRow->setSpacing(5);
  botsHeaderRow->addWidget(botsTitle, 0, Qt::AlignVCenter);
  m_botInfo = new BotDetectionInfoButton;
  botsHeaderRow->addWidget(m_botInfo, 0, Qt::AlignVCenter);
  botsHeaderRow->addStretch(1);
  m_botLogins = tokenList(m_model.extraBotLogins, QStringLiteral("additional bot login"));
  bots->addRow(m_botLogins);

  // This comes last because refresh() touches nearly every widget made above, and an earlier call
  // would use pointers not yet set. The direct call fills the page for the first time, before any
  // change has been signalled.
  connect(&m_model, &SettingsViewModel::changed, this, &InboxSettingsTab::refresh);
  refresh();
}

InboxSettingsTab::~InboxSettingsTab() {
  // The sheet goes first: it edits the model through this tab's model reference.
  delete m_sheet;
}

EditableTokenList *InboxSettingsTab::tokenList(Published<std::vector<QString>> &list, const QString &placeholder,
                                               bool lowerCase) {
  // Both lambdas hold the list by reference and read or write it at the time of an edit, so the
  // list has to live as long as the editor. The lists passed in belong to the model.
  return TokenListEdits::editor([&list] { return list(); },
                                [&list](std::vector<QString> entries) { list.set(std::move(entries)); }, placeholder,
                                lowerCase);
}

void InboxSettingsTab::addPriorityRepository(const QString &typed) {
  // Typed text has to pass two steps: general token clean-up first, then conversion to a
  // repository name. If either yields nothing, the entry is dropped without a message and the
  // model stays as it was.
  const std::optional<QString> value = TokenInput::normalize(typed);
  if (!value)
    return;
  // Stored in the form the sort matches, so "Owner / Repo" cannot look ranked and never match.
  const std::optional<QString> repository = PriorityRepository::canonical(*value);
  if (!repository)
    return;
  if (auto changed = TokenListEdits::adding(m_model.repositoryPriority(), *repository))
    m_model.repositoryPriority.set(std::move(*changed));
}

std::vector<InboxSectionRow *> InboxSettingsTab::sectionRows() const {
  std::vector<InboxSectionRow *> rows;
  // The saved order goes through normalizedOrder() before the rows are looked up. The result sets
  // both the layout order and which row counts as last.
  for (Section section : normalizedOrder(m_model.sectionOrder()))
    rows.push_back(m_rows.at(section));
  return rows;
}

bool InboxSettingsTab::isMovingSections() const {
  return m_panel->isAnimating();
}

// Brings the whole page in line with the model, whichever setting changed. It has to stay free of
// model writes, since it runs in answer to the model's own signal.
void InboxSettingsTab::refresh() {
  const std::vector<InboxSectionRow *> rows = sectionRows();
  // The panel takes plain widgets, so the row pointers are converted into a second vector; the
  // typed one is still needed in the loop.
  std::vector<QWidget *> widgets(rows.begin(), rows.end());
  m_panel->arrange(widgets);
  for (InboxSectionRow *row : rows) {
    const Section section = row->section();
    const bool enabled = m_model.inboxOptions(section).enabled;
    setQuietly(row->showToggle(), enabled);
    row->setSectionEnabled(enabled);
    row->texts()->setTexts(InboxSectionText::title(section), InboxSectionText::detail(section, m_model));
    // The same test that makes the detail line ask for teammates, so the button says "Set up"
    // exactly when that line is shown.
    const bool setUp = section == Section::myTeam && m_model.myTeamMembers().empty();
    row->customizeButton()->setText(setUp ? QStringLiteral("Set up") : QStringLiteral("Customize"));
    // Every row but the last gets a divider: with A, B, C these are A and B. It is set again on
    // each refresh because a move can change which row is last.
    row->setDivider(row != rows.back());
  }
  refreshDropStates();

  const Config::Scope::Mode mode = m_model.scopeMode();
  setQuietly(m_track, mode);
  setQuietly(m_includePersonal, m_model.includePersonal());
  // Hidden, not cleared: a list comes back with its entries when its mode does.
  m_orgsRow->setVisible(mode == Config::Scope::Mode::orgs);
  m_allowlistRow->setVisible(mode == Config::Scope::Mode::allowlist);
  m_orgs->setItems(m_model.scopeOrgs());
  m_allowlist->setItems(m_model.allowlist());
  m_exclude->setItems(m_model.exclude());
  m_teams->setItems(m_model.teams());
  m_priority->setRepositories(m_model.repositoryPriority());
  setQuietly(m_hideArchived, m_model.hideArchivedRepositories());
  setQuietly(m_showMore, m_model.showMoreRow());
  setQuietly(m_sort, m_model.sort());
  m_botLogins->setItems(m_model.extraBotLogins());
}

void InboxSettingsTab::refreshDropStates() {
  // An empty optional equals no section, so without a target every tint goes away; with one, a
  // single row is tinted.
  for (const auto &[section, row] : m_rows)
    row->setTargeted(m_targetedSection == section);
}

std::unique_ptr<QMimeData> InboxSettingsTab::beginSectionDrag(Section section) {
  // Has to be set before the drag runs, because the delegates refuse any drop while no section is
  // marked as dragged.
  m_draggedSection = section;
  return inboxSectionDragPayload(section);
}

// Also covers drags that were cancelled or dropped outside the rows, where no delegate clears the
// dragged section. After a completed drop the states are already empty and clearing them again
// does no harm.
void InboxSettingsTab::endSectionDrag() {
  m_draggedSection.reset();
  m_targetedSection.reset();
  refreshDropStates();
}

void InboxSettingsTab::startSectionDrag(Section section) {
  InboxSectionRow *row = m_rows.at(section);
  auto *drag = new QDrag(row);
  // QDrag takes ownership of the data, hence the release().
  drag->setMimeData(beginSectionDrag(section).release());
  drag->setPixmap(row->grab());
  // The handle's geometry is in row coordinates and the pixmap is a picture of the row, so the
  // pointer stays on the pictured handle. A 16 by 48 handle at (0, 10) gives the point (7, 33).
  drag->setHotSpot(row->dragHandle()->geometry().center());
  // exec() runs its own event loop until the drag ends, and the tab may be destroyed in the
  // meantime. The guarded pointer tells whether the members can still be touched afterwards.
  const QPointer<InboxSettingsTab> self(this);
  drag->exec(Qt::MoveAction);
  if (self)
    endSectionDrag();
}

InboxSectionCustomizationView *InboxSettingsTab::customizationSheet() const {
  return m_sheet;
}

void InboxSettingsTab::openCustomization(Section section) {
  // A second request is ignored while a sheet exists, even if it is for another section.
  if (m_sheet)
    return;
  m_customizingSection = section;
  m_sheet = new InboxSectionCustomizationView(m_model, section, this);
  // Closing the sheet deletes it, so each opening builds a new one from the model's current
  // values.
  m_sheet->setAttribute(Qt::WA_DeleteOnClose);
  // The finished signal comes whether the dialog was accepted or rejected, so the section is
  // forgotten either way.
  connect(m_sheet, &QDialog::finished, this, [this] { m_customizingSection.reset(); });
  // open() returns at once instead of waiting for the dialog to close, which is why the clean-up
  // hangs on the signal above.
  m_sheet->open();
}

} // namespace zorvane
