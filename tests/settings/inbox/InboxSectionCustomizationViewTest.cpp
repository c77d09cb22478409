/*
 * Exercises the sheet that customizes one inbox section, working its controls and then reading the
 * outcome from the view model or from the `Config` it builds. Each section starts out on the
 * shared repositories, filters and sort; turning a shared toggle off gives it a copy of its own to
 * edit, and turning it on again drops that copy. The fixture owns the model and the sheet, and the
 * sheet works on the model by reference, so the model has to outlive it. Most tests never show the
 * sheet and ask instead whether a control would be visible in it. The last test renders three
 * kinds of sheet to image files.
 */
#include "settings/inbox/InboxSectionCustomizationView.h"
#include "InboxTestSupport.h"
#include "settings/EditableTokenList.h"
#include "settings/SettingsToggle.h"
#include "settings/SettingsViewModel.h"
#include "settings/Stepper.h"
#include "support/Patience.h"
#include "support/Screenshots.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

using namespace zorvane;
using namespace zorvane::test;
using Section = Config::InboxSection;
using Mode = Config::Scope::Mode;
using Focus = Config::MyTeam::Focus;

namespace {

// Holds one model and one sheet. A test fills `loaded`, calls `open`, and works through `sheet`
// and `model`.
class SectionSheetTest : public ::testing::Test {
protected:
  // Read when `open` creates the model, so changes made after the first `open` have no effect
  // unless the model is reset.
  Config loaded;
  // Declared before `sheet` so that it is destroyed after it: members go in reverse order, and the
  // sheet holds a reference to the model.
  std::unique_ptr<SettingsViewModel> model;
  std::unique_ptr<InboxSectionCustomizationView> sheet;

  void open(Section section) {
    // Keeps a model that is already there, which lets a test install one with its own save delay.
    // To start again from `loaded`, a test resets the sheet first and then the model.
    if (!model)
      model = std::make_unique<SettingsViewModel>(loaded);
    sheet = std::make_unique<InboxSectionCustomizationView>(*model, section);
  }
  // `isVisibleTo` tells whether the control would appear if the sheet were shown, so the sheet can
  // stay hidden. A control the section does not have is null and counts as not shown.
  bool shown(const QWidget *control) const { return control && control->isVisibleTo(sheet.get()); }
};

} // namespace

TEST_F(SectionSheetTest, WithNothingStoredEverythingIsShared) {
  open(Section::following);
  EXPECT_EQ(sheet->size(), QSize(680, 680));
  EXPECT_EQ(sheet->titleLabel()->text(), "Customize Following");
  EXPECT_TRUE(sheet->doneButton()->isDefault());
  EXPECT_TRUE(sheet->sharedRepositoriesToggle()->isChecked());
  EXPECT_TRUE(sheet->sharedFiltersToggle()->isChecked());
  EXPECT_EQ(sheet->sortPicker()->currentText(), "Use shared sort");
  EXPECT_EQ(pickerEntries(sheet->sortPicker()), (QStringList{"Use shared sort", "Smart", "Newest first", "Oldest first",
                                                             "Recently updated", "Repository"}));
  EXPECT_FALSE(sheet->resetButton()->isEnabled());
  // These belong to a scope or filters of the section's own, so they stay hidden while both shared
  // toggles are on.
  for (const QWidget *w : std::initializer_list<const QWidget *>{
           sheet->trackPicker(), sheet->excludeList(), sheet->hideArchivedToggle(), sheet->staleDaysStepper()})
    EXPECT_FALSE(shown(w));
  EXPECT_EQ(sheet->repositoriesFooter()->text(),
            "Choose repositories or organizations to fetch all open PRs. All accessible repositories only expands "
            "watched/team sources and personal involvement. Repository filters also apply to watched and team "
            "repositories.");
  // Controls that belong to another section are null instead of hidden, so a caller has to check
  // before using them.
  EXPECT_EQ(sheet->teammatesList(), nullptr);
  EXPECT_NE(sheet->followingToggle(&Config::Following::codeOwners), nullptr);
}

