/*
 * Builds the form for one inbox section and ties its controls to the view model in both
 * directions. The constructor adds the rows that suit the section, and then refresh fills them. A
 * user's change goes from a control's signal to the model, whose changed signal runs refresh, so
 * the sheet redraws from what the model holds. Scope and filter edits pass through editScope and
 * editFilters, which start from the section's own values or, without them, the inherited ones.
 * Members for controls the section lacks stay null, so refresh tests them first.
 */
#include "settings/inbox/InboxSectionCustomizationView.h"

#include "settings/EditableTokenList.h"
#include "settings/SettingsChoices.h"
#include "settings/SettingsForm.h"
#include "settings/SettingsStyle.h"
#include "settings/SettingsToggle.h"
#include "settings/SettingsViewModel.h"
#include "settings/Stepper.h"
#include "settings/inbox/InboxSectionText.h"
#include "settings/inbox/TokenListEdits.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace zorvane {

namespace {

using Section = Config::InboxSection;
using Focus = Config::MyTeam::Focus;

// Item data of the "Use shared sort" entry. It sits beside the Config::Sort values in the same
// picker, so it must differ from each of them.
constexpr int sharedSort = -1;

// Sets the switch with its signals blocked. The toggled handlers write to the model, so an
// unblocked refresh could store an override the user never chose, such as a copied scope when "Use
// shared repositories" goes off.
void setCheckedQuietly(SettingsToggle *toggle, bool on) {
  const QSignalBlocker blocker(toggle);
  toggle->setChecked(on);
}

// Selects by item data, not by position, so the entries can be reordered freely. Data that matches
// no entry gives index -1, which leaves the picker with nothing selected.
void selectQuietly(QComboBox *picker, int data) {
  const QSignalBlocker blocker(picker);
  picker->setCurrentIndex(picker->findData(data));
}

// Pairs a switch's text with the flag it edits. The member pointer lets one loop build the
// switches and lets refresh read each flag back without a case per source.
struct FollowingSource {
  const char *title;
  bool Config::Following::*field;
};

const FollowingSource followingSources[] = {
    {"All open PRs in selected repositories", &Config::Following::allOpenRepositories},
    {"Include repositories I watch on GitHub", &Config::Following::includeWatchedRepositories},
    {"All open PRs in selected teams' repositories", &Config::Following::teamRepositories},
    {"PRs touching code owned by me or selected teams", &Config::Following::codeOwners},
    {"PRs I've reviewed", &Config::Following::reviewed},
    {"PRs I've commented on", &Config::Following::commented},
    {"PRs assigned to me", &Config::Following::assigned},
};

// One token list of the filters, tied to its field by a member pointer. An entry with forBots
// false gets no row in the bots section.
struct FilterList {
  const char *placeholder;
  std::vector<QString> Config::Filters::*field;
  bool forBots;
};

const FilterList filterLists[] = {
    {"required label", &Config::Filters::includeLabels, true},
    {"label to exclude", &Config::Filters::hideLabels, true},
    {"title must contain", &Config::Filters::titleIncludes, true},
    {"title must not contain", &Config::Filters::titleExcludes, true},
    {"author login to exclude", &Config::Filters::extraBotLogins, false},
};

} // namespace

