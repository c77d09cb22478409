/*
 * Builds the form for the notification settings and keeps it in step with the model. The setting
 * controls write their edits to the model, and the model's changed signal runs refresh, which sets
 * the controls again, blocking the signals of toggles and combo boxes so that showing a value does
 * not write it back. Event rules are edited as whole values that start from the stored or built-in
 * rule, and the repository scope from the custom or shared one. The test button starts a coroutine
 * that may outlive the click and the tab, and its outcome appears under the button.
 */
#include "settings/NotificationsTab.h"

#include "menubar/ZorvaneTheme.h"
#include "settings/EditableTokenList.h"
#include "settings/SettingsChoices.h"
#include "settings/SettingsForm.h"
#include "settings/SettingsIcons.h"
#include "settings/SettingsStyle.h"
#include "settings/SettingsTabHeader.h"
#include "settings/SettingsToggle.h"
#include "settings/SettingsViewModel.h"
#include "settings/Stepper.h"
#include "settings/TokenInput.h"
#include "settings/inbox/TokenListEdits.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace zorvane {

namespace {

using Event = Config::NotificationEvent;
using Scope = Config::NotificationScope;

// The title is UTF-8 and becomes a section heading; events gives the order of the rows below it.
struct EventGroup {
  const char *title;
  std::vector<Event> events;
};

// Built on the first call and shared from then on, so the returned reference stays valid. The
// constructor makes its rows from this table, so an event has a row in the tab only if it is
// listed here.
const std::vector<EventGroup> &eventGroups() {
  static const std::vector<EventGroup> groups{
      {"Review requests", {Event::reviewRequested, Event::teamReviewRequested, Event::reviewRequestedAgain}},
      {"Reviews", {Event::approved, Event::requiredApprovalsMet, Event::changesRequested, Event::reviewCommented}},
      {"Discussion", {Event::comment, Event::inlineComment, Event::mention, Event::teamMention}},
      {"PR progress",
       {Event::commits, Event::readyForReview, Event::checksPassed, Event::checksFailed, Event::merged, Event::closed,
        Event::reopened, Event::teamPROpened}},
  };
  return groups;
}

// Zero stands for no age limit and gets its own wording; 14 gives "Only notify when updated within
// 14 days".
QString staleDaysLabel(qint64 days) {
  if (days == 0)
    return QStringLiteral("Notify regardless of age");
  return QStringLiteral("Only notify when updated within %1 days").arg(days);
}

// Wide enough for the longest scope title.
int menuWidth(QPushButton *button) {
  // The button measures itself: each title is set in turn and the widest size hint kept, then the
  // old text is put back. Font and menu must already be set, since both affect the hint.
  const QString saved = button->text();
  int widest = 0;
  for (Scope scope : allCases<Scope>()) {
    button->setText(NotificationsTab::scopeLabel(scope));
    widest = std::max(widest, button->sizeHint().width());
  }
  button->setText(saved);
  return widest;
}

// Used by refresh. Without the blocker a changed state would emit toggled, and its handler would
// write to the model while the model's own change is still being shown.
void setCheckedQuietly(SettingsToggle *box, bool on) {
  const QSignalBlocker blocker(box);
  box->setChecked(on);
}

} // namespace

// The parameters are taken by value because they are kept in the coroutine and must last across
// the wait; a reference could outlive what it refers to. The tab is held by a QPointer, which
// turns null when the tab is destroyed.
QCoro::Task<void> NotificationsTab::runTest(QPointer<NotificationsTab> tab, TestNotificationCallback callback,
                                            Config::Notifications settings) {
  bool delivered = false;
  // The call itself is inside the try too, so a throw while starting the test and one while
  // waiting for it both count as not delivered.
  try {
    QCoro::Task<bool> test = callback(std::move(settings));
    delivered = co_await test;
  } catch (...) {
    delivered = false;
  }
  // The tab may have gone while the test ran.
  if (tab)
    tab->showTestResult(delivered);
}

