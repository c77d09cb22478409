/*
 * Tests the General and Notifications settings tabs as views on a SettingsViewModel: a control is
 * clicked or typed into and the model is read back, or the model is edited and the control is
 * read. The model gathers quick edits and reports them through onSave after a delay. Most
 * notification tests share a fixture whose make() builds the model and the tab from loaded, so
 * loaded has to be filled in first. The answer to the test button is a coroutine supplied from
 * outside, which lets the last cases delay it past the tab's life or make it throw.
 */
#include "settings/EditableTokenList.h"
#include "settings/GeneralTab.h"
#include "settings/NotificationsTab.h"
#include "settings/SettingsToggle.h"
#include "settings/SettingsViewModel.h"
#include "settings/Stepper.h"
#include "support/Patience.h"
#include "support/RunTask.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <QCoroTimer>

#include <gtest/gtest.h>

using namespace zorvane;
using namespace std::chrono_literals;
using Event = Config::NotificationEvent;
using Scope = Config::NotificationScope;

namespace {

QStringList pickerEntries(const QComboBox *picker) {
  QStringList entries;
  for (int i = 0; i < picker->count(); ++i)
    entries << picker->itemText(i);
  return entries;
}

// Switches a scope of an event's menu as a click on its entry would.
void clickScope(NotificationsTab &tab, Event event, const QString &label) {
  for (QAction *action : tab.scopeMenuButton(event)->menu()->actions()) {
    if (action->text() == label) {
      action->trigger();
      return;
    }
  }
  // FAIL() returns from this helper and not from the test, which goes on after the failure is
  // recorded.
  FAIL() << "no scope entry " << label.toStdString();
}

// Enters text through the field and the Return key, so the list's own trimming and refusal of
// duplicates take part in the test.
void addTyped(EditableTokenList *list, const QString &text) {
  list->field()->setText(text);
  QTest::keyClick(list->field(), Qt::Key_Return);
}

} // namespace

TEST(GeneralTab, ControlsEditTheirSettings) {
  Config loaded;
  loaded.refreshMinutes = 15;
  SettingsViewModel model(loaded, 30ms);
  std::vector<Config> saves;
  model.onSave = [&](const Config &c) { saves.push_back(c); };
  GeneralTab tab(model);

  EXPECT_EQ(pickerEntries(tab.menuBarStylePicker()), (QStringList{"Icon + count", "Icon only", "Count only"}));
  EXPECT_EQ(tab.menuBarStylePicker()->currentText(), "Icon + count");
  EXPECT_EQ(tab.refreshStepper()->label()->text(), "Refresh every 15 min");
  EXPECT_FALSE(tab.launchAtLoginToggle()->isChecked());

  // Setting the index from code does not make Qt emit activated, so the signal that stands for the
  // user's choice is sent by hand.
  tab.menuBarStylePicker()->setCurrentIndex(2);
  Q_EMIT tab.menuBarStylePicker()->activated(2);
  EXPECT_EQ(model.menuBarStyle(), Config::MenuBarStyle::countOnly);
  tab.refreshStepper()->stepBy(1);
  EXPECT_EQ(model.refreshMinutes(), 16);
  EXPECT_EQ(tab.refreshStepper()->label()->text(), "Refresh every 16 min");

  // Two quick toggles: one save, with the final value.
  tab.launchAtLoginToggle()->click();
  tab.launchAtLoginToggle()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !saves.empty(); }, test::patience));
  // The model was built with a 30 ms delay, so 100 ms leaves room for a second save to show up if
  // the edits had not been joined.
  QTest::qWait(100);
  ASSERT_EQ(saves.size(), 1u);
  // The two clicks cancel out, yet the one save also carries the style and the interval edited
  // before them, so edits to different settings share it.
  EXPECT_FALSE(saves[0].launchAtLogin);
  EXPECT_EQ(saves[0].menuBarStyle, Config::MenuBarStyle::countOnly);
  EXPECT_EQ(saves[0].refreshMinutes, 16);

  // Edits from elsewhere show at once.
  model.refreshMinutes.set(1);
  EXPECT_FALSE(tab.refreshStepper()->decrementButton()->isEnabled());
  model.launchAtLogin.set(true);
  EXPECT_TRUE(tab.launchAtLoginToggle()->isChecked());
}