TEST_F(SectionSheetTest, OwnRepositoriesStartAsACopyOfTheInheritedScopeAndGoAway) {
  // The fields are mode, organizations, repository allowlist, personal involvement and excluded
  // repositories. Values that differ from an empty scope show that the section really gets a copy.
  loaded.scope = {Mode::orgs, {"acme"}, {}, false, {"acme/old"}};
  open(Section::myPRs);
  EXPECT_EQ(sheet->includePersonalToggle(), nullptr) << "not for My PRs";
  EXPECT_EQ(sheet->repositoriesFooter()->text(),
            "These settings apply only to My PRs. Other sections keep their own repository settings.");
  sheet->sharedRepositoriesToggle()->click();
  // The toggle starts checked, so this click turned sharing off and stored a full copy of the
  // shared scope, exclusions included.
  EXPECT_EQ(model->inboxOptions(Section::myPRs).scope, loaded.scope);
  EXPECT_TRUE(shown(sheet->trackPicker()));
  EXPECT_EQ(sheet->trackPicker()->currentText(), "Selected organizations");
  EXPECT_TRUE(shown(sheet->orgsList()));
  EXPECT_FALSE(shown(sheet->allowlistList()));
  EXPECT_EQ(sheet->orgsList()->items(), strings({"acme"}));
  EXPECT_EQ(sheet->excludeList()->items(), strings({"acme/old"}));
  EXPECT_TRUE(sheet->resetButton()->isEnabled());

  // The section's own list changes, the shared one does not.
  addTyped(sheet->orgsList(), QStringLiteral(" Initech "));
  // Entries are trimmed and compared without regard to case. " Initech " is stored as "Initech",
  // while "ACME" is refused because "acme" is already there.
  addTyped(sheet->orgsList(), QStringLiteral("ACME"));
  EXPECT_EQ(model->inboxOptions(Section::myPRs).scope->orgs, strings({"acme", "Initech"}));
  EXPECT_EQ(model->scopeOrgs(), strings({"acme"}));
  // Row 1 is "Initech"; removing it leaves just the inherited "acme".
  QTest::mouseClick(sheet->orgsList()->removeButton(1), Qt::LeftButton);
  pick(sheet->trackPicker(), QStringLiteral("Selected repositories"));
  EXPECT_EQ(model->inboxOptions(Section::myPRs).scope->mode, Mode::allowlist);
  EXPECT_FALSE(shown(sheet->orgsList()));
  EXPECT_TRUE(shown(sheet->allowlistList()));
  pick(sheet->trackPicker(), QStringLiteral("Selected organizations"));

  sheet->sharedRepositoriesToggle()->click();
  EXPECT_FALSE(shown(sheet->trackPicker()));
  // Sharing again drops the scope, and a section whose options are all back at their defaults
  // loses its entry in the map, so the key itself must be gone.
  EXPECT_EQ(model->inboxSectionOptions().count("my-prs"), 0u) << "nothing else changed: nothing stored";
}

TEST_F(SectionSheetTest, InheritedScopeAndFiltersComeFromTheSectionsSearchSource) {
  const Config::Scope reviewScope{Mode::allowlist, {}, {"acme/api"}, true, {}};
  Config::Filters reviewFilters;
  reviewFilters.hideLabels = {"wip"};
  // Review requests get a scope and filters that differ from the shared ones, so the copy a
  // section starts with reveals where it came from.
  loaded.sections.reviewRequests.scope = reviewScope;
  loaded.sections.reviewRequests.filters = reviewFilters;
  loaded.scope = {Mode::orgs, {"shared"}, {}, true, {}};
  for (Section section : {Section::myTeam, Section::myAttention, Section::teamAttention, Section::bots}) {
    SCOPED_TRACE(rawValue(section).toStdString());
    // The sheet goes first because it refers to the model. Dropping the model as well makes `open`
    // build a new one, so one section's edits do not carry over to the next.
    sheet.reset();
    model.reset();
    open(section);
    sheet->sharedRepositoriesToggle()->click();
    sheet->sharedFiltersToggle()->click();
    // Three of these sections inherit from review requests, while bots inherits the shared
    // settings. For My Team that gives the allowlist with "acme/api", for bots the organization
    // "shared".
    const bool fromReviews = section != Section::bots;
    EXPECT_EQ(*model->inboxOptions(section).scope, fromReviews ? reviewScope : loaded.scope);
    EXPECT_EQ(*model->inboxOptions(section).filters, fromReviews ? reviewFilters : loaded.filters);
  }
}