NotificationsTab::NotificationsTab(SettingsViewModel &model, TestNotificationCallback onTestNotification,
                                   QWidget *parent)
    : QWidget(parent), m_model(model), m_onTestNotification(std::move(onTestNotification)) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *form = new SettingsForm(this);
  layout->addWidget(form);
  form->addWidget(new SettingsTabHeader(
      QStringLiteral("Notifications"),
      QStringLiteral("Choose which PR activity matters to you, independently of your inbox layout.")));

  // Delivery.
  SettingsSection *delivery =
      form->addSection(QStringLiteral("Delivery"),
                       QStringLiteral("Alerts combine activity for the same PR. Your first scan is silent, and history "
                                      "survives restarts. The test works even when notifications are disabled."));
  m_enabled = new SettingsToggle(QStringLiteral("Enable notifications"));
  delivery->addRow(m_enabled);
  connect(m_enabled, &SettingsToggle::toggled, this, [this](bool on) { m_model.notificationsEnabled.set(on); });
  m_sound = new SettingsToggle(QStringLiteral("Play a sound"));
  delivery->addRow(m_sound);
  connect(m_sound, &SettingsToggle::toggled, this, [this](bool on) { m_model.notificationPlaySound.set(on); });
  m_ownActivity = new SettingsToggle(QStringLiteral("Include my own activity"));
  delivery->addRow(m_ownActivity);
  connect(m_ownActivity, &SettingsToggle::toggled, this,
          [this](bool on) { m_model.notificationIncludeOwnActivity.set(on); });
  m_timeSensitive = new SettingsToggle(QStringLiteral("Time Sensitive delivery"));
  delivery->addRow(m_timeSensitive);
  connect(m_timeSensitive, &SettingsToggle::toggled, this,
          [this](bool on) { m_model.notificationTimeSensitive.set(on); });
  // Button and result label share one row of the section, with the label hidden until there is a
  // first result.
  auto *testBox = new QWidget;
  auto *testLayout = new QVBoxLayout(testBox);
  testLayout->setContentsMargins(0, 0, 0, 0);
  testLayout->setSpacing(6);
  m_testButton = new QPushButton(SettingsIcons::icon(QStringLiteral("bell.badge"), ZorvaneTheme::Color::foreground),
                                 QStringLiteral("Send Test Notification"));
  testLayout->addWidget(m_testButton, 0, Qt::AlignLeft);
  m_testLabel = SettingsStyle::plainLabel(QString());
  m_testLabel->setFont(SettingsStyle::captionFont());
  m_testLabel->setWordWrap(true);
  SettingsStyle::setThemeColor(m_testLabel, ZorvaneTheme::Color::secondary);
  m_testLabel->hide();
  testLayout->addWidget(m_testLabel);
  delivery->addRow(testBox);
  connect(m_testButton, &QPushButton::clicked, this, &NotificationsTab::sendTest);

  // One section per group of events.
  for (const EventGroup &group : eventGroups()) {
    SettingsSection *section = form->addSection(QString::fromUtf8(group.title));
    for (Event event : group.events) {
      EventRow row;
      row.toggle = new SettingsToggle(title(event));
      // The event is captured by value: the loop variable is gone by the time the switch is used.
      connect(row.toggle, &SettingsToggle::toggled, this, [this, event](bool on) { setRuleEnabled(event, on); });
      row.menu = new QPushButton;
      row.menu->setFont(SettingsStyle::captionFont());
      row.menu->setAccessibleName(QStringLiteral("Scope for ") + title(event));
      auto *menu = new QMenu(row.menu);
      for (Scope scope : allCases<Scope>()) {
        QAction *action = menu->addAction(scopeLabel(scope));
        action->setCheckable(true);
        // refresh reads the scope back from this data to decide which entries are checked.
        action->setData(static_cast<int>(scope));
        // triggered comes from the user picking an entry, not from setChecked, so refresh can set
        // the checks without blocking signals. The handler receives the state after the click.
        connect(action, &QAction::triggered, this, [this, event, scope](bool on) { setScope(event, scope, on); });
      }
      // Attached before the width is measured, because the size hint of a button with a menu
      // includes room for its arrow.
      row.menu->setMenu(menu);
      // One width for every menu, so the switches line up.
      row.menu->setFixedWidth(menuWidth(row.menu));
      auto *content = new QWidget;
      auto *line = new QHBoxLayout(content);
      line->setContentsMargins(0, 0, 0, 0);
      line->setSpacing(8);
      line->addWidget(row.toggle, 1, Qt::AlignVCenter);
      line->addWidget(row.menu, 0, Qt::AlignVCenter);
      row.row = content;
      section->addRow(content);
      // The row's widgets are held as pointers, so the stored copy refers to the same ones.
      m_events.emplace(event, row);
    }
  }

  // Repositories.
  SettingsSection *repositories = form->addSection(
      QStringLiteral("Repositories"),
      QStringLiteral("All tracked PRs means your authored, requested, reviewed, mentioned, and teammate PRs in these "
                     "repositories. Inbox visibility, row limits, and sorting do not affect alerts."));
  m_useShared = new SettingsToggle(QStringLiteral("Use shared repositories"));
  repositories->addRow(m_useShared);
  connect(m_useShared, &SettingsToggle::toggled, this, [this](bool on) {
    // A scope without a value means that the shared one is used. Switching on therefore drops the
    // custom scope, and switching off later starts from the shared scope again, not from the
    // dropped one.
    if (on)
      m_model.notificationScope.set(std::nullopt);
    else
      m_model.notificationScope.set(m_model.makeConfig().scope); // starts equal to the shared scope
  });
  m_track = new QComboBox;
  SettingsChoices::fill<Config::Scope::Mode>(
      m_track, {{QStringLiteral("All accessible repositories"), Config::Scope::Mode::all},
                {QStringLiteral("Selected organizations"), Config::Scope::Mode::orgs},
                {QStringLiteral("Selected repositories"), Config::Scope::Mode::allowlist}});
  m_trackRow = repositories->addLabeledRow(QStringLiteral("Track"), m_track);
  connect(m_track, &QComboBox::activated, this, [this](int index) {
    const auto mode = SettingsChoices::valueAt<Config::Scope::Mode>(m_track, index);
    // Only the mode changes; organizations and repositories already entered stay in the scope and
    // show again when their mode is chosen.
    editNotificationScope([mode](Config::Scope &scope) { scope.mode = mode; });
  });
  m_orgs = scopeTokens(&Config::Scope::orgs, QStringLiteral("organization"));
  m_orgsRow = repositories->addRow(m_orgs);
  m_allowlist = scopeTokens(&Config::Scope::allowlist, QStringLiteral("owner/repository"));
  m_allowlistRow = repositories->addRow(m_allowlist);
  m_includePersonal = new SettingsToggle(QStringLiteral("Include personal repositories"));
  m_includePersonalRow = repositories->addRow(m_includePersonal);
  connect(m_includePersonal, &SettingsToggle::toggled, this,
          [this](bool on) { editNotificationScope([on](Config::Scope &scope) { scope.includePersonal = on; }); });
  m_exclude = scopeTokens(&Config::Scope::exclude, QStringLiteral("repository to exclude"));
  m_excludeRow = repositories->addRow(m_exclude);

  // Authors.
  SettingsSection *authors = form->addSection(
      QStringLiteral("Authors"),
      QStringLiteral("Bot detection and ignored logins apply to both PR authors and activity authors. Comments, "
                     "mentions, and reviews from these accounts are skipped."));
  m_hideBots = filterToggle(QStringLiteral("Ignore bot-authored PRs and bot activity"), &Config::Filters::hideBots);
  authors->addRow(m_hideBots);
  m_botLogins = filterTokens(&Config::Filters::extraBotLogins, QStringLiteral("bot login to ignore"));
  authors->addRow(m_botLogins);

  // PR state.
  SettingsSection *state = form->addSection(
      QStringLiteral("PR state"), QStringLiteral("These filters apply to every notification type, independently of "
                                                 "Inbox filters. A staleness threshold of 0 disables the age filter."));
  m_archived =
      filterToggle(QStringLiteral("Ignore PRs from archived repositories"), &Config::Filters::hideArchivedRepositories);
  state->addRow(m_archived);
  m_drafts = filterToggle(QStringLiteral("Ignore draft PRs"), &Config::Filters::hideDrafts);
  state->addRow(m_drafts);
  m_staleDays = new Stepper(staleDaysLabel, 0, 365);
  state->addRow(m_staleDays);
  connect(m_staleDays, &Stepper::valueEdited, this,
          [this](qint64 days) { m_model.notificationFilters.edit([days](auto &f) { f.staleDays = days; }); });
  m_reviewState = new QComboBox;
  SettingsChoices::fill(m_reviewState, SettingsChoices::reviewStates(QStringLiteral("Review required")));
  state->addLabeledRow(QStringLiteral("Review state"), m_reviewState);
  connect(m_reviewState, &QComboBox::activated, this, [this](int index) {
    const auto value = SettingsChoices::valueAt<Config::ReviewState>(m_reviewState, index);
    m_model.notificationFilters.edit([value](auto &f) { f.reviewState = value; });
  });

  // Labels and titles.
  SettingsSection *labels =
      form->addSection(QStringLiteral("Labels"),
                       QStringLiteral("Required labels must all be present. A PR with any ignored label is skipped."));
  m_includeLabels = filterTokens(&Config::Filters::includeLabels, QStringLiteral("required label"));
  labels->addRow(m_includeLabels);
  m_hideLabels = filterTokens(&Config::Filters::hideLabels, QStringLiteral("label to ignore"));
  labels->addRow(m_hideLabels);
  SettingsSection *titles = form->addSection(QStringLiteral("Title matching"),
                                             QStringLiteral("Title matching is case-insensitive. If you add multiple "
                                                            "required phrases, every phrase must match."));
  m_titleIncludes = filterTokens(&Config::Filters::titleIncludes, QStringLiteral("title must contain"));
  titles->addRow(m_titleIncludes);
  m_titleExcludes = filterTokens(&Config::Filters::titleExcludes, QStringLiteral("title must not contain"));
  titles->addRow(m_titleExcludes);

  // Connected and run last, since refresh touches widgets from all the sections above. The first
  // run also gives the scope menus their titles and checks, and hides the repository rows that do
  // not apply.
  connect(&m_model, &SettingsViewModel::changed, this, &NotificationsTab::refresh);
  refresh();
}