// The model is declared before the tab, so the tab, which was given a reference to it, is
// destroyed first. Each press of the test button adds the settings it was called with to tests and
// is answered with testAnswer.
class NotificationsTabTest : public ::testing::Test {
protected:
  Config loaded;
  std::unique_ptr<SettingsViewModel> model;
  std::vector<Config::Notifications> tests;
  bool testAnswer = true;
  std::unique_ptr<NotificationsTab> tab;

  void make() {
    model = std::make_unique<SettingsViewModel>(loaded);
    tab = std::make_unique<NotificationsTab>(
        *model, [this](Config::Notifications n) -> QCoro::Task<bool> { return answer(this, std::move(n)); });
  }
  // Takes the fixture as a plain parameter because a coroutine keeps its parameters in its frame,
  // whereas a lambda's captures live in the lambda object. It does not suspend, so the answer is
  // there when the click returns and the tests can read the result without waiting.
  static QCoro::Task<bool> answer(NotificationsTabTest *self, Config::Notifications n) {
    self->tests.push_back(std::move(n));
    co_return self->testAnswer;
  }
};

TEST_F(NotificationsTabTest, WithoutRulesOnlyReviewRequestsAreOnAndEveryScopeIsTracked) {
  make();
  for (Event event : allCases<Event>()) {
    SCOPED_TRACE(title(event).toStdString());
    // Without a stored rule an event falls back to a default: on for the two kinds of review
    // request, off for the others, with the tracked scope for each.
    const bool on = event == Event::reviewRequested || event == Event::teamReviewRequested;
    EXPECT_EQ(tab->eventToggle(event)->isChecked(), on);
    EXPECT_EQ(tab->eventToggle(event)->text(), title(event));
    EXPECT_EQ(tab->scopeMenuButton(event)->text(), "All tracked PRs");
    EXPECT_EQ(tab->scopeMenuButton(event)->isEnabled(), on);
    EXPECT_EQ(tab->scopeMenuButton(event)->accessibleName(), "Scope for " + title(event));
  }
  // Showing the defaults must not write them, so the model still holds no rules.
  EXPECT_TRUE(model->notificationRules().empty());
}

TEST_F(NotificationsTabTest, DisabledNotificationsDisableSoundAndEveryEventRowOnly) {
  loaded.notifications.enabled = false;
  make();
  EXPECT_FALSE(tab->soundToggle()->isEnabled());
  for (Event event : allCases<Event>()) {
    EXPECT_FALSE(tab->eventToggle(event)->isEnabled());
    EXPECT_FALSE(tab->scopeMenuButton(event)->isEnabled());
  }
  // These stay usable while notifications are off, so they can be set up, and a test sent,
  // beforehand.
  for (QWidget *w : std::initializer_list<QWidget *>{tab->ownActivityToggle(), tab->timeSensitiveToggle(),
                                                     tab->testButton(), tab->sharedRepositoriesToggle(),
                                                     tab->hideBotsToggle(), tab->staleDaysStepper()})
    EXPECT_TRUE(w->isEnabled());
  tab->enableToggle()->click();
  EXPECT_TRUE(model->notificationsEnabled());
  EXPECT_TRUE(tab->soundToggle()->isEnabled());
  // This event has no rule and is off by default, yet its switch can be used again: that follows
  // the main switch and not the event's own state.
  EXPECT_TRUE(tab->eventToggle(Event::merged)->isEnabled());
}

TEST_F(NotificationsTabTest, RuleSwitchKeepsItsScopes) {
  loaded.notifications.rules = {{"merged", {true, {Scope::own, Scope::reviewed}}}};
  make();
  EXPECT_EQ(tab->scopeMenuButton(Event::merged)->text(), "2 scopes");
  tab->eventToggle(Event::merged)->click();
  EXPECT_FALSE(tab->scopeMenuButton(Event::merged)->isEnabled());
  // Switching off changes the flag and leaves the scopes in the rule, so the second click brings
  // back the whole rule.
  EXPECT_EQ(tab->notificationRule(Event::merged).scopes, (std::set<Scope>{Scope::own, Scope::reviewed}));
  tab->eventToggle(Event::merged)->click();
  EXPECT_TRUE(tab->scopeMenuButton(Event::merged)->isEnabled());
  EXPECT_EQ(tab->notificationRule(Event::merged), (Config::NotificationRule{true, {Scope::own, Scope::reviewed}}));
}