// Keeps a reference to the model, which must outlive the sheet. The section is fixed for the
// sheet's life, as it decides which controls are created.
InboxSectionCustomizationView::InboxSectionCustomizationView(SettingsViewModel &model, Config::InboxSection section,
                                                             QWidget *parent)
    : QDialog(parent), m_model(model), m_section(section) {
  setWindowTitle(QStringLiteral("Customize ") + InboxSectionText::title(section));
  setWindowModality(Qt::WindowModal);
  setFixedSize(sheetSize);
  setAutoFillBackground(true);
  SettingsStyle::applyTheme(this);

  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto *header = new QHBoxLayout;
  header->setContentsMargins(20, 20, 20, 20);
  m_title = SettingsStyle::plainLabel(QStringLiteral("Customize ") + InboxSectionText::title(section));
  QFont titleFont = SettingsStyle::title2Font();
  titleFont.setWeight(QFont::Bold);
  m_title->setFont(titleFont);
  header->addWidget(m_title, 0, Qt::AlignVCenter);
  header->addStretch(1);
  m_done = new QPushButton(QStringLiteral("Done"));
  header->addWidget(m_done, 0, Qt::AlignVCenter);
  connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
  column->addLayout(header);

  auto *divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  SettingsStyle::setThemeColor(divider, ZorvaneTheme::Color::border);
  column->addWidget(divider);

  auto *form = new SettingsForm;
  column->addWidget(form, 1);
  if (section == Section::myTeam)
    addTeammates(*form);
  if (section == Section::following)
    addFollowingSources(*form);
  addDisplay(*form);
  addRepositories(*form);
  addFilters(*form);
  SettingsSection *reset = form->addSection();
  m_reset = new QPushButton(QStringLiteral("Reset section overrides"));
  reset->addRow({m_reset});
  connect(m_reset, &QPushButton::clicked, this, [this] { m_model.resetInboxSection(m_section); });

  // In a dialog every push button takes Return while it has the focus, so Return on "Reset section
  // overrides" would reset instead of closing. Return is Done's alone; Space presses the focused one.
  for (QPushButton *button : findChildren<QPushButton *>())
    button->setAutoDefault(false);
  m_done->setDefault(true);

  connect(&m_model, &SettingsViewModel::changed, this, &InboxSectionCustomizationView::refresh);
  refresh();
}

// Adds the rows that My Team alone has. For other sections this is not called, and m_teamFocus and
// m_teammates stay null.
void InboxSectionCustomizationView::addTeammates(SettingsForm &form) {
  SettingsSection *teammates = form.addSection(
      QStringLiteral("Teammates"),
      QStringLiteral("Add usernames or a GitHub team to prioritize their PRs. My Team stays hidden until you add "
                     "teammates. Requests for you or your review teams appear first with the default sort."));
  m_teamFocus = new QComboBox;
  SettingsChoices::fill<Focus>(m_teamFocus, {{QStringLiteral("All open PRs"), Focus::allOpen},
                                             {QStringLiteral("Awaiting review"), Focus::awaitingReview},
                                             {QStringLiteral("Requested from me or my teams"), Focus::reviewRequests}});
  teammates->addLabeledRow(QStringLiteral("Team PRs"), m_teamFocus);
  connect(m_teamFocus, &QComboBox::activated, this,
          [this](int index) { m_model.myTeamFocus.set(SettingsChoices::valueAt<Focus>(m_teamFocus, index)); });
  m_teammates = new EditableTokenList(
      QStringLiteral("GitHub username or organization/team"),
      [this](const QString &text) { m_model.addMyTeamMember(text); },
      [this](const QString &text) {
        if (auto changed = TokenListEdits::removing(m_model.myTeamMembers(), text))
          m_model.myTeamMembers.set(std::move(*changed));
      });
  teammates->addRow(m_teammates);
}

// Adds one switch per entry of followingSources, then the team list. Each switch writes its own
// flag, so turning one on leaves the others as they are.
void InboxSectionCustomizationView::addFollowingSources(SettingsForm &form) {
  SettingsSection *sources = form.addSection(
      QStringLiteral("Include PRs from"),
      QStringLiteral("Sources combine. For ownership-only results, turn off the all-open sources. Empty teams use your "
                     "configured Review teams and My Team team slugs. Team access and CODEOWNERS ownership are "
                     "separate. Approved PRs stay included."));
  for (const FollowingSource &source : followingSources) {
    auto *toggle = new SettingsToggle(QString::fromUtf8(source.title));
    sources->addRow(toggle);
    connect(toggle, &SettingsToggle::toggled, this, [this, field = source.field](bool on) {
      m_model.following.edit([&](Config::Following &f) { f.*field = on; });
    });
    m_followingToggles.emplace_back(source.field, toggle);
  }
  m_followingTeams =
      TokenListEdits::editor([this] { return m_model.following().teams; },
                             [this](std::vector<QString> teams) {
                               m_model.following.edit([&](Config::Following &f) { f.teams = std::move(teams); });
                             },
                             QStringLiteral("organization/team"));
  sources->addRow(m_followingTeams);
}