QString NotificationsTab::scopeLabel(Config::NotificationScope scope) {
  switch (scope) {
  case Scope::own:
    return QStringLiteral("My PRs");
  case Scope::reviewed:
    return QStringLiteral("PRs I've reviewed");
  case Scope::awaitingReview:
    return QStringLiteral("Awaiting my review");
  case Scope::myTeam:
    return QStringLiteral("Authored by My Team");
  case Scope::following:
    return QStringLiteral("Following PRs");
  // tracked leaves the switch for the return below, which also covers a value outside the
  // enumeration. Without a default case, a compiler can warn about a scope that has no title.
  case Scope::tracked:
    break;
  }
  return QStringLiteral("All tracked PRs");
}

// tracked outranks everything else in the set. Otherwise a single scope is named and several are
// counted: {own} gives "My PRs", {own, myTeam} gives "2 scopes".
QString NotificationsTab::scopeTitle(const std::set<Config::NotificationScope> &scopes) {
  if (scopes.count(Scope::tracked))
    return scopeLabel(Scope::tracked);
  if (scopes.size() == 1)
    return scopeLabel(*scopes.begin());
  return QString::number(scopes.size()) + QStringLiteral(" scopes");
}

// Rules are stored under the event's raw value, and a stored rule wins. The result is a copy, so
// callers can change it freely and must write it back for the change to count.
Config::NotificationRule NotificationsTab::notificationRule(Config::NotificationEvent event) const {
  const auto found = m_model.notificationRules().find(rawValue(event));
  if (found != m_model.notificationRules().end())
    return found->second;
  // The built-in rule of notification settings that store none.
  return Config::Notifications{}.rule(event);
}

