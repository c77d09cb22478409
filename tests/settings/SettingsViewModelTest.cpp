/*
 * Checks that the settings model carries a Config faithfully, applies its limits and saves edits
 * after a delay. A model is built from a Config, changed through the set and edit calls of its
 * properties or through helpers such as addOrg, and read back with makeConfig or through the
 * onSave callback. Each edit restarts one shared delay, which some tests shorten to 20 ms; the
 * others keep the default. Delayed saves are awaited with QTest::qWait and qWaitFor, which keep
 * the Qt event loop running, while flushPendingSave needs no waiting.
 */
#include "settings/SettingsViewModel.h"
#include "settings/TokenInput.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include "support/Patience.h"

using namespace zorvane;
using namespace std::chrono_literals;
using Section = Config::InboxSection;

namespace {

// A configuration in which every field differs from the built-in value.
Config everyFieldSet() {
  // The values also have to survive makeConfig unchanged. Row counts stay within 1 to 100, the
  // refresh interval within 1 to 1440, the four search sources are enabled and the section order
  // names all six sections. A value outside these rules would be corrected on the way out and the
  // round trip test would fail.
  Config c;
  // The braces fill enabled, maxRows, scope, filters and sort in that order. An empty optional
  // means that the source has no value of its own for that field.
  c.sections.myOpen = {true, 7, Config::Scope{Config::Scope::Mode::orgs, {"acme"}, {}, false, {}}, std::nullopt,
                       Config::Sort::oldest};
  c.sections.reviewRequests = {true, 20, std::nullopt, Config::Filters{.hideBots = false}, std::nullopt};
  c.sections.assigned = {true, 3, std::nullopt, std::nullopt, Config::Sort::repo};
  c.sections.mentioned = {true, 4, std::nullopt, std::nullopt, std::nullopt};
  c.showMoreRow = false;
  c.groupByRepo = false;
  c.scope = {Config::Scope::Mode::allowlist, {"acme", "initech"}, {"acme/api"}, false, {"acme/legacy"}};
  // Filled by position, so the order has to match the declaration of Config::Filters. Neighbouring
  // values of the same type would still compile if they were swapped.
  c.filters = {false,   {"ci-robot"}, false,    false,     30,
               {"wip"}, {"team-a"},   {"feat"}, {"chore"}, Config::ReviewState::approved};
  c.notifications.enabled = false;
  c.notifications.playSound = false;
  c.notifications.filters = Config::Filters{.staleDays = 12, .titleExcludes = {"bump"}};
  c.notifications.rules = {{"merged", {true, {Config::NotificationScope::own}}}};
  c.notifications.includeOwnActivity = true;
  c.notifications.timeSensitive = false;
  c.notifications.scope = Config::Scope{Config::Scope::Mode::orgs, {"acme"}, {}, true, {}};
  // The last member maps a section's string key to its options. Bots are on by default, so this
  // entry is a real override and not one that updateInboxSection would drop as redundant.
  c.inboxPresentation = {true,
                         true,
                         9,
                         8,
                         {Section::bots, Section::myPRs, Section::myTeam, Section::myAttention, Section::teamAttention,
                          Section::following},
                         {{"bots", {false, std::nullopt, std::nullopt, std::nullopt}}}};
  c.myTeam = {Config::MyTeam::Focus::reviewRequests, {"octocat", "acme/core"}, 11, true};
  c.following.codeOwners = true;
  c.following.maxRows = 40;
  c.sort = Config::Sort::updated;
  c.menuBarStyle = Config::MenuBarStyle::countOnly;
  c.launchAtLogin = true;
  c.refreshMinutes = 30;
  c.teams = {"acme/platform"};
  c.authenticationMode = Config::AuthenticationMode::githubApp;
  c.hiddenPullRequests = {{"acme/api#4", "Fix it", "acme/api", 4, "https://github.com/acme/api/pull/4", "octocat"}};
  c.repositoryPriority = {"acme/api", "acme/web"};
  return c;
}

// Counts saves and keeps the last one.
struct SaveLog {
  int count = 0;
  Config last;
  // The callback holds a pointer to this log, so the log must stay in place as long as the model
  // can save. Where a test declares the log after the model, the log is destroyed first; that
  // works because destroying a model does not save a waiting edit.
  void attach(SettingsViewModel &model) {
    model.onSave = [this](const Config &c) {
      ++count;
      last = c;
    };
  }
};

} // namespace