// Adds the limit, drafts and sort rows. The limit and drafts go through setLimit and setDrafts,
// which pick the model field by section, while the sort is stored in the section's options.
void InboxSectionCustomizationView::addDisplay(SettingsForm &form) {
  // The footer's text follows the shared "show more" switch (refresh).
  m_display = form.addSection(QStringLiteral("Display"), QStringLiteral(" "));
  m_limit = new Stepper([](qint64 rows) { return QStringLiteral("PR limit: %1").arg(rows); }, 1, 100);
  m_display->addRow(m_limit);
  connect(m_limit, &Stepper::valueEdited, this, [this](qint64 rows) { setLimit(rows); });
  m_drafts = new SettingsToggle(QStringLiteral("Show drafts"));
  m_display->addRow(m_drafts);
  connect(m_drafts, &SettingsToggle::toggled, this, [this](bool on) { setDrafts(on); });
  m_sort = new QComboBox;
  m_sort->addItem(QStringLiteral("Use shared sort"), sharedSort);
  SettingsChoices::fill<Config::Sort>(m_sort, {{QStringLiteral("Smart"), Config::Sort::smart},
                                               {QStringLiteral("Newest first"), Config::Sort::newest},
                                               {QStringLiteral("Oldest first"), Config::Sort::oldest},
                                               {QStringLiteral("Recently updated"), Config::Sort::updated},
                                               {QStringLiteral("Repository"), Config::Sort::repo}});
  m_display->addLabeledRow(QStringLiteral("Sort"), m_sort);
  connect(m_sort, &QComboBox::activated, this, [this](int index) {
    const int data = m_sort->itemData(index).toInt();
    std::optional<Config::Sort> sort;
    // The shared entry leaves the optional empty, which removes the section's own sort. "Newest
    // first" instead stores Config::Sort::newest, even when the shared sort is the same.
    if (data != sharedSort)
      sort = static_cast<Config::Sort>(data);
    m_model.updateInboxSection(m_section, [sort](Config::InboxSectionOptions &o) { o.sort = sort; });
  });
}