// The whole rule is stored, with the scopes it had. Switching an event off and on again thus keeps
// its scopes, and the first switch of an event without a stored rule saves the built-in scopes
// along with it.
void NotificationsTab::setRuleEnabled(Config::NotificationEvent event, bool enabled) {
  const Config::NotificationRule current = notificationRule(event);
  m_model.notificationRules.edit([&](auto &rules) {
    rules.insert_or_assign(rawValue(event), Config::NotificationRule{enabled, current.scopes});
  });
}

// tracked and the other scopes exclude each other. From {own, myTeam}, choosing tracked gives
// {tracked}; choosing reviewed after that gives {reviewed}; adding own then gives {own, reviewed}.
// Unticking works down to one scope, and unticking that one leaves the set as it was.
void NotificationsTab::setScope(Config::NotificationEvent event, Config::NotificationScope scope, bool on) {
  Config::NotificationRule rule = notificationRule(event);
  if (on && scope == Scope::tracked) {
    rule.scopes = {Scope::tracked};
  } else if (on) {
    rule.scopes.erase(Scope::tracked);
    rule.scopes.insert(scope);
  } else if (rule.scopes.size() > 1) {
    // The only scope left stays: a rule always covers something.
    rule.scopes.erase(scope);
  }
  m_model.notificationRules.edit([&](auto &rules) { rules.insert_or_assign(rawValue(event), rule); });
}