TEST_F(NotificationsTabTest, ScopeMenuRules) {
  loaded.notifications.rules = {{"merged", {true, {Scope::own, Scope::reviewed}}}, {"closed", {true, {}}}};
  make();
  EXPECT_EQ(tab->scopeMenuButton(Event::closed)->text(), "0 scopes");

  // The tracked scope stands alone. Choosing it turns own and reviewed into tracked; choosing "My
  // PRs" then drops tracked and leaves own; adding "Following PRs" keeps both, hence "2 scopes".
  clickScope(*tab, Event::merged, QStringLiteral("All tracked PRs"));
  EXPECT_EQ(tab->notificationRule(Event::merged).scopes, std::set<Scope>{Scope::tracked});
  EXPECT_EQ(tab->scopeMenuButton(Event::merged)->text(), "All tracked PRs");
  clickScope(*tab, Event::merged, QStringLiteral("My PRs"));
  EXPECT_EQ(tab->notificationRule(Event::merged).scopes, std::set<Scope>{Scope::own});
  EXPECT_EQ(tab->scopeMenuButton(Event::merged)->text(), "My PRs");
  clickScope(*tab, Event::merged, QStringLiteral("Following PRs"));
  EXPECT_EQ(tab->scopeMenuButton(Event::merged)->text(), "2 scopes");

  // The menu's entries show the rule's scopes.
  for (QAction *action : tab->scopeMenuButton(Event::merged)->menu()->actions())
    EXPECT_EQ(action->isChecked(), action->text() == "My PRs" || action->text() == "Following PRs")
        << action->text().toStdString();

  // The only scope left cannot be switched off; the event still gets its rule stored.
  ASSERT_EQ(model->notificationRules().count("reviewRequested"), 0u);
  clickScope(*tab, Event::reviewRequested, QStringLiteral("All tracked PRs"));
  EXPECT_EQ(model->notificationRules().at("reviewRequested"), (Config::NotificationRule{true, {Scope::tracked}}));
  EXPECT_EQ(tab->scopeMenuButton(Event::reviewRequested)->text(), "All tracked PRs");
  // A checkable action flips its own mark when triggered, so after the refused switch-off the menu
  // has to be brought back in line with the rule.
  for (QAction *action : tab->scopeMenuButton(Event::reviewRequested)->menu()->actions())
    EXPECT_EQ(action->isChecked(), action->text() == "All tracked PRs");
}

TEST_F(NotificationsTabTest, ScopeTitles) {
  // An empty set gives a count of 0, a single scope its own name and several a count, but tracked
  // wins over what stands beside it: own with tracked is not "2 scopes".
  const std::pair<std::set<Scope>, QString> cases[] = {
      {{}, "0 scopes"},
      {{Scope::reviewed}, "PRs I've reviewed"},
      {{Scope::awaitingReview}, "Awaiting my review"},
      {{Scope::myTeam}, "Authored by My Team"},
      {{Scope::own, Scope::myTeam}, "2 scopes"},
      {{Scope::own, Scope::tracked}, "All tracked PRs"},
  };
  for (const auto &[scopes, text] : cases)
    EXPECT_EQ(NotificationsTab::scopeTitle(scopes), text);
}