// Adds the switch between shared and own repositories and the rows that edit an own scope. The
// rows are created whatever the switch says, because refresh later shows or hides them.
void InboxSectionCustomizationView::addRepositories(SettingsForm &form) {
  const QString footer = m_section == Section::following
                             ? QStringLiteral("Choose repositories or organizations to fetch all open PRs. All "
                                              "accessible repositories only expands watched/team sources and personal "
                                              "involvement. Repository filters also apply to watched and team "
                                              "repositories.")
                             : QStringLiteral("These settings apply only to ") + InboxSectionText::title(m_section) +
                                   QStringLiteral(". Other sections keep their own repository settings.");
  m_repositories = form.addSection(QStringLiteral("Repositories"), footer);
  m_sharedScope = new SettingsToggle(QStringLiteral("Use shared repositories"));
  m_repositories->addRow(m_sharedScope);
  connect(m_sharedScope, &SettingsToggle::toggled, this, [this](bool shared) {
    // Off: the section starts from a copy of what it inherited.
    std::optional<Config::Scope> own;
    // When the switch goes on, own stays empty and the update drops the section's scope, along
    // with its lists. Turning it off again starts from a new copy of the inherited scope, not from
    // the dropped one.
    if (!shared)
      own = m_model.inheritedInboxScope(m_section);
    m_model.updateInboxSection(m_section, [&](Config::InboxSectionOptions &o) { o.scope = own; });
  });

  m_track = new QComboBox;
  SettingsChoices::fill(m_track, InboxSectionText::trackChoices());
  // Rows in m_scopeRows depend on the own scope alone. The organization and allowlist rows stay
  // out of it because they depend on the tracking mode too.
  m_scopeRows.push_back(m_repositories->addLabeledRow(QStringLiteral("Track"), m_track));
  connect(m_track, &QComboBox::activated, this, [this](int index) {
    const auto mode = SettingsChoices::valueAt<Config::Scope::Mode>(m_track, index);
    editScope([mode](Config::Scope &s) { s.mode = mode; });
  });

  // Builds a token list for one field of the scope. The getter calls scope() each time it runs, so
  // it gives the list as the model holds it then, not as it was when the sheet opened.
  const auto scopeTokens = [this](std::vector<QString> Config::Scope::*field, const QString &placeholder) {
    return TokenListEdits::editor(
        [this, field] { return scope().*field; },
        [this, field](std::vector<QString> list) { editScope([&](Config::Scope &s) { s.*field = std::move(list); }); },
        placeholder);
  };
  m_orgs = scopeTokens(&Config::Scope::orgs, QStringLiteral("organization login"));
  m_orgsRow = m_repositories->addRow(m_orgs);
  m_allowlist = scopeTokens(&Config::Scope::allowlist, QStringLiteral("owner/repository"));
  m_allowlistRow = m_repositories->addRow(m_allowlist);
  if (m_section != Section::myPRs) {
    m_includePersonal = new SettingsToggle(QStringLiteral("Include my personal repositories"));
    m_scopeRows.push_back(m_repositories->addRow(m_includePersonal));
    connect(m_includePersonal, &SettingsToggle::toggled, this,
            [this](bool on) { editScope([on](Config::Scope &s) { s.includePersonal = on; }); });
  }
  m_exclude = scopeTokens(&Config::Scope::exclude, QStringLiteral("repository to exclude"));
  m_scopeRows.push_back(m_repositories->addRow(m_exclude));
}

// Adds the switch between shared and own filters, then the rows for own filters. Rows pushed to
// m_filterRows follow that switch alone; the review state rows are handled apart in refresh.
void InboxSectionCustomizationView::addFilters(SettingsForm &form) {
  SettingsSection *section = form.addSection(
      QStringLiteral("Filters"),
      QStringLiteral("These filters narrow the display settings above. An age limit of 0 keeps PRs of any age."));
  m_sharedFilters = new SettingsToggle(QStringLiteral("Use shared filters"));
  section->addRow(m_sharedFilters);
  connect(m_sharedFilters, &SettingsToggle::toggled, this, [this](bool shared) {
    std::optional<Config::Filters> own;
    if (!shared)
      own = m_model.inheritedInboxFilters(m_section);
    m_model.updateInboxSection(m_section, [&](Config::InboxSectionOptions &o) { o.filters = own; });
  });

  // Adds a switch for one flag and registers its row in m_filterRows, so the row hides with the
  // others while the shared filters are in use. Loading the flag's value is still up to refresh.
  const auto filterToggle = [this, section](const QString &title, bool Config::Filters::*field) {
    auto *toggle = new SettingsToggle(title);
    m_filterRows.push_back(section->addRow(toggle));
    connect(toggle, &SettingsToggle::toggled, this,
            [this, field](bool on) { editFilters([&](Config::Filters &f) { f.*field = on; }); });
    return toggle;
  };
  m_hideArchived =
      filterToggle(QStringLiteral("Hide archived repositories"), &Config::Filters::hideArchivedRepositories);
  if (m_section != Section::bots)
    m_hideBots = filterToggle(QStringLiteral("Hide bot-authored PRs"), &Config::Filters::hideBots);

  m_reviewState = new QComboBox;
  SettingsChoices::fill(m_reviewState, SettingsChoices::reviewStates(QStringLiteral("Awaiting review")));
  // Kept out of m_filterRows, since in My Team this row trades places with the fixed text below.
  m_reviewStatePickerRow = section->addLabeledRow(QStringLiteral("Review state"), m_reviewState);
  connect(m_reviewState, &QComboBox::activated, this, [this](int index) {
    const auto state = SettingsChoices::valueAt<Config::ReviewState>(m_reviewState, index);
    editFilters([state](Config::Filters &f) { f.reviewState = state; });
  });
  if (m_section == Section::myTeam) {
    // My Team's focus already picks the review state while it is "Awaiting review".
    m_reviewStateText = SettingsStyle::plainLabel(QStringLiteral("Awaiting review, set above"));
    SettingsStyle::setThemeColor(m_reviewStateText, ZorvaneTheme::Color::secondaryForeground);
    m_reviewStateTextRow = section->addLabeledRow(QStringLiteral("Review state"), m_reviewStateText);
  }

  // Up to 365 days: reading the configuration limits the age to that, so more would not last.
  m_staleDays =
      new Stepper([](qint64 days) { return QStringLiteral("Hide after %1 days without updates").arg(days); }, 0, 365);
  m_filterRows.push_back(section->addRow(m_staleDays));
  connect(m_staleDays, &Stepper::valueEdited, this,
          [this](qint64 days) { editFilters([days](Config::Filters &f) { f.staleDays = days; }); });

  for (const FilterList &list : filterLists) {
    if (!list.forBots && m_section == Section::bots)
      continue;
    EditableTokenList *tokenList =
        TokenListEdits::editor([this, field = list.field] { return filters().*field; },
                               [this, field = list.field](std::vector<QString> entries) {
                                 editFilters([&](Config::Filters &f) { f.*field = std::move(entries); });
                               },
                               QString::fromUtf8(list.placeholder));
    m_filterRows.push_back(section->addRow(tokenList));
    m_filterLists.emplace_back(list.field, tokenList);
  }
}

