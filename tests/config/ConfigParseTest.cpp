/*
 * Feeds JSON text to the configuration parser and compares the result with the built-in
 * configuration or with expected values built by hand. A text that is not a JSON object, or that
 * holds a value of the wrong type or an unknown word for a mode or sort, gives the built-in
 * configuration as a whole, while missing, null and unknown keys in general leave built-in values
 * in place. Well-typed integers outside their range are clamped, not rejected. The tests share
 * only the small helper below, so they can run in any order, and tables label their rows so that a
 * failing one can be found.
 */
#include "config/Config.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

#include <functional>

using namespace zorvane;

namespace {

using C = Config;
using Section = C::InboxSection;

// The bytes are read up to the terminating zero, so a text with an embedded zero byte cannot be
// tested through this helper.
C parse(const char *text) {
  return C::parse(QByteArray(text));
}

} // namespace

// One bad value at any depth discards the file, not just the key or object that holds it. For
// example, 30 minutes next to a bad "showMoreRow" must come back as the built-in 5.
TEST(ConfigParse, WholeFileFallsBackToTheBuiltInConfiguration) {
  // Each file also sets a valid value, which must be lost with the rest.
  struct Case {
    const char *label;
    const char *text;
  };
  // Rows whose bad value is refreshMinutes itself set showMoreRow to false instead, because the
  // built-in value is true and a surviving false would show. Enum words are matched with exact
  // letter case, so "GitHubCLI" fails where "githubCLI" is valid. A notification rule must have
  // both "enabled" and "scopes", and null does not count as given there. The number 1e30 does not
  // fit in 64 bits and is a type error, so it is not clamped to 1440.
  const Case cases[] = {
      {"empty file", ""},
      {"not JSON", "refreshMinutes = 30"},
      {"truncated", R"({"refreshMinutes": 30, "teams": [)"},
      {"array", "[]"},
      {"null", "null"},
      {"string for a Boolean", R"({"refreshMinutes": 30, "showMoreRow": "yes"})"},
      {"string for an integer", R"({"showMoreRow": false, "refreshMinutes": "30"})"},
      {"fractional integer", R"({"showMoreRow": false, "refreshMinutes": 2.5})"},
      {"object for a list", R"({"refreshMinutes": 30, "teams": {}})"},
      {"number in a list of strings", R"({"refreshMinutes": 30, "teams": ["a/b", 1]})"},
      {"array for an object", R"({"refreshMinutes": 30, "sections": []})"},
      {"number in sectionOrder", R"({"refreshMinutes": 30, "inboxPresentation": {"sectionOrder": ["bots", 1]}})"},
      {"rule that is not an object", R"({"refreshMinutes": 30, "notifications": {"rules": {"merged": true}}})"},
      {"options entry that is not an object",
       R"({"refreshMinutes": 30, "inboxPresentation": {"options": {"bots": []}}})"},
      {"unknown sort", R"({"refreshMinutes": 30, "sort": "best"})"},
      {"unknown menuBarStyle", R"({"refreshMinutes": 30, "menuBarStyle": "icon"})"},
      {"authenticationMode in other case", R"({"refreshMinutes": 30, "authenticationMode": "GitHubCLI"})"},
      {"unknown scope mode", R"({"refreshMinutes": 30, "scope": {"mode": "some"}})"},
      {"unknown notifications scope mode", R"({"refreshMinutes": 30, "notifications": {"scope": {"mode": "x"}}})"},
      {"unknown focus", R"({"refreshMinutes": 30, "myTeam": {"focus": "everything"}})"},
      {"unknown reviewState", R"({"refreshMinutes": 30, "filters": {"reviewState": "APPROVED"}})"},
      {"unknown section sort", R"({"refreshMinutes": 30, "sections": {"myOpen": {"sort": "random"}}})"},
      {"unknown options sort", R"({"refreshMinutes": 30, "inboxPresentation": {"options": {"x": {"sort": "y"}}}})"},
      {"unknown rule scope",
       R"({"refreshMinutes": 30, "notifications": {"rules": {"merged": {"enabled": true, "scopes": ["all"]}}}})"},
      {"rule without scopes", R"({"refreshMinutes": 30, "notifications": {"rules": {"merged": {"enabled": true}}}})"},
      {"rule without enabled", R"({"refreshMinutes": 30, "notifications": {"rules": {"merged": {"scopes": []}}}})"},
      {"rule with null scopes",
       R"({"refreshMinutes": 30, "notifications": {"rules": {"merged": {"enabled": true, "scopes": null}}}})"},
      {"hidden pull request without url",
       R"({"refreshMinutes": 30, "hiddenPullRequests": [{"id": "o/r#1", "title": "T", "repo": "o/r", "number": 1,
           "authorLogin": "me"}]})"},
      {"hidden pull request with a string number",
       R"({"refreshMinutes": 30, "hiddenPullRequests": [{"id": "o/r#1", "title": "T", "repo": "o/r", "number": "1",
           "url": "u", "authorLogin": "me"}]})"},
      {"section maxRows as a string", R"({"refreshMinutes": 30, "sections": {"assigned": {"maxRows": "5"}}})"},
      {"options maxRows as a string",
       R"({"refreshMinutes": 30, "inboxPresentation": {"options": {"bots": {"maxRows": "5"}}}})"},
      {"following maxRows as a string", R"({"refreshMinutes": 30, "following": {"maxRows": "5"}})"},
      {"following teams not a list", R"({"refreshMinutes": 30, "following": {"teams": "org/team"}})"},
      {"fractional staleDays in notification filters",
       R"({"refreshMinutes": 30, "notifications": {"filters": {"staleDays": 1.5}}})"},
      {"integer beyond 64 bits", R"({"showMoreRow": false, "refreshMinutes": 1e30})"},
  };
  for (const Case &c : cases) {
    // EXPECT_EQ does not stop the loop, so the trace is what ties a failure message to its row.
    SCOPED_TRACE(c.label);
    // Comparing whole objects also catches a valid value that leaked through in a field the row
    // does not name.
    EXPECT_EQ(parse(c.text), C::defaults());
  }
}

