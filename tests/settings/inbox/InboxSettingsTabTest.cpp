/*
 * Drives the widgets of an InboxSettingsTab and checks the SettingsViewModel, then changes the
 * model and checks that the widgets follow. A fixture test adjusts the loaded Config first and
 * then calls make(), which builds the model from it and the tab on top of the model; neither
 * exists before that call. The last two tests go through SettingsWindowController instead, one to
 * see edits arrive at the save callback and one to take screenshots of a filled-in tab.
 */
#include "settings/inbox/InboxSettingsTab.h"
#include "InboxTestSupport.h"
#include "settings/BotDetectionInfoButton.h"
#include "settings/EditableTokenList.h"
#include "settings/SettingsToggle.h"
#include "settings/SettingsView.h"
#include "settings/SettingsViewModel.h"
#include "settings/SettingsWindowController.h"
#include "settings/inbox/InboxSectionCustomizationView.h"
#include "settings/inbox/InboxSectionRow.h"
#include "settings/inbox/OrderedRepositoryList.h"
#include "support/Patience.h"
#include "support/Screenshots.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

using namespace zorvane;
using namespace zorvane::test;
using Section = Config::InboxSection;
using Mode = Config::Scope::Mode;

namespace {

class InboxSettingsTabTest : public ::testing::Test {
protected:
  // The starting point of the next make(), so a test has to change it before that call.
  Config loaded;
  std::unique_ptr<SettingsViewModel> model;
  std::unique_ptr<InboxSettingsTab> tab;

  void make() {
    model = std::make_unique<SettingsViewModel>(loaded);
    tab = std::make_unique<InboxSettingsTab>(*model);
  }
  // Reads the row widgets, not the model, so a view that failed to follow a reorder shows up as a
  // difference.
  std::vector<Section> shownOrder() const {
    std::vector<Section> order;
    for (InboxSectionRow *row : tab->sectionRows())
      order.push_back(row->section());
    return order;
  }
};

} // namespace

TEST_F(InboxSettingsTabTest, RowsShowEachSectionWithItsTextsAndSwitch) {
  make();
  // Nothing else in the fixture shows the tab; tests that ask whether a widget is visible or open
  // a sheet do this themselves.
  tab->show();
  // The order in which allCases lists the sections doubles as the default order of the rows.
  const std::vector<Section> defaultOrder(allCases<Section>().begin(), allCases<Section>().end());
  EXPECT_EQ(shownOrder(), defaultOrder);
  struct Expected {
    Section section;
    const char *title;
    const char *detail;
    bool shown;
  };
  // These texts hold for a default Config. It has no teammates, so My Team shows its prompt to add
  // some, and Following is the one section switched off.
  const Expected rows[] = {
      {Section::myTeam, "My Team", "Add teammates to prioritize their PRs", true},
      {Section::myPRs, "My PRs", "Open pull requests you authored", true},
      {Section::myAttention, "My Attention", "Review requests and mentions for you", true},
      {Section::teamAttention, "Team Attention", "Review requests for your teams", true},
      {Section::bots, "Bot PRs", "Pull requests from bot accounts", true},
      {Section::following, "Following", "Open PRs from repositories, ownership, and past involvement", false},
  };
  for (const Expected &e : rows) {
    SCOPED_TRACE(e.title);
    InboxSectionRow *row = tab->sectionRow(e.section);
    const QString title = QString::fromUtf8(e.title);
    EXPECT_EQ(row->texts()->titleLabel()->text(), title);
    EXPECT_EQ(row->texts()->detailLabel()->text(), QString::fromUtf8(e.detail));
    EXPECT_EQ(row->showToggle()->isChecked(), e.shown);
    // Fading is the reverse of the switch: a section that is not shown keeps its row in the list,
    // only dimmed.
    EXPECT_EQ(row->isSectionFaded(), !e.shown);
    EXPECT_EQ(row->showToggle()->accessibleName(), "Show " + title);
    EXPECT_EQ(row->dragHandle()->toolTip(), "Drag to reorder " + title);
    EXPECT_EQ(row->dragHandle()->accessibleName(), "Reorder " + title);
    EXPECT_EQ(row->customizeButton()->toolTip(), "Customize " + title);
    EXPECT_EQ(row->customizeButton()->accessibleName(), "Customize " + title);
    // The button says "Set up" only while My Team has no members; its tooltip and accessible name
    // say "Customize" either way.
    EXPECT_EQ(row->customizeButton()->text(), e.section == Section::myTeam ? "Set up" : "Customize");
    EXPECT_EQ(row->hasDivider(), e.section != Section::following) << "no line under the last row";
  }
}