Config::InboxSectionOptions InboxSectionCustomizationView::options() const {
  return m_model.inboxOptions(m_section);
}

// The scope in effect: the section's own if it has one, else the inherited one. It is returned by
// value, so changing the result does not touch the model.
Config::Scope InboxSectionCustomizationView::scope() const {
  return options().scope.value_or(m_model.inheritedInboxScope(m_section));
}

Config::Filters InboxSectionCustomizationView::filters() const {
  return options().filters.value_or(m_model.inheritedInboxFilters(m_section));
}

// Changes a copy of the scope in effect and stores it whole as the section's own. A section still
// on the shared scope therefore gets an override by an edit made here, holding the inherited
// values plus the change.
void InboxSectionCustomizationView::editScope(const std::function<void(Config::Scope &)> &change) {
  Config::Scope edited = scope();
  change(edited);
  m_model.updateInboxSection(m_section, [&](Config::InboxSectionOptions &o) { o.scope = edited; });
}

// Same path as editScope. With 30 days in effect, one step up passes 31, and the section stores a
// copy of its filters with staleDays at 31 and the others unchanged.
void InboxSectionCustomizationView::editFilters(const std::function<void(Config::Filters &)> &change) {
  Config::Filters edited = filters();
  change(edited);
  m_model.updateInboxSection(m_section, [&](Config::InboxSectionOptions &o) { o.filters = edited; });
}

// Reads the row limit from the model field that belongs to the section. Following is the case that
// leaves the switch, and the return after it also gives the function a value on each path.
qint64 InboxSectionCustomizationView::limit() const {
  switch (m_section) {
  case Section::myTeam:
    return m_model.myTeamMaxRows();
  case Section::myPRs:
    return m_model.myOpenMaxRows();
  case Section::myAttention:
    // The two sources can hold different limits, and the larger is shown. With 10 and 25 the
    // stepper shows 25, and one step up writes 26 to both.
    return std::max(m_model.reviewRequestsMaxRows(), m_model.assignedMaxRows());
  case Section::teamAttention:
    return m_model.teamAttentionMaxRows();
  case Section::bots:
    return m_model.botPRMaxRows();
  case Section::following:
    break;
  }
  return m_model.following().maxRows;
}