// The scope an edit starts from: the custom one if set, otherwise the one in the config the model
// makes. refresh shows the same value, so an edit applies to what the user sees.
Config::Scope NotificationsTab::notificationScopeBase() const {
  return m_model.notificationScope().value_or(m_model.makeConfig().scope);
}

// Works on a copy and stores it as the custom scope, so an edit made while none was set creates
// one from the shared scope. change must run exactly once: the add handler moves its new list out,
// and a second call would store a moved-from list.
void NotificationsTab::editNotificationScope(const std::function<void(Config::Scope &)> &change) {
  Config::Scope scope = notificationScopeBase();
  change(scope);
  m_model.notificationScope.set(scope);
}

// One builder serves the organization, repository and exclusion lists, told apart by the member
// pointer. The handlers look up the scope at the time of the edit, not when the widget is made.
EditableTokenList *NotificationsTab::scopeTokens(std::vector<QString> Config::Scope::*list,
                                                 const QString &placeholder) {
  const auto add = [this, list](const QString &typed) {
    // Return also sends text for which the "Add" button stays disabled, so the check is made again
    // here.
    const std::optional<QString> text = TokenInput::normalize(typed);
    if (!text)
      return;
    // When adding returns no list, the scope stays untouched and no custom scope is created
    // either.
    if (auto changed = TokenListEdits::adding(notificationScopeBase().*list, *text))
      editNotificationScope([&](Config::Scope &scope) { scope.*list = std::move(*changed); });
  };
  // Scope lists remove the exact entry only.
  const auto remove = [this, list](const QString &entry) {
    // std::erase takes out all entries equal to the text, and this comparison is case-sensitive.
    editNotificationScope([&](Config::Scope &scope) { std::erase(scope.*list, entry); });
  };
  return new EditableTokenList(placeholder, add, remove);
}

// Unlike in scopeTokens, the typed text goes to the model unchanged, and the model's token methods
// decide what is stored or removed.
EditableTokenList *NotificationsTab::filterTokens(std::vector<QString> Config::Filters::*list,
                                                  const QString &placeholder) {
  return new EditableTokenList(
      placeholder, [this, list](const QString &text) { m_model.addNotificationFilterToken(text, list); },
      [this, list](const QString &text) { m_model.removeNotificationFilterToken(text, list); });
}

// The member pointer selects the filter that the toggle writes. The inner lambda captures by
// reference, which requires edit to call it before returning.
SettingsToggle *NotificationsTab::filterToggle(const QString &title, bool Config::Filters::*field) {
  auto *box = new SettingsToggle(title);
  connect(box, &SettingsToggle::toggled, this,
          [this, field](bool on) { m_model.notificationFilters.edit([&](Config::Filters &f) { f.*field = on; }); });
  return box;
}