TEST_F(SectionSheetTest, FiltersOfTheSectionsOwn) {
  open(Section::myAttention);
  sheet->sharedFiltersToggle()->click();
  ASSERT_TRUE(model->inboxOptions(Section::myAttention).filters.has_value());
  for (const QWidget *w : std::initializer_list<const QWidget *>{sheet->hideArchivedToggle(), sheet->hideBotsToggle(),
                                                                 sheet->reviewStatePicker(), sheet->staleDaysStepper(),
                                                                 sheet->filterList(&Config::Filters::extraBotLogins)})
    EXPECT_TRUE(shown(w));
  EXPECT_EQ(pickerEntries(sheet->reviewStatePicker()),
            (QStringList{"Any", "Awaiting review", "Changes requested", "Approved", "No review decision"}));
  pick(sheet->reviewStatePicker(), QStringLiteral("Approved"));
  // Both toggles start on in the inherited filters, so one click each turns them off, as checked
  // at the end.
  sheet->hideBotsToggle()->click();
  sheet->hideArchivedToggle()->click();
  // Member pointers let one loop cover the five lists: the same pointer finds the list in the
  // sheet and the field in the stored filters. A list wired to the wrong field would show up as a
  // mismatch.
  const std::pair<std::vector<QString> Config::Filters::*, const char *> lists[] = {
      {&Config::Filters::includeLabels, "required label"},
      {&Config::Filters::hideLabels, "label to exclude"},
      {&Config::Filters::titleIncludes, "title must contain"},
      {&Config::Filters::titleExcludes, "title must not contain"},
      {&Config::Filters::extraBotLogins, "author login to exclude"},
  };
  for (const auto &[field, placeholder] : lists) {
    EditableTokenList *list = sheet->filterList(field);
    EXPECT_EQ(list->field()->placeholderText(), placeholder);
    addTyped(list, QStringLiteral(" Needs-Review "));
    // Differs from the first entry only in case, so it is dropped and the spelling typed first
    // stays.
    addTyped(list, QStringLiteral("needs-review"));
    EXPECT_EQ((*model->inboxOptions(Section::myAttention).filters).*field, strings({"Needs-Review"})) << placeholder;
  }
  QTest::mouseClick(sheet->filterList(&Config::Filters::hideLabels)->removeButton(0), Qt::LeftButton);
  const Config::Filters own = *model->inboxOptions(Section::myAttention).filters;
  EXPECT_TRUE(own.hideLabels.empty());
  EXPECT_EQ(own.reviewState, Config::ReviewState::approved);
  EXPECT_FALSE(own.hideBots);
  EXPECT_FALSE(own.hideArchivedRepositories);
  EXPECT_EQ(model->makeConfig().filters, loaded.filters) << "the shared filters stay as they were";
}

TEST_F(SectionSheetTest, StaleDaysStayWithinWhatTheConfigurationKeeps) {
  open(Section::bots);
  sheet->sharedFiltersToggle()->click();
  Stepper *stepper = sheet->staleDaysStepper();
  EXPECT_EQ(stepper->label()->text(), "Hide after 0 days without updates");
  // Zero is the lower bound, so there is nothing to step down to.
  EXPECT_FALSE(stepper->decrementButton()->isEnabled());
  stepper->stepBy(14);
  EXPECT_EQ(model->inboxOptions(Section::bots).filters->staleDays, 14);
  EXPECT_EQ(stepper->label()->text(), "Hide after 14 days without updates");
  // 14 + 1000 = 1014 is limited to 365, the upper bound, where the increment button goes off. A
  // large step is cut to the bound, not refused.
  stepper->stepBy(1000);
  EXPECT_EQ(model->inboxOptions(Section::bots).filters->staleDays, 365);
  EXPECT_FALSE(stepper->incrementButton()->isEnabled());
  // What is saved is what the next start reads back.
  const Config reread = Config::parse(model->makeConfig().serialized());
  EXPECT_EQ(reread.inboxPresentation.optionsFor(Section::bots).filters->staleDays, 365);
}