// The stored options hold only departures from each section's own default. Following is off by
// default, so switching it on adds an entry; Bot PRs is on by default, so switching it off adds
// one and switching it on again takes it away.
TEST_F(InboxSettingsTabTest, ShowSwitchesStoreOnlyWhatDiffersFromTheDefault) {
  make();
  InboxSectionRow *following = tab->sectionRow(Section::following);
  following->showToggle()->click();
  EXPECT_TRUE(model->inboxOptions(Section::following).enabled);
  // The map is keyed by the section's raw string value, not by the enum.
  EXPECT_EQ(model->inboxSectionOptions().count("following"), 1u) << "on differs from its default";
  EXPECT_FALSE(following->isSectionFaded());

  InboxSectionRow *bots = tab->sectionRow(Section::bots);
  bots->showToggle()->click();
  EXPECT_FALSE(model->inboxOptions(Section::bots).enabled);
  EXPECT_TRUE(bots->isSectionFaded());
  EXPECT_EQ(model->inboxSectionOptions().count("bots"), 1u);
  bots->showToggle()->click();
  EXPECT_FALSE(bots->isSectionFaded());
  EXPECT_EQ(model->inboxSectionOptions().count("bots"), 0u) << "back to the default: nothing stored";
}

// The detail text depends on two settings: without members it is the prompt whatever the focus is,
// and with members it names the focus.
TEST_F(InboxSettingsTabTest, MyTeamRowFollowsTeammatesAndFocus) {
  make();
  InboxSectionRow *row = tab->sectionRow(Section::myTeam);
  // Set while there are no members, so the text must not change yet. The choice is kept and
  // appears as "Awaiting review" once the first member is added.
  model->myTeamFocus.set(Config::MyTeam::Focus::awaitingReview);
  EXPECT_EQ(row->texts()->detailLabel()->text(), "Add teammates to prioritize their PRs");
  model->addMyTeamMember(QStringLiteral("octocat"));
  EXPECT_EQ(row->texts()->detailLabel()->text(), "Awaiting review");
  EXPECT_EQ(row->customizeButton()->text(), "Customize");
  EXPECT_EQ(row->customizeButton()->toolTip(), "Customize My Team");
  model->myTeamFocus.set(Config::MyTeam::Focus::reviewRequests);
  EXPECT_EQ(row->texts()->detailLabel()->text(), "Requested from me or my teams");
  model->myTeamFocus.set(Config::MyTeam::Focus::allOpen);
  EXPECT_EQ(row->texts()->detailLabel()->text(), "All open PRs");
}

TEST_F(InboxSettingsTabTest, RowsFollowTheModelsOrderAndTheDividerFollowsTheLastRow) {
  // Only three of the six sections are listed. Parsing keeps these in front and appends the
  // missing ones in default order: myTeam, myAttention, teamAttention.
  loaded.inboxPresentation.sectionOrder = {Section::following, Section::bots, Section::myPRs};
  loaded = Config::parse(loaded.serialized()); // as a loaded file gives it: every section once
  make();
  EXPECT_EQ(shownOrder(), (std::vector<Section>{Section::following, Section::bots, Section::myPRs, Section::myTeam,
                                                Section::myAttention, Section::teamAttention}));
  EXPECT_FALSE(tab->sectionRow(Section::teamAttention)->hasDivider());
  EXPECT_TRUE(tab->sectionRow(Section::following)->hasDivider());
  // Moving upwards puts the section before its target. teamAttention goes from last to first,
  // which leaves myAttention last, so one row gains a divider and the other loses it.
  model->moveSection(Section::teamAttention, Section::following);
  EXPECT_EQ(shownOrder().front(), Section::teamAttention);
  EXPECT_TRUE(tab->sectionRow(Section::teamAttention)->hasDivider());
  EXPECT_FALSE(tab->sectionRow(Section::myAttention)->hasDivider());
}