// Mirror of limit(): a section must write the field that limit() reads, or the next refresh would
// put the old number back in the stepper.
void InboxSectionCustomizationView::setLimit(qint64 rows) {
  switch (m_section) {
  case Section::myTeam:
    m_model.myTeamMaxRows.set(rows);
    return;
  case Section::myPRs:
    m_model.myOpenMaxRows.set(rows);
    return;
  case Section::myAttention:
    // One limit for the section, so both of its search sources get it.
    m_model.reviewRequestsMaxRows.set(rows);
    m_model.assignedMaxRows.set(rows);
    return;
  case Section::teamAttention:
    m_model.teamAttentionMaxRows.set(rows);
    return;
  case Section::bots:
    m_model.botPRMaxRows.set(rows);
    return;
  case Section::following:
    break;
  }
  m_model.following.edit([rows](Config::Following &f) { f.maxRows = rows; });
}

bool InboxSectionCustomizationView::drafts() const {
  switch (m_section) {
  case Section::myTeam:
    return m_model.myTeamShowDrafts();
  case Section::myPRs:
    return m_model.myPRsShowDrafts();
  case Section::myAttention:
    return m_model.myAttentionShowDrafts();
  case Section::teamAttention:
    return m_model.teamAttentionShowDrafts();
  case Section::bots:
    return m_model.botPRsShowDrafts();
  case Section::following:
    break;
  }
  return m_model.following().showDrafts;
}

// Pairs with drafts() case by case. My PRs and My Attention go through setters of the model
// instead of setting a field directly, so keep those calls when changing this switch.
void InboxSectionCustomizationView::setDrafts(bool show) {
  switch (m_section) {
  case Section::myTeam:
    m_model.myTeamShowDrafts.set(show);
    return;
  case Section::myPRs:
    m_model.setMyPRsShowDrafts(show);
    return;
  case Section::myAttention:
    m_model.setMyAttentionShowDrafts(show);
    return;
  case Section::teamAttention:
    m_model.teamAttentionShowDrafts.set(show);
    return;
  case Section::bots:
    m_model.botPRsShowDrafts.set(show);
    return;
  case Section::following:
    break;
  }
  m_model.following.edit([show](Config::Following &f) { f.showDrafts = show; });
}

SettingsToggle *InboxSectionCustomizationView::followingToggle(bool Config::Following::*field) const {
  for (const auto &[f, toggle] : m_followingToggles)
    if (f == field)
      return toggle;
  return nullptr;
}

// Null when the section has no list for the field, as for extraBotLogins in the bots section.
EditableTokenList *InboxSectionCustomizationView::filterList(std::vector<QString> Config::Filters::*field) const {
  for (const auto &[f, list] : m_filterLists)
    if (f == field)
      return list;
  return nullptr;
}

QLabel *InboxSectionCustomizationView::displayFooter() const {
  return m_display->footerLabel();
}

QLabel *InboxSectionCustomizationView::repositoriesFooter() const {
  return m_repositories->footerLabel();
}