// Without a callback the failure shows at once. Otherwise the test gets the notification settings
// as they are at the click; later edits do not reach it.
void NotificationsTab::sendTest() {
  if (!m_onTestNotification) {
    showTestResult(false);
    return;
  }
  // Not kept: the result lands here when it comes, if the tab still exists.
  runTest(QPointer<NotificationsTab>(this), m_onTestNotification, m_model.currentNotifications());
}

// Called by sendTest directly or by runTest when the wait is over. A later result replaces the
// text of an earlier one, and the label is not hidden again.
void NotificationsTab::showTestResult(bool delivered) {
  m_testMessage = delivered
                      ? QStringLiteral("Test notification sent.")
                      : QStringLiteral("Could not send a notification. Check that a notification service is running.");
  m_testLabel->setText(*m_testMessage);
  m_testLabel->show();
}

// Copies the model's state into all the widgets, whatever it was that changed. The token lists
// cost little here, since setItems returns early on an equal list.
void NotificationsTab::refresh() {
  const bool enabled = m_model.notificationsEnabled();
  setCheckedQuietly(m_enabled, enabled);
  setCheckedQuietly(m_sound, m_model.notificationPlaySound());
  // Greyed out while notifications are off, but it still shows the stored value.
  m_sound->setEnabled(enabled);
  setCheckedQuietly(m_ownActivity, m_model.notificationIncludeOwnActivity());
  setCheckedQuietly(m_timeSensitive, m_model.notificationTimeSensitive());

  for (auto &[event, row] : m_events) {
    const Config::NotificationRule rule = notificationRule(event);
    setCheckedQuietly(row.toggle, rule.enabled);
    row.toggle->setEnabled(enabled);
    row.menu->setText(scopeTitle(rule.scopes));
    // The scope menu needs both switches on, the general one and this event's.
    row.menu->setEnabled(enabled && rule.enabled);
    for (QAction *action : row.menu->menu()->actions())
      action->setChecked(rule.scopes.count(static_cast<Scope>(action->data().toInt())) > 0);
  }

  // Without a custom scope the rows for editing it are hidden. With one, the mode picks at most
  // one of two lists: orgs shows the organizations, allowlist the repositories, and all shows
  // neither.
  const std::optional<Config::Scope> &custom = m_model.notificationScope();
  setCheckedQuietly(m_useShared, !custom.has_value());
  for (QWidget *row : {m_trackRow, m_includePersonalRow, m_excludeRow})
    row->setVisible(custom.has_value());
  m_orgsRow->setVisible(custom && custom->mode == Config::Scope::Mode::orgs);
  m_allowlistRow->setVisible(custom && custom->mode == Config::Scope::Mode::allowlist);
  // Falls back to the shared scope, so the widgets in hidden rows are filled as well.
  const Config::Scope scope = notificationScopeBase();
  {
    const QSignalBlocker blocker(m_track);
    SettingsChoices::select(m_track, scope.mode);
  }
  m_orgs->setItems(scope.orgs);
  m_allowlist->setItems(scope.allowlist);
  setCheckedQuietly(m_includePersonal, scope.includePersonal);
  m_exclude->setItems(scope.exclude);

  const Config::Filters &filters = m_model.notificationFilters();
  setCheckedQuietly(m_hideBots, filters.hideBots);
  m_botLogins->setItems(filters.extraBotLogins);
  setCheckedQuietly(m_archived, filters.hideArchivedRepositories);
  setCheckedQuietly(m_drafts, filters.hideDrafts);
  m_staleDays->setValue(filters.staleDays);
  {
    const QSignalBlocker blocker(m_reviewState);
    SettingsChoices::select(m_reviewState, filters.reviewState);
  }
  m_includeLabels->setItems(filters.includeLabels);
  m_hideLabels->setItems(filters.hideLabels);
  m_titleIncludes->setItems(filters.titleIncludes);
  m_titleExcludes->setItems(filters.titleExcludes);
}

} // namespace zorvane