// This is the lenient side of the parser: a key that is absent, null or not known is no error, in
// contrast to a known key with a wrong type.
TEST(ConfigParse, MissingNullAndUnknownKeysKeepTheBuiltInValues) {
  struct Case {
    const char *label;
    const char *text;
  };
  // Values under unknown keys are not type-checked. The string "x" for maxRows passes because no
  // section is called "other", whereas the same string under "assigned" would discard the file.
  // The empty hiddenPullRequests list is a known key that happens to equal the built-in value.
  const Case cases[] = {
      {"empty object", "{}"},
      {"nulls everywhere",
       R"({"refreshMinutes": null, "sort": null, "sections": null, "myTeam": {"maxRows": null, "members": null},
           "notifications": {"scope": null, "rules": null}, "inboxPresentation": {"sectionOrder": null},
           "following": {"maxRows": null}, "hiddenPullRequests": null})"},
      {"unknown keys at every level",
       R"({"version": 3, "sections": {"other": {"maxRows": "x"}, "myOpen": {"color": "red"}},
           "scope": {"extra": [1]}, "following": {"mode": 2}, "notifications": {"sound": "ping"},
           "hiddenPullRequests": []})"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(parse(c.text), C::defaults());
  }
}

// Out-of-range integers move to the nearest bound and the rest of the file stays in force. Both
// sides of a range are tried, as is a missing key, which must give the built-in value and not a
// bound.
TEST(ConfigParse, Clamps) {
  struct Case {
    const char *label;
    const char *text;
    // Returning qint64 lets rows read integer fields through one signature, whatever their own
    // integer type is.
    std::function<qint64(const C &)> field;
    qint64 expected;
  };
  const auto refresh = [](const C &c) { return c.refreshMinutes; };
  const auto staleDays = [](const C &c) { return c.filters.staleDays; };
  // The rows pin these ranges: refreshMinutes 1 to 1440, staleDays 0 to 365, and maxRows 1 to 100
  // for sections and My Team. Following is the exception, since its maxRows has the lower bound 1
  // but keeps 500. A section with an empty filters object still gets its own filters, filled from
  // the global ones, hence the 30.
  const Case cases[] = {
      {"refreshMinutes 0", R"({"refreshMinutes": 0})", refresh, 1},
      {"refreshMinutes -5", R"({"refreshMinutes": -5})", refresh, 1},
      {"refreshMinutes 100000", R"({"refreshMinutes": 100000})", refresh, 1440},
      {"refreshMinutes 1440", R"({"refreshMinutes": 1440})", refresh, 1440},
      {"refreshMinutes missing", "{}", refresh, 5},
      {"global staleDays -3", R"({"filters": {"staleDays": -3}})", staleDays, 0},
      {"global staleDays 1000", R"({"filters": {"staleDays": 1000}})", staleDays, 365},
      {"global filters without staleDays", R"({"filters": {"hideBots": false}})", staleDays, 0},
      {"notification staleDays 400", R"({"notifications": {"filters": {"staleDays": 400}}})",
       [](const C &c) { return c.notifications.filters.staleDays; }, 365},
      {"section staleDays -1", R"({"sections": {"mentioned": {"filters": {"staleDays": -1}}}})",
       [](const C &c) { return c.sections.mentioned.filters->staleDays; }, 0},
      {"options staleDays 366", R"({"inboxPresentation": {"options": {"bots": {"filters": {"staleDays": 366}}}}})",
       [](const C &c) { return c.inboxPresentation.options.at("bots").filters->staleDays; }, 365},
      {"section filters keep the global staleDays", R"({"filters": {"staleDays": 30}, "sections": {"myOpen":
         {"filters": {}}}})",
       [](const C &c) { return c.sections.myOpen.filters->staleDays; }, 30},
      {"myOpen maxRows 0", R"({"sections": {"myOpen": {"maxRows": 0}}})",
       [](const C &c) { return c.sections.myOpen.maxRows; }, 1},
      {"reviewRequests maxRows 101", R"({"sections": {"reviewRequests": {"maxRows": 101}}})",
       [](const C &c) { return c.sections.reviewRequests.maxRows; }, 100},
      {"reviewRequests without maxRows", R"({"sections": {"reviewRequests": {"enabled": false}}})",
       [](const C &c) { return c.sections.reviewRequests.maxRows; }, 15},
      {"assigned maxRows 500", R"({"sections": {"assigned": {"maxRows": 500}}})",
       [](const C &c) { return c.sections.assigned.maxRows; }, 100},
      {"mentioned maxRows -2", R"({"sections": {"mentioned": {"maxRows": -2}}})",
       [](const C &c) { return c.sections.mentioned.maxRows; }, 1},
      {"teamAttentionMaxRows 0", R"({"inboxPresentation": {"teamAttentionMaxRows": 0}})",
       [](const C &c) { return c.inboxPresentation.teamAttentionMaxRows; }, 1},
      {"botPRMaxRows 1000", R"({"inboxPresentation": {"botPRMaxRows": 1000}})",
       [](const C &c) { return c.inboxPresentation.botPRMaxRows; }, 100},
      {"myTeam maxRows 250", R"({"myTeam": {"maxRows": 250}})", [](const C &c) { return c.myTeam.maxRows; }, 100},
      {"myTeam maxRows -1", R"({"myTeam": {"maxRows": -1}})", [](const C &c) { return c.myTeam.maxRows; }, 1},
      {"following maxRows 500", R"({"following": {"maxRows": 500}})", [](const C &c) { return c.following.maxRows; },
       500},
      {"following maxRows 0", R"({"following": {"maxRows": 0}})", [](const C &c) { return c.following.maxRows; }, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    // Getters that go through "filters->" need the parser to have filled that optional, which a
    // filters object in the file brings about. The parsed value is a temporary that lives until
    // the getter has returned its number.
    EXPECT_EQ(c.field(parse(c.text)), c.expected);
  }
}