TEST_F(SectionSheetTest, BotPRsHaveNoBotFilters) {
  open(Section::bots);
  sheet->sharedFiltersToggle()->click();
  // Hiding bots makes no sense in a section made of them, so these two controls are not created at
  // all. The label list below is still there.
  EXPECT_EQ(sheet->hideBotsToggle(), nullptr);
  EXPECT_EQ(sheet->filterList(&Config::Filters::extraBotLogins), nullptr);
  EXPECT_NE(sheet->filterList(&Config::Filters::includeLabels), nullptr);
  EXPECT_TRUE(shown(sheet->includePersonalToggle()) == false) << "shown only with a scope of its own";
  sheet->sharedRepositoriesToggle()->click();
  EXPECT_TRUE(shown(sheet->includePersonalToggle()));
}

TEST_F(SectionSheetTest, ResetRemovesEverythingStoredForTheSection) {
  // Stores a scope with default values and a sort, but no filters. A scope that is present counts
  // as the section's own even when it is empty, so its shared toggle starts off.
  loaded.inboxPresentation.options["following"] =
      Config::InboxSectionOptions{true, Config::Scope{}, std::nullopt, Config::Sort::oldest};
  open(Section::following);
  EXPECT_FALSE(sheet->sharedRepositoriesToggle()->isChecked());
  EXPECT_EQ(sheet->sortPicker()->currentText(), "Oldest first");
  ASSERT_TRUE(sheet->resetButton()->isEnabled());
  sheet->resetButton()->click();
  EXPECT_EQ(model->inboxSectionOptions().count("following"), 0u);
  // Reset erases the whole entry, including the switch that turned the section on, and Following
  // is off by default.
  EXPECT_FALSE(model->inboxOptions(Section::following).enabled) << "Following is off again";
  EXPECT_TRUE(sheet->sharedRepositoriesToggle()->isChecked());
  EXPECT_EQ(sheet->sortPicker()->currentText(), "Use shared sort");
  EXPECT_FALSE(sheet->resetButton()->isEnabled());
}

TEST_F(SectionSheetTest, SortOverrideComesAndGoes) {
  open(Section::teamAttention);
  pick(sheet->sortPicker(), QStringLiteral("Recently updated"));
  EXPECT_EQ(model->inboxOptions(Section::teamAttention).sort, Config::Sort::updated);
  pick(sheet->sortPicker(), QStringLiteral("Use shared sort"));
  // Choosing the shared sort removes the override, and as nothing else was set the entry goes with
  // it.
  EXPECT_EQ(model->inboxSectionOptions().count("team-attention"), 0u);
}