TEST_F(InboxSettingsTabTest, TrackPickerShowsTheListOfItsModeAndKeepsTheOthers) {
  // The fields are mode, organizations, allowlist, the switch for personal repositories, and the
  // excluded repositories. Both lists are filled although the mode uses neither, so that a loss
  // while switching would be noticed.
  loaded.scope = {Mode::all, {"acme"}, {"acme/api"}, true, {"acme/old"}};
  make();
  // isVisible() is true only when all parents are shown as well, so the checks below need the tab
  // on screen.
  tab->show();
  EXPECT_EQ(pickerEntries(tab->trackPicker()),
            (QStringList{"Everything I can access", "Selected organizations", "Selected repositories"}));
  struct Case {
    const char *entry;
    Mode mode;
    bool orgs;
    bool allowlist;
  };
  // The tab starts in the mode "all", so that entry comes last; picked first, it would change
  // nothing.
  const Case cases[] = {{"Selected organizations", Mode::orgs, true, false},
                        {"Selected repositories", Mode::allowlist, false, true},
                        {"Everything I can access", Mode::all, false, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.entry);
    pick(tab->trackPicker(), QString::fromUtf8(c.entry));
    EXPECT_EQ(model->scopeMode(), c.mode);
    EXPECT_EQ(tab->orgsList()->isVisible(), c.orgs);
    EXPECT_EQ(tab->allowlistList()->isVisible(), c.allowlist);
    // The personal switch and the exclude list apply in every mode and stay visible throughout.
    EXPECT_TRUE(tab->includePersonalToggle()->isVisible());
    EXPECT_TRUE(tab->excludeList()->isVisible());
  }
  // The picker is back on "all" and both lists are hidden, yet their entries are still stored.
  EXPECT_EQ(model->scopeOrgs(), strings({"acme"}));
  EXPECT_EQ(model->allowlist(), strings({"acme/api"}));
  tab->includePersonalToggle()->click();
  EXPECT_FALSE(model->includePersonal());
}