// Giving one section must leave its siblings alone, and giving one key in it must not create
// scope, filter or sort overrides.
TEST(ConfigParse, FixedSectionGivenAlone) {
  const C config = parse(R"({"sections": {"myOpen": {"maxRows": 0}}})");
  // Starting from a copy of the built-in configuration and changing one field makes the comparison
  // cover the untouched fields too. The 1 is the clamped 0.
  C expected = C::defaults();
  expected.sections.myOpen.maxRows = 1;
  EXPECT_EQ(config, expected);
}

// A partial scope or filters object is laid over a base, and the base depends on where the object
// stands. The global values in the file differ from the built-in ones, so a wrong base shows up in
// the result.
TEST(ConfigParse, MergeBasesOfScopesAndFilters) {
  const C config = parse(R"({
    "scope": {"mode": "allowlist", "allowlist": ["z/z"]},
    "filters": {"hideBots": false},
    "sections": {"myOpen": {"filters": {"hideDrafts": false}, "scope": {"includePersonal": false}}},
    "inboxPresentation": {"options": {"bots": {"filters": {"hideDrafts": false}, "scope": {"exclude": ["a/b"]}}}},
    "notifications": {"scope": {"mode": "orgs", "orgs": ["acme"]}, "filters": {"hideLabels": ["wip"]}}
  })");

  // A fixed section builds on the file's own global values.
  C::Filters sectionFilters = config.filters;
  // The copy carries hideBots false from the file's global filters, so only the key given in the
  // section needs changing.
  sectionFilters.hideDrafts = false;
  EXPECT_FALSE(config.filters.hideBots);
  EXPECT_EQ(config.sections.myOpen.filters, sectionFilters);
  // The allowlist mode and "z/z" come from the global scope, and only includePersonal comes from
  // the section.
  EXPECT_EQ(config.sections.myOpen.scope, (C::Scope{C::Scope::Mode::allowlist, {}, {"z/z"}, false, {}}));

  // Options entries and notifications build on the built-in values.
  const C::InboxSectionOptions &bots = config.inboxPresentation.options.at("bots");
  // This has to be an ASSERT, because the next lines dereference the optional.
  ASSERT_TRUE(bots.filters);
  // The file turns hideBots off globally, so true here proves that the global filters were not the
  // base.
  EXPECT_TRUE(bots.filters->hideBots);
  EXPECT_FALSE(bots.filters->hideDrafts);
  // The mode is all and not the file's allowlist, and only the exclude list comes from the entry.
  EXPECT_EQ(bots.scope, (C::Scope{C::Scope::Mode::all, {}, {}, true, {"a/b"}}));
  EXPECT_EQ(config.notifications.scope, (C::Scope{C::Scope::Mode::orgs, {"acme"}, {}, true, {}}));
  C::Filters notificationFilters = C::Filters::notificationDefaults();
  notificationFilters.hideLabels = {"wip"};
  EXPECT_EQ(config.notifications.filters, notificationFilters);

  // Lists are taken whole, never combined.
  const C replaced = parse(R"({"scope": {"orgs": ["a"]}, "sections": {"assigned": {"scope": {"orgs": ["b"]}}}})");
  // With "a" in the global scope and "b" in the section, the result is "b" alone. Appending would
  // have made it impossible for a section to narrow the global list.
  EXPECT_EQ(replaced.sections.assigned.scope->orgs, std::vector<QString>{"b"});
}