// Switches and pickers are set with signals blocked, and Stepper::setValue emits nothing, so
// loading values there does not count as an edit. This runs after each change the model signals,
// including those the sheet itself causes, so it must stay free of model writes or it could call
// itself again.
void InboxSectionCustomizationView::refresh() {
  const Config::InboxSectionOptions current = options();
  // True only for My Team with its focus on awaiting review. It turns off the drafts switch and
  // swaps the review state picker for text.
  const bool awaitingReviewTeam = m_section == Section::myTeam && m_model.myTeamFocus() == Focus::awaitingReview;

  if (m_teamFocus) {
    selectQuietly(m_teamFocus, static_cast<int>(m_model.myTeamFocus()));
    m_teammates->setItems(m_model.myTeamMembers());
  }
  for (const auto &[field, toggle] : m_followingToggles)
    setCheckedQuietly(toggle, m_model.following().*field);
  if (m_followingTeams)
    m_followingTeams->setItems(m_model.following().teams);

  m_limit->setValue(limit());
  setCheckedQuietly(m_drafts, drafts());
  m_drafts->setEnabled(!awaitingReviewTeam);
  m_drafts->setToolTip(awaitingReviewTeam ? QStringLiteral("Drafts aren't awaiting review")
                                          : QStringLiteral("Include draft pull requests"));
  selectQuietly(m_sort, current.sort ? static_cast<int>(*current.sort) : sharedSort);
  displayFooter()->setText(
      m_model.showMoreRow()
          ? QStringLiteral("The limit keeps the inbox compact. Show more reveals the rest of the section.")
          : QStringLiteral("Turn on section expansion in shared display settings to see PRs beyond this limit."));

  const bool ownScope = current.scope.has_value();
  // The scope in effect, so the hidden rows already hold the inherited values when the switch is
  // turned off.
  const Config::Scope shownScope = scope();
  setCheckedQuietly(m_sharedScope, !ownScope);
  for (QWidget *row : m_scopeRows)
    row->setVisible(ownScope);
  // At most one of these two lists shows, since the mode has one value. With another mode, or the
  // shared scope, both are hidden.
  m_orgsRow->setVisible(ownScope && shownScope.mode == Config::Scope::Mode::orgs);
  m_allowlistRow->setVisible(ownScope && shownScope.mode == Config::Scope::Mode::allowlist);
  selectQuietly(m_track, static_cast<int>(shownScope.mode));
  m_orgs->setItems(shownScope.orgs);
  m_allowlist->setItems(shownScope.allowlist);
  if (m_includePersonal)
    setCheckedQuietly(m_includePersonal, shownScope.includePersonal);
  m_exclude->setItems(shownScope.exclude);

  const bool ownFilters = current.filters.has_value();
  const Config::Filters shownFilters = filters();
  setCheckedQuietly(m_sharedFilters, !ownFilters);
  for (QWidget *row : m_filterRows)
    row->setVisible(ownFilters);
  // With own filters, just one of the two review state rows is visible; without them neither is.
  // Outside My Team awaitingReviewTeam is false and the text row does not exist, so the picker
  // shows.
  m_reviewStatePickerRow->setVisible(ownFilters && !awaitingReviewTeam);
  if (m_reviewStateTextRow)
    m_reviewStateTextRow->setVisible(ownFilters && awaitingReviewTeam);
  setCheckedQuietly(m_hideArchived, shownFilters.hideArchivedRepositories);
  if (m_hideBots)
    setCheckedQuietly(m_hideBots, shownFilters.hideBots);
  selectQuietly(m_reviewState, static_cast<int>(shownFilters.reviewState));
  m_staleDays->setValue(shownFilters.staleDays);
  for (const auto &[field, list] : m_filterLists)
    list->setItems(shownFilters.*field);

  // Compares with the options of a default-constructed presentation, not with the state when the
  // sheet opened, so the button can be active from the start.
  m_reset->setEnabled(current != Config::InboxPresentation().optionsFor(m_section));
}

// Applies the theme again on the event types that isSchemeChange accepts, then passes the event
// on, so QDialog still handles it.
bool InboxSectionCustomizationView::event(QEvent *event) {
  if (SettingsStyle::isSchemeChange(event->type()))
    SettingsStyle::applyTheme(this);
  return QDialog::event(event);
}

void InboxSectionCustomizationView::keyPressEvent(QKeyEvent *event) {
  // Return in an entry field adds its text; it does not also close the sheet.
  const bool submit = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // QLineEdit lets Return travel on to its parents after handling it, so the key arrives here too.
  // Accepting it stops it before QDialog would press the default button, Done.
  if (submit && qobject_cast<QLineEdit *>(focusWidget())) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

} // namespace zorvane