TEST_F(SectionSheetTest, LimitsAndDraftsOfEachSection) {
  // Each section keeps its limit and its drafts switch in a different part of the configuration,
  // so every case brings functions that read them from there.
  struct Case {
    Section section;
    std::function<qint64(const Config &)> limit;
    std::function<bool(const Config &)> drafts;
  };
  // My PRs stores the opposite, `hideDrafts`, hence the negation. My Attention is missing because
  // it writes to two places and has a test of its own.
  const Case cases[] = {
      {Section::myTeam, [](const Config &c) { return c.myTeam.maxRows; },
       [](const Config &c) { return c.myTeam.showDrafts; }},
      {Section::myPRs, [](const Config &c) { return c.sections.myOpen.maxRows; },
       [](const Config &c) { return !c.sections.myOpen.filters->hideDrafts; }},
      {Section::teamAttention, [](const Config &c) { return c.inboxPresentation.teamAttentionMaxRows; },
       [](const Config &c) { return c.inboxPresentation.showTeamAttentionDrafts; }},
      {Section::bots, [](const Config &c) { return c.inboxPresentation.botPRMaxRows; },
       [](const Config &c) { return c.inboxPresentation.showBotPRDrafts; }},
      {Section::following, [](const Config &c) { return c.following.maxRows; },
       [](const Config &c) { return c.following.showDrafts; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(rawValue(c.section).toStdString());
    sheet.reset();
    // Starts again from `loaded`, so each section is tested on its default limit and drafts
    // setting.
    model.reset();
    open(c.section);
    const qint64 before = c.limit(model->makeConfig());
    EXPECT_EQ(sheet->limitStepper()->label()->text(), QStringLiteral("PR limit: %1").arg(before));
    sheet->limitStepper()->stepBy(1);
    EXPECT_EQ(c.limit(model->makeConfig()), before + 1);
    // Far past both ends: stepping down by 500 stops at 1, and from there 1 + 500 = 501 stops at
    // 100. A limit of 0 cannot be reached.
    sheet->limitStepper()->stepBy(-500);
    EXPECT_EQ(c.limit(model->makeConfig()), 1);
    sheet->limitStepper()->stepBy(500);
    EXPECT_EQ(c.limit(model->makeConfig()), 100);
    EXPECT_FALSE(sheet->draftsToggle()->isChecked());
    EXPECT_TRUE(sheet->draftsToggle()->isEnabled());
    EXPECT_EQ(sheet->draftsToggle()->toolTip(), "Include draft pull requests");
    sheet->draftsToggle()->click();
    EXPECT_TRUE(c.drafts(model->makeConfig()));
    EXPECT_TRUE(sheet->draftsToggle()->isChecked());
  }
}

TEST_F(SectionSheetTest, MyAttentionLimitCoversBothOfItsSources) {
  loaded.sections.reviewRequests.maxRows = 10;
  loaded.sections.assigned.maxRows = 20;
  open(Section::myAttention);
  // One stepper stands for two stored limits and shows the larger, here 20 out of 10 and 20.
  EXPECT_EQ(sheet->limitStepper()->label()->text(), "PR limit: 20");
  sheet->limitStepper()->stepBy(1);
  // A step writes the new value to both sources: 20 + 1 = 21, so review requests jumps from 10 to
  // 21 instead of moving to 11.
  EXPECT_EQ(model->reviewRequestsMaxRows(), 21);
  EXPECT_EQ(model->assignedMaxRows(), 21);
  sheet->draftsToggle()->click();
  const Config saved = model->makeConfig();
  // The drafts toggle likewise covers both sources, and each must have its `hideDrafts` cleared.
  EXPECT_FALSE(saved.sections.reviewRequests.filters->hideDrafts);
  EXPECT_FALSE(saved.sections.assigned.filters->hideDrafts);
}

TEST_F(SectionSheetTest, MyTeamAwaitingReviewSetsDraftsAndReviewStateAside) {
  open(Section::myTeam);
  EXPECT_EQ(sheet->repositoriesFooter()->text(),
            "These settings apply only to My Team. Other sections keep their own repository settings.");
  EXPECT_EQ(pickerEntries(sheet->teamFocusPicker()),
            (QStringList{"All open PRs", "Awaiting review", "Requested from me or my teams"}));
  // The review state control is part of the section's own filters, so sharing must be off before
  // it can appear.
  sheet->sharedFiltersToggle()->click();
  EXPECT_TRUE(shown(sheet->reviewStatePicker()));
  EXPECT_FALSE(shown(sheet->reviewStateText()));

  pick(sheet->teamFocusPicker(), QStringLiteral("Awaiting review"));
  EXPECT_EQ(model->myTeamFocus(), Focus::awaitingReview);
  // This focus already decides the review state and leaves drafts out. The toggle is disabled with
  // a reason, and fixed text takes the picker's place so that the two settings cannot contradict
  // each other.
  EXPECT_FALSE(sheet->draftsToggle()->isEnabled());
  EXPECT_EQ(sheet->draftsToggle()->toolTip(), "Drafts aren't awaiting review");
  EXPECT_FALSE(shown(sheet->reviewStatePicker()));
  EXPECT_TRUE(shown(sheet->reviewStateText()));
  EXPECT_EQ(sheet->reviewStateText()->text(), "Awaiting review, set above");
}

TEST_F(SectionSheetTest, TeammatesAreValidatedLoginsOrTeams) {
  open(Section::myTeam);
  EditableTokenList *list = sheet->teammatesList();
  EXPECT_EQ(list->field()->placeholderText(), "GitHub username or organization/team");
  // Logins and teams are trimmed and lowercased. The third entry repeats the first, the fourth
  // contains a space, and the last has 41 characters where GitHub allows 39, so two of the five
  // remain.
  for (const char *typed :
       {" Octo-Cat ", "my-org/Core", "OCTO-CAT", "has space", "a-login-that-is-much-too-long-for-github1"})
    addTyped(list, QString::fromUtf8(typed));
  EXPECT_EQ(model->myTeamMembers(), strings({"octo-cat", "my-org/core"}));
  // Goes around the field to store a second spelling of "octo-cat". Removing row 0 must take both,
  // or the person would still be on the list after being removed.
  model->myTeamMembers.edit([](auto &m) { m.push_back(QStringLiteral("Octo-Cat")); });
  QTest::mouseClick(list->removeButton(0), Qt::LeftButton);
  EXPECT_EQ(model->myTeamMembers(), strings({"my-org/core"}));
}

TEST_F(SectionSheetTest, FollowingSourcesAndTeams) {
  open(Section::following);
  // Pairs each stored switch with its title, so a toggle tied to the wrong field is caught by its
  // text or by the value that changes.
  const std::pair<bool Config::Following::*, const char *> toggles[] = {
      {&Config::Following::allOpenRepositories, "All open PRs in selected repositories"},
      {&Config::Following::includeWatchedRepositories, "Include repositories I watch on GitHub"},
      {&Config::Following::teamRepositories, "All open PRs in selected teams' repositories"},
      {&Config::Following::codeOwners, "PRs touching code owned by me or selected teams"},
      {&Config::Following::reviewed, "PRs I've reviewed"},
      {&Config::Following::commented, "PRs I've commented on"},
      {&Config::Following::assigned, "PRs assigned to me"},
  };
  for (const auto &[field, title] : toggles) {
    SettingsToggle *toggle = sheet->followingToggle(field);
    EXPECT_EQ(toggle->text(), title);
    // Read from the model because the defaults need not be the same for every source; the click
    // must give the opposite of whatever was there.
    const bool before = model->following().*field;
    EXPECT_EQ(toggle->isChecked(), before);
    toggle->click();
    EXPECT_EQ(model->following().*field, !before) << title;
  }
  addTyped(sheet->followingTeamsList(), QStringLiteral(" Acme/Platform "));
  addTyped(sheet->followingTeamsList(), QStringLiteral("acme/platform"));
  // Duplicates are found without regard to case here too, but the spelling is kept, unlike
  // teammates, which are lowercased.
  EXPECT_EQ(model->following().teams, strings({"Acme/Platform"})) << "kept as typed";
}

TEST_F(SectionSheetTest, DisplayFooterFollowsTheSharedShowMoreSwitch) {
  open(Section::bots);
  EXPECT_EQ(sheet->displayFooter()->text(),
            "The limit keeps the inbox compact. Show more reveals the rest of the section.");
  // Changed in the model while the sheet is open. The footer has to follow at once, since no
  // events are processed before it is read.
  model->showMoreRow.set(false);
  EXPECT_EQ(sheet->displayFooter()->text(),
            "Turn on section expansion in shared display settings to see PRs beyond this limit.");
}

TEST_F(SectionSheetTest, ReturnInAFieldAddsWithoutClosingWhileReturnElsewhereIsDone) {
  open(Section::following);
  // Keyboard focus needs a visible window, so here the sheet is really shown and the test waits
  // until it is exposed.
  sheet->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
  int finished = 0;
  QObject::connect(sheet.get(), &QDialog::finished, [&] { ++finished; });
  QLineEdit *field = sheet->followingTeamsList()->field();
  field->setFocus();
  field->setText(QStringLiteral("acme/core"));
  // In a dialog, Return in a line edit normally also presses the default button, which is Done
  // here. The field must use the key itself, adding the team and leaving the sheet open.
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(model->following().teams, strings({"acme/core"}));
  EXPECT_EQ(finished, 0);
  EXPECT_TRUE(sheet->isVisible());
  // Moves the focus off the field, so that Return now means Done and the dialog finishes exactly
  // once.
  sheet->sortPicker()->setFocus();
  QTest::keyClick(sheet.get(), Qt::Key_Return);
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(sheet->isVisible());
}

TEST_F(SectionSheetTest, ReturnOnAFocusedButtonIsDoneWhileSpacePressesIt) {
  const struct {
    const char *label;
    Qt::Key key;
    bool closes;
  } cases[] = {{"Return", Qt::Key_Return, true}, {"Enter", Qt::Key_Enter, true}, {"Space", Qt::Key_Space, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    // The previous round closed the sheet or reset the stored options, so each key starts with a
    // new sheet and model.
    sheet.reset();
    model.reset();
    // The stored sort keeps the reset button enabled; a disabled button could not take the focus.
    // It also shows whether the key reset anything: the entry is gone after Space and still there
    // after Return or Enter.
    loaded.inboxPresentation.options["following"] =
        Config::InboxSectionOptions{true, std::nullopt, std::nullopt, Config::Sort::oldest};
    open(Section::following);
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    int finished = 0;
    QObject::connect(sheet.get(), &QDialog::finished, [&] { ++finished; });
    sheet->resetButton()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(sheet->resetButton()->hasFocus());
    QTest::keyClick(sheet->resetButton(), c.key);
    EXPECT_EQ(finished, c.closes ? 1 : 0);
    EXPECT_EQ(sheet->isVisible(), !c.closes);
    EXPECT_EQ(model->inboxSectionOptions().count("following"), c.closes ? 1u : 0u)
        << (c.closes ? "the overrides stay" : "Space resets");
    // An auto-default push button in a dialog becomes the default when it gets the focus. Done
    // must stay the default, or Return would press the focused Reset button instead.
    EXPECT_TRUE(sheet->doneButton()->isDefault());
  }
}

TEST_F(SectionSheetTest, EditsAreSavedByTheViewModel) {
  // Made before `open`, which then keeps it. The 20 ms delay shortens the wait for the save.
  model = std::make_unique<SettingsViewModel>(loaded, std::chrono::milliseconds(20));
  std::vector<Config> saves;
  model->onSave = [&](const Config &c) { saves.push_back(c); };
  open(Section::teamAttention);
  sheet->sharedRepositoriesToggle()->click();
  pick(sheet->trackPicker(), QStringLiteral("Selected organizations"));
  addTyped(sheet->orgsList(), QStringLiteral("acme"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !saves.empty(); }, test::patience));
  // Three edits in quick succession must end in one save that holds the final state, not one save
  // per edit.
  ASSERT_EQ(saves.size(), 1u);
  const auto scope = saves[0].inboxPresentation.optionsFor(Section::teamAttention).scope;
  ASSERT_TRUE(scope.has_value());
  EXPECT_EQ(scope->mode, Mode::orgs);
  EXPECT_EQ(scope->orgs, strings({"acme"}));
}

TEST(SectionSheetScreens, EachKindOfSheet) {
  Config config;
  config.myTeam.members = {"octocat", "acme/platform"};
  // Together with the section's own scope, filters and sort below, this brings up the My Team
  // sheet with its fixed review state text and its longer set of controls.
  config.myTeam.focus = Focus::awaitingReview;
  config.inboxPresentation.options["my-team"] = Config::InboxSectionOptions{
      true, Config::Scope{Mode::orgs, {"acme"}, {}, true, {"acme/legacy"}}, Config::Filters{}, Config::Sort::updated};
  config.inboxPresentation.options["my-team"].filters->includeLabels = {"team-platform"};
  config.inboxPresentation.options["my-team"].filters->staleDays = 30;
  config.following.teams = {"acme/platform"};
  config.following.codeOwners = true;
  // One model serves the three sheets. It is declared outside the loop, so it outlives each sheet
  // that refers to it.
  SettingsViewModel model(config);
  for (Section section : {Section::myTeam, Section::following, Section::bots}) {
    InboxSectionCustomizationView sheet(model, section);
    sheet.show();
    QApplication::processEvents();
    const QString name = QStringLiteral("inbox-sheet-") + rawValue(section);
    saveScreenshots(sheet, name);
    // And the whole form, top to bottom.
    auto *area = sheet.findChild<QScrollArea *>();
    // Replaces the viewport's height with the form's preferred height. With a 560 viewport and a
    // 900 form, 680 - 560 + 900 = 1020; with a 400 form the sum is 520, and the next line keeps
    // the sheet at 680.
    const int full = sheet.height() - area->viewport()->height() + area->widget()->sizeHint().height();
    sheet.setFixedSize(680, std::max(680, full));
    // Lets the layout settle at the new size before the picture is taken.
    QApplication::processEvents();
    saveScreenshots(sheet, name + QStringLiteral("-full"));
  }
}