// Every list trims what is typed and refuses an entry it already has in another case.
// Organizations, allowlist, exclusions and bot logins keep the typed case, while teams and
// priority repositories are stored in lower case. The priority list also demands an owner and a
// repository name.
TEST_F(InboxSettingsTabTest, ListAdditionsFollowEachListsRule) {
  struct Case {
    const char *list;
    std::vector<QString> before;
    const char *typed;
    std::vector<QString> after;
  };
  // For the priority list, empty parts between slashes are dropped and the remaining ones trimmed,
  // and exactly two must be left. "Owner//Repo" gives owner and repo and is stored as
  // "owner/repo"; "owner" leaves one part, "a/b/c" three and "/" none, so these are refused.
  const Case cases[] = {
      {"orgs", {}, "  Acme ", strings({"Acme"})},
      {"orgs", strings({"acme"}), "ACME", strings({"acme"})},
      {"allowlist", {}, "Owner/Repo", strings({"Owner/Repo"})},
      {"allowlist", strings({"owner/repo"}), "Owner/Repo", strings({"owner/repo"})},
      {"exclude", strings({"a/b"}), " Legacy/Thing\n", strings({"a/b", "Legacy/Thing"})},
      {"teams", {}, "Org/Team", strings({"org/team"})},
      {"teams", strings({"org/team"}), "ORG/TEAM", strings({"org/team"})},
      {"bots", {}, " Deploy-Bot ", strings({"Deploy-Bot"})},
      {"bots", strings({"deploy-bot"}), "DEPLOY-BOT", strings({"deploy-bot"})},
      {"priority", {}, " Owner/Repo ", strings({"owner/repo"})},
      {"priority", strings({"owner/repo"}), "OWNER/Repo", strings({"owner/repo"})},
      {"priority", {}, "owner", {}},
      {"priority", {}, "a/b/c", {}},
      {"priority", {}, "/", {}},
      // Stored as the canonical form, so the entry matches the repository it names.
      {"priority", {}, "Owner//Repo", strings({"owner/repo"})},
      {"priority", {}, " owner / repo ", strings({"owner/repo"})},
      {"priority", strings({"owner/repo"}), "owner / repo", strings({"owner/repo"})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.list) + " <- \"" + c.typed + "\"");
    // Back to a default Config and a new model and tab, so no case sees the entries of the one
    // before.
    loaded = Config();
    make();
    const std::string list = c.list;
    // Bound after make(), because it refers into the model of this pass. A name that matches none
    // of the others falls through to the priority list, here and in the choice of the field below.
    Published<std::vector<QString>> &stored = list == "orgs"        ? model->scopeOrgs
                                              : list == "allowlist" ? model->allowlist
                                              : list == "exclude"   ? model->exclude
                                              : list == "teams"     ? model->teams
                                              : list == "bots"      ? model->extraBotLogins
                                                                    : model->repositoryPriority;
    // Writes the starting entries straight into the model, past the rules for typed text.
    stored.set(c.before);
    // Setting the entries can itself leave a save waiting; flushing it makes the last check depend
    // on the typed entry alone.
    model->flushPendingSave();
    QLineEdit *field = list == "orgs"        ? tab->orgsList()->field()
                       : list == "allowlist" ? tab->allowlistList()->field()
                       : list == "exclude"   ? tab->excludeList()->field()
                       : list == "teams"     ? tab->teamsList()->field()
                       : list == "bots"      ? tab->botLoginsList()->field()
                                             : tab->priorityList()->field();
    submitTyped(field, QString::fromUtf8(c.typed));
    EXPECT_EQ(stored(), c.after);
    // The field is emptied after a refused entry as well as after an accepted one.
    EXPECT_TRUE(field->text().isEmpty());
    // A refused entry is no edit: nothing waits to be saved.
    EXPECT_EQ(model->hasPendingSave(), c.after != c.before);
  }
}

TEST_F(InboxSettingsTabTest, BlankEntriesAreNeverAdded) {
  make();
  // The priority list has a widget type of its own, so it cannot join this array and is handled
  // separately in the loop.
  EditableTokenList *lists[] = {tab->orgsList(), tab->allowlistList(), tab->excludeList(), tab->teamsList(),
                                tab->botLoginsList()};
  for (const char *blank : {"", "   ", " \n "}) {
    for (EditableTokenList *list : lists)
      addTyped(list, QString::fromUtf8(blank));
    submitTyped(tab->priorityList()->field(), QString::fromUtf8(blank));
  }
  // Compares the whole configuration with a default one, which covers all the lists at once and
  // any other setting a blank entry might have touched.
  EXPECT_EQ(model->makeConfig(), Config());
  EXPECT_FALSE(model->hasPendingSave());
}