// Blanks, tabs and line ends come off both ends, while inner blanks and letter case stay: "  Foo
// " gives "Foo" and " two words " keeps its middle space. Text made of blanks alone gives nullopt
// instead of an empty string, so a caller can tell that there is nothing to add.
TEST(TokenInput, Normalize) {
  const std::pair<QString, std::optional<QString>> cases[] = {
      {"  Foo  ", QStringLiteral("Foo")},
      {" \n ", std::nullopt},
      {"", std::nullopt},
      {"\tacme/api\r\n", QStringLiteral("acme/api")},
      {" two words ", QStringLiteral("two words")},
  };
  for (const auto &[text, expected] : cases) {
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(TokenInput::normalize(text), expected);
  }
}

// A field that the model forgot to carry would come back with its built-in value. Because the
// loaded Config avoids those values, comparing the two whole objects exposes the loss.
TEST(SettingsViewModel, EveryValueRoundTripsThroughMakeConfig) {
  const Config loaded = everyFieldSet();
  SettingsViewModel model(loaded);
  EXPECT_EQ(model.makeConfig(), loaded);
  EXPECT_FALSE(model.hasPendingSave()) << "loading is not an edit";
}

// Each case makes one edit through the model and the same change directly on a copy of the loaded
// Config. Comparing whole objects shows that the edit reached its field and that no other field
// moved with it. A new case needs a value different from the one in everyFieldSet, or an edit
// without effect would pass.
TEST(SettingsViewModel, EachEditReachesItsField) {
  const Config loaded = everyFieldSet();
  struct Case {
    const char *label;
    std::function<void(SettingsViewModel &)> edit;
    std::function<void(Config &)> expect;
  };
  const Case cases[] = {
      {"myOpenMaxRows", [](auto &m) { m.myOpenMaxRows.set(12); }, [](Config &c) { c.sections.myOpen.maxRows = 12; }},
      {"reviewRequestsMaxRows", [](auto &m) { m.reviewRequestsMaxRows.set(2); },
       [](Config &c) { c.sections.reviewRequests.maxRows = 2; }},
      {"assignedMaxRows", [](auto &m) { m.assignedMaxRows.set(5); },
       [](Config &c) { c.sections.assigned.maxRows = 5; }},
      {"showMoreRow", [](auto &m) { m.showMoreRow.set(true); }, [](Config &c) { c.showMoreRow = true; }},
      {"scopeMode", [](auto &m) { m.scopeMode.set(Config::Scope::Mode::all); },
       [](Config &c) { c.scope.mode = Config::Scope::Mode::all; }},
      {"allowlist", [](auto &m) { m.allowlist.set({"x/y"}); }, [](Config &c) { c.scope.allowlist = {"x/y"}; }},
      {"includePersonal", [](auto &m) { m.includePersonal.set(true); },
       [](Config &c) { c.scope.includePersonal = true; }},
      {"exclude", [](auto &m) { m.exclude.set({}); }, [](Config &c) { c.scope.exclude = {}; }},
      {"extraBotLogins", [](auto &m) { m.extraBotLogins.set({"b"}); },
       [](Config &c) { c.filters.extraBotLogins = {"b"}; }},
      {"hideArchivedRepositories", [](auto &m) { m.hideArchivedRepositories.set(true); },
       [](Config &c) { c.filters.hideArchivedRepositories = true; }},
      {"notificationsEnabled", [](auto &m) { m.notificationsEnabled.set(true); },
       [](Config &c) { c.notifications.enabled = true; }},
      {"notificationPlaySound", [](auto &m) { m.notificationPlaySound.set(true); },
       [](Config &c) { c.notifications.playSound = true; }},
      {"notificationIncludeOwnActivity", [](auto &m) { m.notificationIncludeOwnActivity.set(false); },
       [](Config &c) { c.notifications.includeOwnActivity = false; }},
      {"notificationTimeSensitive", [](auto &m) { m.notificationTimeSensitive.set(true); },
       [](Config &c) { c.notifications.timeSensitive = true; }},
      {"notificationScope", [](auto &m) { m.notificationScope.set(std::nullopt); },
       [](Config &c) { c.notifications.scope.reset(); }},
      {"teamAttentionShowDrafts", [](auto &m) { m.teamAttentionShowDrafts.set(false); },
       [](Config &c) { c.inboxPresentation.showTeamAttentionDrafts = false; }},
      {"botPRsShowDrafts", [](auto &m) { m.botPRsShowDrafts.set(false); },
       [](Config &c) { c.inboxPresentation.showBotPRDrafts = false; }},
      {"myTeamFocus", [](auto &m) { m.myTeamFocus.set(Config::MyTeam::Focus::allOpen); },
       [](Config &c) { c.myTeam.focus = Config::MyTeam::Focus::allOpen; }},
      {"myTeamShowDrafts", [](auto &m) { m.myTeamShowDrafts.set(false); },
       [](Config &c) { c.myTeam.showDrafts = false; }},
      {"sort", [](auto &m) { m.sort.set(Config::Sort::smart); }, [](Config &c) { c.sort = Config::Sort::smart; }},
      {"menuBarStyle", [](auto &m) { m.menuBarStyle.set(Config::MenuBarStyle::iconOnly); },
       [](Config &c) { c.menuBarStyle = Config::MenuBarStyle::iconOnly; }},
      {"launchAtLogin", [](auto &m) { m.launchAtLogin.set(false); }, [](Config &c) { c.launchAtLogin = false; }},
      {"refreshMinutes", [](auto &m) { m.refreshMinutes.set(15); }, [](Config &c) { c.refreshMinutes = 15; }},
      {"teams", [](auto &m) { m.teams.set({}); }, [](Config &c) { c.teams = {}; }},
      {"authenticationMode", [](auto &m) { m.authenticationMode.set(Config::AuthenticationMode::githubCLI); },
       [](Config &c) { c.authenticationMode = Config::AuthenticationMode::githubCLI; }},
      {"repositoryPriority", [](auto &m) { m.repositoryPriority.set({"a/b"}); },
       [](Config &c) { c.repositoryPriority = {"a/b"}; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    // A new model for each case keeps earlier edits, and their pending save, out of the checks
    // below.
    SettingsViewModel model(loaded);
    c.edit(model);
    EXPECT_TRUE(model.hasPendingSave());
    Config expected = loaded;
    c.expect(expected);
    EXPECT_EQ(model.makeConfig(), expected);
  }
}

// Row counts leave makeConfig held to 1 to 100 and the refresh interval to 1 to 1440, so 0 becomes
// 1, 250 becomes 100 and 5000 becomes 1440, while a value equal to a limit passes unchanged. The
// row count of the following section and staleDays are not cut at these limits: 500 and 4000 come
// back as they were set.
TEST(SettingsViewModel, LimitsApplyWhenTheConfigurationIsBuilt) {
  struct Case {
    const char *label;
    std::function<void(SettingsViewModel &, qint64)> set;
    std::function<qint64(const Config &)> get;
    qint64 in, out;
  };
  const auto myOpen = [](auto &m, qint64 v) { m.myOpenMaxRows.set(v); };
  const auto myOpenOut = [](const Config &c) { return c.sections.myOpen.maxRows; };
  const auto refresh = [](auto &m, qint64 v) { m.refreshMinutes.set(v); };
  const auto refreshOut = [](const Config &c) { return c.refreshMinutes; };
  const Case cases[] = {
      {"my PRs 0", myOpen, myOpenOut, 0, 1},
      {"my PRs 250", myOpen, myOpenOut, 250, 100},
      {"my PRs 100", myOpen, myOpenOut, 100, 100},
      {"mentioned -3", [](auto &m, qint64 v) { m.mentionedMaxRows.set(v); },
       [](const Config &c) { return c.sections.mentioned.maxRows; }, -3, 1},
      {"team attention 101", [](auto &m, qint64 v) { m.teamAttentionMaxRows.set(v); },
       [](const Config &c) { return c.inboxPresentation.teamAttentionMaxRows; }, 101, 100},
      {"bots 0", [](auto &m, qint64 v) { m.botPRMaxRows.set(v); },
       [](const Config &c) { return c.inboxPresentation.botPRMaxRows; }, 0, 1},
      {"my team 500", [](auto &m, qint64 v) { m.myTeamMaxRows.set(v); },
       [](const Config &c) { return c.myTeam.maxRows; }, 500, 100},
      {"refresh 0", refresh, refreshOut, 0, 1},
      {"refresh 5000", refresh, refreshOut, 5000, 1440},
      {"refresh 1440", refresh, refreshOut, 1440, 1440},
      {"following 500 kept", [](auto &m, qint64 v) { m.following.edit([&](auto &f) { f.maxRows = v; }); },
       [](const Config &c) { return c.following.maxRows; }, 500, 500},
      {"stale days 4000 kept", [](auto &m, qint64 v) { m.staleDays.set(v); },
       [](const Config &c) { return c.filters.staleDays; }, 4000, 4000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    SettingsViewModel model(Config::defaults());
    c.set(model, c.in);
    EXPECT_EQ(c.get(model.makeConfig()), c.out);
  }
}

// Both sources are loaded as disabled, yet makeConfig writes them as enabled, so the enabled flag
// of a search source does not survive a load and save when it is false.
TEST(SettingsViewModel, SavedSearchSourcesAreEnabledAndSectionOrderComplete) {
  Config loaded;
  loaded.sections.myOpen.enabled = false;
  loaded.sections.mentioned.enabled = false;
  SettingsViewModel model(loaded);
  // The second bots entry is dropped and the first keeps its place. The four sections missing here
  // are then appended as myTeam, myAttention, teamAttention and following, so the saved order
  // holds each section once.
  model.sectionOrder.set({Section::bots, Section::myPRs, Section::bots});
  const Config saved = model.makeConfig();
  EXPECT_TRUE(saved.sections.myOpen.enabled);
  EXPECT_TRUE(saved.sections.mentioned.enabled);
  const std::vector<Section> order{Section::bots,        Section::myPRs,         Section::myTeam,
                                   Section::myAttention, Section::teamAttention, Section::following};
  EXPECT_EQ(saved.inboxPresentation.sectionOrder, order);
}

// The edits fall at about 0, 200 and 400 ms, each within the 500 ms delay of the one before. The
// single save is therefore due at about 900 ms and has to hold all three values, not just the
// last.
TEST(SettingsViewModel, ABurstOfEditsSavesOnceAndALaterEditAgain) {
  SettingsViewModel model(Config::defaults());
  SaveLog saves;
  saves.attach(model);
  QElapsedTimer clock;
  clock.start();
  model.refreshMinutes.set(10);
  QTest::qWait(200);
  model.launchAtLogin.set(true);
  QTest::qWait(200);
  // Read before the edit is made, so the span measured below covers the whole delay. Read
  // afterwards, it could come out slightly under 500 ms although the delay was kept.
  const qint64 lastEdit = clock.elapsed();
  model.menuBarStyle.set(Config::MenuBarStyle::countOnly);
  // A wait that did not restart would have saved 500 ms after the first edit: before the last one
  // on a slow machine, else less than 500 ms after it.
  EXPECT_EQ(saves.count, 0);

  // The wait ends as soon as the save arrives, so patience is only an upper bound. The assertion
  // stops the test here because the checks below mean nothing without a save.
  ASSERT_TRUE(QTest::qWaitFor([&] { return saves.count > 0; }, test::patience));
  // The wait restarted with every edit: nothing was saved before the last edit's delay ran out.
  EXPECT_GE(clock.elapsed() - lastEdit, 500);
  EXPECT_EQ(saves.count, 1);
  EXPECT_EQ(saves.last.refreshMinutes, 10);
  EXPECT_TRUE(saves.last.launchAtLogin);
  EXPECT_EQ(saves.last.menuBarStyle, Config::MenuBarStyle::countOnly);

  // The delay has already run out once, so this edit shows that it can be started again.
  QTest::qWait(100);
  model.sort.set(Config::Sort::newest);
  ASSERT_TRUE(QTest::qWaitFor([&] { return saves.count > 1; }, test::patience));
  EXPECT_EQ(saves.count, 2);
  EXPECT_EQ(saves.last.sort, Config::Sort::newest);
  // Longer than the 500 ms delay, so a stray repeat of the save would have arrived by now.
  QTest::qWait(700);
  EXPECT_EQ(saves.count, 2);
}

// Loading a Config must not start the delay. Waiting 100 ms covers the 20 ms delay several times
// over, and the flush then shows that it calls nothing when no edit is waiting.
TEST(SettingsViewModel, NoEditNoSave) {
  SettingsViewModel model(everyFieldSet(), 20ms);
  SaveLog saves;
  saves.attach(model);
  QTest::qWait(100);
  model.flushPendingSave();
  EXPECT_EQ(saves.count, 0);
}

// The model does not compare a new value with the old one: any assignment starts the delay. Code
// that wants to avoid a needless save has to skip the assignment itself, as moveSection does for a
// section dropped on itself.
TEST(SettingsViewModel, EqualValueStillCountsAsAnEdit) {
  SettingsViewModel model(Config::defaults(), 20ms);
  SaveLog saves;
  saves.attach(model);
  model.refreshMinutes.set(model.refreshMinutes());
  ASSERT_TRUE(QTest::qWaitFor([&] { return saves.count == 1; }, test::patience));
  // Equality also shows that the built-in values already satisfy the limits and the section order
  // rule of makeConfig.
  EXPECT_EQ(saves.last, Config::defaults());
}

// The flush calls onSave before it returns, so the count is 1 without any turn of the event loop.
// It also ends the running delay; otherwise the same edit would be saved a second time during the
// 700 ms wait.
TEST(SettingsViewModel, FlushSavesAWaitingEditAtOnceAndOnlyOnce) {
  SettingsViewModel model(Config::defaults());
  SaveLog saves;
  saves.attach(model);
  model.refreshMinutes.set(42);
  model.flushPendingSave();
  EXPECT_EQ(saves.count, 1);
  EXPECT_EQ(saves.last.refreshMinutes, 42);
  EXPECT_FALSE(model.hasPendingSave());
  QTest::qWait(700);
  EXPECT_EQ(saves.count, 1) << "the debounced save does not follow the flush";
  model.flushPendingSave();
  EXPECT_EQ(saves.count, 1);
}

// Destroying the model discards a waiting edit instead of saving it, so an owner that wants to
// keep the edit has to call flushPendingSave first. The log is declared outside the block so that
// it can still be read once the model is gone.
TEST(SettingsViewModel, ModelGoneBeforeTheDelayEndsSavesNothing) {
  SaveLog saves;
  {
    SettingsViewModel model(Config::defaults(), 20ms);
    saves.attach(model);
    model.refreshMinutes.set(9);
  }
  QTest::qWait(100);
  EXPECT_EQ(saves.count, 0);
}

// The options map holds an entry only for a section that departs from its built-in options. The
// comparison is made for each section on its own terms, since following is off by default and bots
// are on. Turning bots off adds an entry, and turning them on again removes it.
TEST(SettingsViewModel, InboxSectionOptionsStaySparse) {
  SettingsViewModel model(Config::defaults());
  EXPECT_FALSE(model.inboxOptions(Section::following).enabled);
  EXPECT_TRUE(model.inboxOptions(Section::bots).enabled);

  model.updateInboxSection(Section::bots, [](auto &o) { o.enabled = false; });
  ASSERT_EQ(model.inboxSectionOptions().count("bots"), 1u);
  EXPECT_FALSE(model.inboxOptions(Section::bots).enabled);
  model.updateInboxSection(Section::bots, [](auto &o) { o.enabled = true; });
  EXPECT_TRUE(model.inboxSectionOptions().empty());

  // A sort order alone is enough to create an entry, stored under the key "my-prs". Clearing it
  // leaves nothing that differs, so the entry goes as well.
  model.updateInboxSection(Section::myPRs, [](auto &o) { o.sort = Config::Sort::repo; });
  EXPECT_EQ(model.inboxSectionOptions().count("my-prs"), 1u);
  model.updateInboxSection(Section::myPRs, [](auto &o) { o.sort.reset(); });
  EXPECT_TRUE(model.inboxSectionOptions().empty());

  // A reset returns the section to its own built-in state, which for following means off, not to a
  // common value for all sections.
  model.updateInboxSection(Section::following, [](auto &o) { o.enabled = true; });
  model.resetInboxSection(Section::following);
  EXPECT_FALSE(model.inboxOptions(Section::following).enabled);
}

// An inbox section takes its scope and filters from the search source behind it, and from the
// shared settings where that source has none of its own. My PRs looks at myOpen, while
// teamAttention and myTeam take their filters from reviewRequests. So myPRs gets the scope "mine"
// but the shared staleDays of 9, and teamAttention gets 3.
TEST(SettingsViewModel, InheritedScopeAndFilters) {
  Config loaded = Config::defaults();
  loaded.scope.orgs = {"shared"};
  loaded.sections.myOpen.scope = Config::Scope{.orgs = {"mine"}};
  loaded.sections.reviewRequests.filters = Config::Filters{.staleDays = 3};
  SettingsViewModel model(loaded);
  model.staleDays.set(9); // the shared filters as edited, not as loaded
  EXPECT_EQ(model.inheritedInboxScope(Section::myPRs).orgs, std::vector<QString>{"mine"});
  EXPECT_EQ(model.inheritedInboxScope(Section::myAttention).orgs, std::vector<QString>{"shared"});
  EXPECT_EQ(model.inheritedInboxScope(Section::bots).orgs, std::vector<QString>{"shared"});
  EXPECT_EQ(model.inheritedInboxFilters(Section::teamAttention).staleDays, 3);
  EXPECT_EQ(model.inheritedInboxFilters(Section::myTeam).staleDays, 3);
  EXPECT_EQ(model.inheritedInboxFilters(Section::myPRs).staleDays, 9);
  EXPECT_EQ(model.inheritedInboxFilters(Section::following).staleDays, 9);
}

// The dragged section takes the index that the target had before the move. Dragged down, it lands
// after the target: myTeam moves from 0 to 2, behind myAttention. Dragged up, it lands before it:
// teamAttention moves from 3 to 1, ahead of myPRs. If either section is not in the order, nothing
// changes.
TEST(SettingsViewModel, MoveSection) {
  using V = std::vector<Section>;
  const V start{Section::myTeam, Section::myPRs, Section::myAttention, Section::teamAttention};
  struct Case {
    Section dragged, target;
    V expected;
  };
  const Case cases[] = {
      {Section::myTeam,
       Section::myAttention,
       {Section::myPRs, Section::myAttention, Section::myTeam, Section::teamAttention}},
      {Section::teamAttention,
       Section::myPRs,
       {Section::myTeam, Section::teamAttention, Section::myPRs, Section::myAttention}},
      {Section::bots, Section::myPRs, start},
      {Section::myPRs, Section::following, start},
  };
  for (const Case &c : cases) {
    SettingsViewModel model(Config::defaults());
    model.sectionOrder.set(start);
    // No onSave is attached to this model, so the flush has to work without a callback.
    model.flushPendingSave();
    model.moveSection(c.dragged, c.target);
    EXPECT_EQ(model.sectionOrder(), c.expected);
  }
  // A fresh model has no pending save, so one seen after the drop could only come from an
  // assignment. Even assigning the same order would count as an edit.
  SettingsViewModel model(Config::defaults());
  model.moveSection(Section::bots, Section::bots);
  EXPECT_FALSE(model.hasPendingSave()) << "a section dropped on itself assigns nothing";
}

// The first argument holds the indexes to move and the second is a gap in the list as it was
// before the move. The moved entries end up side by side in that gap and keep their order.
TEST(SettingsViewModel, MovePriorityRepositories) {
  using V = std::vector<QString>;
  const V start{"a", "b", "c", "d"};
  struct Case {
    std::set<int> from;
    int to;
    V expected;
  };
  // Moving index 0 to gap 3 puts "a" between "c" and "d", so it ends at index 2. Moving 0 and 2 to
  // gap 4 gives b, d, a, c. Indexes outside the list, such as 9 and -1, are ignored, and a gap of
  // 99 means the end.
  const Case cases[] = {
      {{0}, 3, {"b", "c", "a", "d"}},
      {{3}, 0, {"d", "a", "b", "c"}},
      {{0, 2}, 4, {"b", "d", "a", "c"}},
      {{1}, 1, start},
      {{9}, 0, start},
      {{0}, 99, {"b", "c", "d", "a"}},
      {{-1, 2}, 0, {"c", "a", "b", "d"}},
  };
  for (const Case &c : cases) {
    SettingsViewModel model(Config::defaults());
    model.repositoryPriority.set(start);
    model.movePriorityRepositories(c.from, c.to);
    EXPECT_EQ(model.repositoryPriority(), c.expected);
  }
}

// addOrg trims the text but keeps its letter case, so the first spelling stays and "octocat" is
// refused as a duplicate of "Octocat". Blank text adds nothing.
TEST(SettingsViewModel, OrganizationsCompareIgnoringCase) {
  SettingsViewModel model(Config::defaults());
  model.addOrg(QStringLiteral("  Octocat "));
  model.addOrg(QStringLiteral("octocat"));
  model.addOrg(QStringLiteral("   "));
  EXPECT_EQ(model.scopeOrgs(), std::vector<QString>{"Octocat"});
  // Assigning the list directly bypasses the duplicate check of addOrg, so both spellings can be
  // present. removeOrg has to take out every match, not just the first.
  model.scopeOrgs.set({"octocat", "Octocat", "acme"});
  model.removeOrg(QStringLiteral("OCTOCAT"));
  EXPECT_EQ(model.scopeOrgs(), std::vector<QString>{"acme"});
}

// An entry is trimmed, put in lower case and kept only if it has the form of a login or of an
// organization and team slug joined by one slash. Refused are inner blanks, an empty slug, a
// second slash and a login of 40 characters, one more than GitHub allows.
TEST(SettingsViewModel, MyTeamMembersAreLoginsOrTeamSlugs) {
  const std::pair<QString, std::vector<QString>> cases[] = {
      {"  Octo-Cat  ", {"octo-cat"}},
      {"my-org/Core", {"my-org/core"}},
      {"two words", {}},
      {QString(40, 'a'), {}},
      {"org/", {}},
      {"a/b/c", {}},
      {"   ", {}},
  };
  for (const auto &[typed, expected] : cases) {
    SCOPED_TRACE(typed.toStdString());
    SettingsViewModel model(Config::defaults());
    model.addMyTeamMember(typed);
    EXPECT_EQ(model.myTeamMembers(), expected);
  }
  SettingsViewModel model(Config::defaults());
  model.myTeamMembers.set({"octocat"});
  // The typed text becomes "octocat" in lower case, which is already in the list, so it is not
  // added twice.
  model.addMyTeamMember(QStringLiteral("OctoCat"));
  EXPECT_EQ(model.myTeamMembers(), std::vector<QString>{"octocat"});
}

// A source without filters of its own follows the shared ones. Setting the switch gives it a full
// copy of the shared filters with only hideDrafts changed, so the staleDays of 14 has to come
// along. The row limit of myOpen and the filters of reviewRequests stay untouched.
TEST(SettingsViewModel, DraftSwitchesGiveSearchSourcesFiltersOfTheirOwn) {
  Config loaded = Config::defaults();
  loaded.filters.staleDays = 14;
  SettingsViewModel model(loaded);
  EXPECT_FALSE(model.myPRsShowDrafts());
  model.setMyPRsShowDrafts(true);
  EXPECT_TRUE(model.myPRsShowDrafts());
  const Config saved = model.makeConfig();
  ASSERT_TRUE(saved.sections.myOpen.filters.has_value());
  Config::Filters expected = loaded.filters;
  expected.hideDrafts = false;
  EXPECT_EQ(*saved.sections.myOpen.filters, expected);
  EXPECT_EQ(saved.sections.myOpen.maxRows, loaded.sections.myOpen.maxRows);
  EXPECT_FALSE(saved.sections.reviewRequests.filters.has_value());

  // My Attention shows drafts only when both of its sources do.
  model.setMyAttentionShowDrafts(true);
  EXPECT_TRUE(model.myAttentionShowDrafts());
  // Reaching through the optional is valid only because the call above gave both sources filters
  // of their own. Hiding drafts in one of them is enough to turn the combined switch off.
  model.groupSettings.edit([](auto &s) { s.assigned.filters->hideDrafts = true; });
  EXPECT_FALSE(model.myAttentionShowDrafts());
  model.setMyAttentionShowDrafts(false);
  EXPECT_TRUE(model.groupSettings().reviewRequests.filters->hideDrafts);
  EXPECT_TRUE(model.groupSettings().assigned.filters->hideDrafts);
}

// The pointer to a member selects which list in the notification filters is changed, so one pair
// of methods serves several lists. Tokens are trimmed, compared without regard to case and kept as
// first typed.
TEST(SettingsViewModel, NotificationFilterTokens) {
  SettingsViewModel model(Config::defaults(), 20ms);
  SaveLog saves;
  saves.attach(model);
  model.addNotificationFilterToken(QStringLiteral("  Release "), &Config::Filters::includeLabels);
  model.addNotificationFilterToken(QStringLiteral(" "), &Config::Filters::includeLabels);
  EXPECT_EQ(model.notificationFilters().includeLabels, std::vector<QString>{"Release"});
  // Settles the edits made so far, so that the save expected below can only come from the next
  // call.
  model.flushPendingSave();
  ASSERT_EQ(saves.count, 1);

  // A text already there (in another case) is not added, yet still saves once.
  model.addNotificationFilterToken(QStringLiteral("release"), &Config::Filters::includeLabels);
  EXPECT_EQ(model.notificationFilters().includeLabels, std::vector<QString>{"Release"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return saves.count == 2; }, test::patience));
  EXPECT_EQ(saves.last.notifications.filters.includeLabels, std::vector<QString>{"Release"});

  // Editing the list directly allows entries that differ only in case. Removing "BOT-A" then takes
  // out both spellings and leaves "bot-b".
  model.notificationFilters.edit([](auto &f) { f.extraBotLogins = {"Bot-A", "bot-a", "bot-b"}; });
  model.removeNotificationFilterToken(QStringLiteral("BOT-A"), &Config::Filters::extraBotLogins);
  EXPECT_EQ(model.notificationFilters().extraBotLogins, std::vector<QString>{"bot-b"});
}

// onSave hands over a whole Config, so a list that makeConfig left out would be missing after an
// edit to something unrelated, here the refresh interval.
TEST(SettingsViewModel, HiddenPullRequestsAreCarried) {
  const Config loaded = everyFieldSet();
  SettingsViewModel model(loaded);
  model.refreshMinutes.set(7);
  EXPECT_EQ(model.makeConfig().hiddenPullRequests, loaded.hiddenPullRequests);
}