TEST_F(NotificationsTabTest, SharedOrCustomRepositories) {
  loaded.scope = {Config::Scope::Mode::orgs, {"acme"}, {}, false, {"acme/old"}};
  make();
  tab->show();
  EXPECT_TRUE(tab->sharedRepositoriesToggle()->isChecked());
  EXPECT_FALSE(tab->trackPicker()->isVisible());
  EXPECT_FALSE(tab->scopeExcludeList()->isVisible());

  tab->sharedRepositoriesToggle()->click();
  ASSERT_TRUE(model->notificationScope().has_value());
  // Leaving the shared scope copies it as the start of the custom one, so the set of repositories
  // stays the same until an edit.
  EXPECT_EQ(*model->notificationScope(), loaded.scope);
  EXPECT_TRUE(tab->trackPicker()->isVisible());
  EXPECT_EQ(pickerEntries(tab->trackPicker()),
            (QStringList{"All accessible repositories", "Selected organizations", "Selected repositories"}));
  EXPECT_EQ(tab->trackPicker()->currentText(), "Selected organizations");
  EXPECT_TRUE(tab->scopeOrgsList()->isVisible());
  EXPECT_FALSE(tab->scopeAllowlist()->isVisible());
  EXPECT_EQ(tab->scopeOrgsList()->items(), std::vector<QString>{"acme"});
  EXPECT_FALSE(tab->includePersonalToggle()->isChecked());
  EXPECT_EQ(tab->scopeExcludeList()->items(), std::vector<QString>{"acme/old"});

  // Case-insensitive duplicates are refused; new entries are stored trimmed, as typed.
  addTyped(tab->scopeOrgsList(), QStringLiteral("  ACME "));
  EXPECT_EQ(model->notificationScope()->orgs, std::vector<QString>{"acme"});
  addTyped(tab->scopeOrgsList(), QStringLiteral("  Initech "));
  EXPECT_EQ(model->notificationScope()->orgs, (std::vector<QString>{"acme", "Initech"}));
  // Scope lists remove the exact entry only.
  model->notificationScope.edit([](auto &s) { s->exclude = {"acme/old", "ACME/old"}; });
  QTest::mouseClick(tab->scopeExcludeList()->removeButton(0), Qt::LeftButton);
  EXPECT_EQ(model->notificationScope()->exclude, std::vector<QString>{"ACME/old"});

  tab->trackPicker()->setCurrentIndex(2);
  Q_EMIT tab->trackPicker()->activated(2);
  EXPECT_EQ(model->notificationScope()->mode, Config::Scope::Mode::allowlist);
  EXPECT_FALSE(tab->scopeOrgsList()->isVisible());
  EXPECT_TRUE(tab->scopeAllowlist()->isVisible());
  tab->includePersonalToggle()->click();
  EXPECT_TRUE(model->notificationScope()->includePersonal);
  EXPECT_EQ(model->scopeMode(), Config::Scope::Mode::orgs) << "the shared scope is untouched";

  // Going back to the shared scope discards the custom one, edits included.
  tab->sharedRepositoriesToggle()->click();
  EXPECT_FALSE(model->notificationScope().has_value());
  EXPECT_FALSE(tab->trackPicker()->isVisible());
}

TEST_F(NotificationsTabTest, FilterListsAndToggles) {
  make();
  EXPECT_TRUE(tab->hideBotsToggle()->isChecked());
  tab->hideBotsToggle()->click();
  EXPECT_FALSE(model->notificationFilters().hideBots);
  EXPECT_TRUE(model->hideBots()) << "the inbox filters are apart";

  addTyped(tab->botLoginsList(), QStringLiteral(" Deploy-Bot "));
  // Put in through the model, past the text field, to get a pair that differs in case alone.
  // Unlike in the scope lists, removing one entry here takes both.
  model->notificationFilters.edit([](auto &f) { f.extraBotLogins.push_back(QStringLiteral("deploy-bot")); });
  EXPECT_EQ(tab->botLoginsList()->items(), (std::vector<QString>{"Deploy-Bot", "deploy-bot"}));
  QTest::mouseClick(tab->botLoginsList()->removeButton(1), Qt::LeftButton);
  EXPECT_TRUE(model->notificationFilters().extraBotLogins.empty()) << "removal ignores case";

  // Pairs each list widget with the member it should edit, so one loop shows that typed text lands
  // in the right field and that no two lists are swapped.
  const std::pair<EditableTokenList *, std::vector<QString> Config::Filters::*> lists[] = {
      {tab->includeLabelsList(), &Config::Filters::includeLabels},
      {tab->hideLabelsList(), &Config::Filters::hideLabels},
      {tab->titleIncludesList(), &Config::Filters::titleIncludes},
      {tab->titleExcludesList(), &Config::Filters::titleExcludes},
  };
  for (const auto &[list, field] : lists) {
    addTyped(list, QStringLiteral(" release "));
    EXPECT_EQ(model->notificationFilters().*field, std::vector<QString>{"release"});
  }
  EXPECT_EQ(tab->includeLabelsList()->field()->placeholderText(), "required label");
  EXPECT_EQ(tab->hideLabelsList()->field()->placeholderText(), "label to ignore");
  EXPECT_EQ(tab->titleIncludesList()->field()->placeholderText(), "title must contain");
  EXPECT_EQ(tab->titleExcludesList()->field()->placeholderText(), "title must not contain");

  tab->archivedToggle()->click();
  tab->draftsToggle()->click();
  EXPECT_FALSE(model->notificationFilters().hideArchivedRepositories);
  EXPECT_FALSE(model->notificationFilters().hideDrafts);

  EXPECT_EQ(pickerEntries(tab->reviewStatePicker()),
            (QStringList{"Any", "Review required", "Changes requested", "Approved", "No review decision"}));
  tab->reviewStatePicker()->setCurrentIndex(4);
  Q_EMIT tab->reviewStatePicker()->activated(4);
  EXPECT_EQ(model->notificationFilters().reviewState, Config::ReviewState::notReviewed);
}