// A hand-edited file can hold entries that differ only in case, which typing would refuse.
// Removing one of them has to remove all, or a second spelling would keep the entry in force.
TEST_F(InboxSettingsTabTest, RemovalTakesEveryEntryEqualIgnoringCase) {
  // The two spellings stand apart, with another entry between them, so removing only neighbours
  // would not be enough.
  const std::vector<QString> handEdited = strings({"abc", "keep", "Abc"});
  loaded.scope = {Mode::orgs, handEdited, handEdited, true, handEdited};
  loaded.teams = handEdited;
  loaded.filters.extraBotLogins = handEdited;
  loaded.repositoryPriority = handEdited;
  make();
  tab->show();
  // Some lists are asked to remove index 2, "Abc", and others index 0, "abc"; either spelling must
  // take the other with it and leave "keep".
  tab->orgsList()->removeButton(2)->click();
  // The allowlist is shown only in its own mode, so the picker is switched before its button is
  // pressed.
  pick(tab->trackPicker(), QStringLiteral("Selected repositories"));
  tab->allowlistList()->removeButton(0)->click();
  tab->excludeList()->removeButton(2)->click();
  tab->teamsList()->removeButton(0)->click();
  tab->botLoginsList()->removeButton(0)->click();
  tab->priorityList()->removeButton(2)->click();
  const std::vector<QString> kept = strings({"keep"});
  EXPECT_EQ(model->scopeOrgs(), kept);
  EXPECT_EQ(model->allowlist(), kept);
  EXPECT_EQ(model->exclude(), kept);
  EXPECT_EQ(model->teams(), kept);
  EXPECT_EQ(model->extraBotLogins(), kept);
  EXPECT_EQ(model->repositoryPriority(), kept);
}

TEST_F(InboxSettingsTabTest, SharedDisplaySettings) {
  make();
  EXPECT_TRUE(tab->hideArchivedToggle()->isChecked());
  EXPECT_TRUE(tab->showMoreToggle()->isChecked());
  EXPECT_EQ(tab->hideArchivedToggle()->text(), "Hide PRs from archived repositories");
  EXPECT_EQ(tab->showMoreToggle()->text(), "Allow expanding capped sections");
  EXPECT_EQ(pickerEntries(tab->sortPicker()),
            (QStringList{"Smart", "Recently updated", "Newest", "Oldest", "Repository"}));
  EXPECT_EQ(tab->sortPicker()->currentText(), "Smart");
  tab->hideArchivedToggle()->click();
  tab->showMoreToggle()->click();
  pick(tab->sortPicker(), QStringLiteral("Recently updated"));
  // Collects the edits into a Config, the form in which they are saved, instead of asking the
  // model's fields one by one.
  const Config saved = model->makeConfig();
  EXPECT_FALSE(saved.filters.hideArchivedRepositories);
  EXPECT_FALSE(saved.showMoreRow);
  EXPECT_EQ(saved.sort, Config::Sort::updated);
  // The opposite direction: a change made in the model has to reach the picker.
  model->sort.set(Config::Sort::repo);
  EXPECT_EQ(tab->sortPicker()->currentText(), "Repository");
}

TEST_F(InboxSettingsTabTest, BotSectionHeaderCarriesTheInformationButton) {
  make();
  BotDetectionInfoButton *info = tab->botInfoButton();
  ASSERT_NE(info, nullptr);
  // The button's parent is taken as the header, and the first label found in it must be the
  // section's title. A label placed ahead of the title would break this lookup.
  auto *header = info->parentWidget();
  auto *title = header->findChild<QLabel *>();
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), "Bot PRs");
  EXPECT_EQ(tab->botLoginsList()->field()->placeholderText(), "additional bot login");
}

TEST_F(InboxSettingsTabTest, CustomizeOpensTheSheetOfItsSectionUntilDone) {
  make();
  tab->show();
  EXPECT_FALSE(tab->customizingSection().has_value());
  tab->sectionRow(Section::bots)->customizeButton()->click();
  EXPECT_EQ(tab->customizingSection(), Section::bots);
  InboxSectionCustomizationView *sheet = tab->customizationSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->section(), Section::bots);
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(sheet->titleLabel()->text(), "Customize Bot PRs");
  // Done clears the customized section at once, but the sheet widget itself is deleted later.
  sheet->doneButton()->click();
  EXPECT_FALSE(tab->customizingSection().has_value());
  // Deferred deletions are delivered explicitly, because processEvents() does not handle them;
  // without this the tab would still return the old sheet.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(tab->customizationSheet(), nullptr);
  // Another section's sheet after that.
  tab->sectionRow(Section::myTeam)->customizeButton()->click();
  EXPECT_EQ(tab->customizingSection(), Section::myTeam);
  EXPECT_EQ(tab->customizationSheet()->titleLabel()->text(), "Customize My Team");
}