// Covers keys given in part, repeated rule scopes and a rule for an event name that does not
// exist.
TEST(ConfigParse, Notifications) {
  EXPECT_EQ(parse(R"({"notifications": {}})").notifications, C::defaults().notifications);

  const C config = parse(R"({"notifications": {"enabled": false, "timeSensitive": false,
      "rules": {"merged": {"enabled": true, "scopes": ["own", "tracked", "own"]}, "notAnEvent": {"enabled": false,
      "scopes": []}}}})");
  EXPECT_FALSE(config.notifications.enabled);
  // playSound is not in the file and must not be pulled along by the two switches that are.
  EXPECT_TRUE(config.notifications.playSound);
  EXPECT_FALSE(config.notifications.timeSensitive);
  EXPECT_FALSE(config.notifications.scope);
  // The second "own" collapses because the scopes form a set. A rule under an unknown event name
  // is kept as it stands, so the map keys are not limited to known events.
  const std::map<QString, C::NotificationRule> rules{
      {"merged", {true, {C::NotificationScope::own, C::NotificationScope::tracked}}},
      {"notAnEvent", {false, {}}},
  };
  EXPECT_EQ(config.notifications.rules, rules);
  // Built-in rules are not written into the map. An event without a stored rule gets its built-in
  // one at lookup.
  EXPECT_EQ(config.notifications.rule(C::NotificationEvent::reviewRequested),
            (C::NotificationRule{true, {C::NotificationScope::tracked}}));
}