TEST_F(NotificationsTabTest, StaleDaysStepper) {
  make();
  Stepper *stepper = tab->staleDaysStepper();
  // Zero means no age limit: it has a wording of its own and is the lowest value, so the step down
  // is disabled. The range ends at 365, where the step up is disabled.
  EXPECT_EQ(stepper->label()->text(), "Notify regardless of age");
  EXPECT_FALSE(stepper->decrementButton()->isEnabled());
  stepper->stepBy(1);
  EXPECT_EQ(model->notificationFilters().staleDays, 1);
  EXPECT_EQ(stepper->label()->text(), "Only notify when updated within 1 days");
  model->notificationFilters.edit([](auto &f) { f.staleDays = 365; });
  EXPECT_EQ(stepper->label()->text(), "Only notify when updated within 365 days");
  EXPECT_FALSE(stepper->incrementButton()->isEnabled());
}

TEST_F(NotificationsTabTest, TestNotificationUsesTheUnsavedSettingsAndReportsTheResult) {
  loaded.notifications.enabled = false;
  make();
  EXPECT_FALSE(tab->testNotificationMessage().has_value());
  // isVisibleTo() tells whether the label would show if the tab did, which works here although the
  // tab itself is not shown.
  EXPECT_FALSE(tab->testMessageLabel()->isVisibleTo(tab.get()));
  tab->ownActivityToggle()->click();
  // The click comes right after the edit, so the settings passed on must be the model's current
  // ones. That notifications are switched off does not stop the test from being sent.
  QTest::mouseClick(tab->testButton(), Qt::LeftButton);
  ASSERT_EQ(tests.size(), 1u);
  EXPECT_FALSE(tests[0].enabled);
  EXPECT_TRUE(tests[0].includeOwnActivity);
  EXPECT_EQ(tab->testNotificationMessage(), "Test notification sent.");
  EXPECT_EQ(tab->testMessageLabel()->text(), "Test notification sent.");
  EXPECT_TRUE(tab->testMessageLabel()->isVisibleTo(tab.get()));

  testAnswer = false;
  QTest::mouseClick(tab->testButton(), Qt::LeftButton);
  EXPECT_EQ(tab->testNotificationMessage(),
            "Could not send a notification. Check that a notification service is running.");
}

namespace {

// Stays open for 50 ms, long enough for the tab to be destroyed first. The timer lives in the
// coroutine frame and so does not depend on the tab.
QCoro::Task<bool> slowAnswer() {
  QTimer timer;
  timer.start(50ms);
  co_await timer;
  co_return true;
}

QCoro::Task<bool> failingAnswer() {
  throw std::runtime_error("no bus");
  // Not reached, but it makes the function a coroutine. Without it the exception would leave the
  // call itself; this way the task holds it and throws it again where it is awaited.
  co_return true;
}

} // namespace

TEST(NotificationsTab, ResultArrivingAfterTheTabIsGoneIsDropped) {
  SettingsViewModel model(Config::defaults());
  auto tab = std::make_unique<NotificationsTab>(model, [](Config::Notifications) { return slowAnswer(); });
  QTest::mouseClick(tab->testButton(), Qt::LeftButton);
  tab.reset();
  // 150 ms outlasts the 50 ms answer, so it does arrive after the tab is gone. There is no value
  // to compare: the test passes if the late resume does not touch the deleted tab.
  QTest::qWait(150);
}

TEST(NotificationsTab, AFailingTestReadsAsNotSent) {
  SettingsViewModel model(Config::defaults());
  NotificationsTab tab(model, [](Config::Notifications) { return failingAnswer(); });
  QTest::mouseClick(tab.testButton(), Qt::LeftButton);
  // An exception gives the same message as an answer of false. No wait is needed, because the
  // coroutine throws before it could suspend.
  EXPECT_EQ(tab.testNotificationMessage(),
            "Could not send a notification. Check that a notification service is running.");
}