TEST(InboxSettingsTab, IsTheSettingsWindowsInboxTabAndSavesThroughTheWindow) {
  SettingsWindowController controller;
  std::vector<Config> saves;
  // Keeps every Config handed over, as the window may save more than once.
  controller.onSave = [&](const Config &c) { saves.push_back(c); };
  controller.show(Config::defaults(), true);
  controller.view()->selectTab(SettingsView::Tab::inbox);
  // The cast yields null if the selected tab is some other widget, so the assertion after it also
  // proves which type the window uses.
  auto *tab = qobject_cast<InboxSettingsTab *>(controller.view()->tabWidget());
  ASSERT_NE(tab, nullptr);
  submitTyped(tab->priorityList()->field(), QStringLiteral("Acme/API"));
  tab->sectionRow(Section::following)->showToggle()->click();
  // Saving is delayed, so the test waits for the first save. Both edits were made before the event
  // loop ran again, which lets that save carry both.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !saves.empty(); }, test::patience));
  // The typed "Acme/API" arrives in lower case, so the list's rule also holds on the way through
  // the window.
  EXPECT_EQ(saves.back().repositoryPriority, strings({"acme/api"}));
  EXPECT_TRUE(saves.back().inboxPresentation.optionsFor(Section::following).enabled);
}

TEST(InboxSettingsScreens, InboxTab) {
  // Fills the tab with settings away from their defaults: a changed section order, team members
  // with a focus, and entries in the lists, one of them a long repository name.
  Config config;
  config.inboxPresentation.sectionOrder = {Section::myPRs,         Section::myAttention, Section::myTeam,
                                           Section::teamAttention, Section::following,   Section::bots};
  config.inboxPresentation.options["bots"] = Config::InboxSectionOptions{false, {}, {}, {}};
  config.myTeam.members = {"octocat", "acme/platform"};
  config.myTeam.focus = Config::MyTeam::Focus::awaitingReview;
  // In this mode the organizations list is the one on display, so the allowlist can stay empty.
  config.scope = {Mode::orgs, {"acme", "initech"}, {}, true, {"acme/legacy-monolith"}};
  config.teams = {"acme/platform", "acme/reviewers"};
  config.repositoryPriority = {"acme/api", "acme/web-frontend-with-a-rather-long-repository-name", "initech/tps"};
  config.filters.extraBotLogins = {"deploy-bot"};
  SettingsWindowController controller;
  controller.show(config, true);
  controller.view()->selectTab(SettingsView::Tab::inbox);
  auto *tab = qobject_cast<InboxSettingsTab *>(controller.view()->tabWidget());
  ASSERT_NE(tab, nullptr);
  SettingsWindow &window = *controller.window();
  // Lets pending layout and paint events run, so the picture shows the finished tab.
  QApplication::processEvents();
  saveScreenshots(window, QStringLiteral("inbox-tab"));
  auto *area = tab->findChild<QScrollArea *>();
  // Window height minus viewport height is what surrounds the scrolled area; adding the content's
  // preferred height makes the window tall enough to show everything without scrolling. A window
  // of 800 with a viewport of 700 and content of 1500 grows to 1600.
  window.resize(1020, window.height() - area->viewport()->height() + area->widget()->sizeHint().height());
  QApplication::processEvents();
  saveScreenshots(window, QStringLiteral("inbox-tab-full"));

  // A drag over Team Attention tints that row.
  auto payload = tab->beginSectionDrag(Section::bots);
  // Asserted, because a refused drag would give a picture without the tint.
  ASSERT_TRUE(sendDragEvent(tab->sectionRow(Section::teamAttention), QEvent::DragEnter, payload.get()));
  saveScreenshots(window, QStringLiteral("inbox-tab-drag"));
  // Takes the tint off and ends the drag, so no drag state is left when the payload is destroyed.
  sendDragEvent(tab->sectionRow(Section::teamAttention), QEvent::DragLeave, payload.get());
  tab->endSectionDrag();
}