// The parsed order always holds the six sections once: known names first as given, then the
// remaining ones in declared order.
TEST(ConfigParse, SectionOrder) {
  struct Case {
    const char *label;
    const char *text;
    std::vector<Section> expected;
  };
  const std::vector<Section> declared = C::defaults().inboxPresentation.sectionOrder;
  // In the first row "nothing" and the second "bots" are dropped, which leaves bots, and the other
  // five follow in declared order. In the third, "myTeam" is the case name and not the raw value
  // "my-team", so only following is recognised and My Team is filled in after it. An unknown
  // string is thus tolerated, while a number in the same list discards the file.
  const Case cases[] = {
      {"unknown and repeated",
       R"({"inboxPresentation": {"sectionOrder": ["bots", "nothing", "bots"]}})",
       {Section::bots, Section::myTeam, Section::myPRs, Section::myAttention, Section::teamAttention,
        Section::following}},
      {"empty", R"({"inboxPresentation": {"sectionOrder": []}})", declared},
      {"case name dropped",
       R"({"inboxPresentation": {"sectionOrder": ["myTeam", "following"]}})",
       {Section::following, Section::myTeam, Section::myPRs, Section::myAttention, Section::teamAttention,
        Section::bots}},
      {"presentation without order", R"({"inboxPresentation": {"botPRMaxRows": 3}})", declared},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(parse(c.text).inboxPresentation.sectionOrder, c.expected);
  }
}

// Entries are stored under the key as written, even for a section that does not exist.
TEST(ConfigParse, InboxSectionOptions) {
  const C config = parse(R"({"inboxPresentation": {"options": {
      "following": {"sort": "newest"},
      "no-such-section": {},
      "bots": {"enabled": false, "maxRows": 7}
  }}})");
  // An entry without "enabled" counts as enabled. The maxRows of 7 leaves no mark on the stored
  // options, although a wrongly typed maxRows in the same place discards the file.
  const std::map<QString, C::InboxSectionOptions> expected{
      {"following", {true, std::nullopt, std::nullopt, C::Sort::newest}},
      {"no-such-section", {true, std::nullopt, std::nullopt, std::nullopt}},
      {"bots", {false, std::nullopt, std::nullopt, std::nullopt}},
  };
  EXPECT_EQ(config.inboxPresentation.options, expected);
  // Following is off when it has no entry, so an entry that merely sets its sort also switches it
  // on.
  EXPECT_TRUE(config.inboxPresentation.optionsFor(Section::following).enabled);
}

// An empty following object equals the built-in one, and partial objects keep built-in values for
// what they leave out.
TEST(ConfigParse, FollowingAndMyTeam) {
  EXPECT_EQ(parse(R"({"following": {}})").following, C::defaults().following);
  const C config = parse(R"({"following": {"codeOwners": true, "teams": ["org/t"], "maxRows": 200},
                             "myTeam": {"focus": "reviewRequests", "members": [" a ", ""]}})");
  // The 200 stays because following has no upper bound of 100. The leading true is a built-in
  // value, and the fourth value is codeOwners from the file.
  EXPECT_EQ(config.following, (C::Following{true, false, false, true, false, false, false, {"org/t"}, 200, false}));
  // Members are neither trimmed nor filtered while parsing, so blank entries reach the
  // configuration and isConfigured has to cope with them.
  EXPECT_EQ(config.myTeam, (C::MyTeam{C::MyTeam::Focus::reviewRequests, {" a ", ""}, 15, false}));
}

// Only repositoryPriority is cleaned on the way in. Other lists keep blanks, letter case,
// duplicates and empty strings.
TEST(ConfigParse, ListsAsTheyStandExceptRepositoryPriority) {
  const C config = parse(R"({
    "teams": [" Org/Team ", "org/team", ""],
    "repositoryPriority": [" Owner/Repo ", "owner/REPO", "noslash", "a/b/c"],
    "hiddenPullRequests": [{"id": "o/r#1", "title": "T", "repo": "o/r", "number": 1,
                            "url": "https://github.com/o/r/pull/1", "authorLogin": "me", "extra": 1}]
  })");
  EXPECT_EQ(config.teams, (std::vector<QString>{" Org/Team ", "org/team", ""}));
  // The first entry is trimmed, the second is the same repository in other letter case, and the
  // last two do not have exactly two parts. The first spelling is the one that survives.
  EXPECT_EQ(config.repositoryPriority, std::vector<QString>{"Owner/Repo"});
  // The size must be certain before element 0 is read, so a mismatch ends the test here.
  ASSERT_EQ(config.hiddenPullRequests.size(), 1u);
  EXPECT_EQ(config.hiddenPullRequests[0],
            (C::HiddenPullRequest{"o/r#1", "T", "o/r", 1, "https://github.com/o/r/pull/1", "me"}));
}
