/*
 * Checks the configuration type on its own, without any JSON: its built-in values, its equality,
 * the strings that stand for its enum cases, and the lookups and normalizations that work on them.
 * Raw strings link the parts, because rules and section options are stored in maps keyed by them
 * and a lookup turns an enum case into its key. A stored entry wins as a whole, and a built-in one
 * applies only where the key is absent. Expected values are mostly written out by hand, so a
 * changed default, string or declaration order fails here.
 */
#include "config/Config.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

#include <functional>

using namespace zorvane;

namespace {

using C = Config;
using Event = C::NotificationEvent;
using Section = C::InboxSection;
using NScope = C::NotificationScope;

// The condition is a plain bool that is computed when the list is built, before the first check
// runs. A failure therefore shows the label but not the values that were compared.
struct Labelled {
  const char *label;
  bool holds;
};

// Without the trace, a failure would only say that c.holds was false. The loop goes on after a
// failure, so one run reports each row that does not hold.
void expectAll(std::initializer_list<Labelled> cases) {
  for (const Labelled &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_TRUE(c.holds);
  }
}

} // namespace

// The values are spelled out here, since comparing with anything derived from defaults() would let
// a changed default pass unnoticed.
TEST(Config, BuiltInConfiguration) {
  // A const reference works whether defaults() returns a reference or a temporary, whose life it
  // would extend to the end of the test.
  const C &d = C::defaults();
  // These braces fill fields by position. A field inserted in the middle of a struct shifts the
  // later values, which may still compile when the types convert.
  const C::Section noOverrides10{true, 10, std::nullopt, std::nullopt, std::nullopt};
  const C::Section noOverrides15{true, 15, std::nullopt, std::nullopt, std::nullopt};
  const C::Scope scope{C::Scope::Mode::all, {}, {}, true, {}};
  // The same value serves for the global filters and for notificationDefaults(), so the two are
  // required to agree.
  const C::Filters filters{true, {}, true, true, 0, {}, {}, {}, {}, C::ReviewState::any};
  const std::vector<Section> declared{Section::myTeam,        Section::myPRs, Section::myAttention,
                                      Section::teamAttention, Section::bots,  Section::following};
  // Optional overrides must be absent and not merely equal to the global value. The last row
  // requires a default-constructed object to equal defaults(), so member initialisers and
  // defaults() cannot drift apart.
  expectAll({
      {"sections.myOpen", d.sections.myOpen == noOverrides10},
      {"sections.reviewRequests", d.sections.reviewRequests == noOverrides15},
      {"sections.assigned", d.sections.assigned == noOverrides10},
      {"sections.mentioned", d.sections.mentioned == noOverrides10},
      {"showMoreRow", d.showMoreRow},
      {"groupByRepo", d.groupByRepo},
      {"scope", d.scope == scope},
      {"filters", d.filters == filters},
      {"notificationDefaults", C::Filters::notificationDefaults() == filters},
      {"notifications", d.notifications == C::Notifications{true, true, filters, {}, false, true, std::nullopt}},
      {"inboxPresentation", d.inboxPresentation == C::InboxPresentation{false, false, 15, 10, declared, {}}},
      {"myTeam", d.myTeam == C::MyTeam{C::MyTeam::Focus::allOpen, {}, 15, false}},
      {"following", d.following == C::Following{true, false, false, false, false, false, false, {}, 15, false}},
      {"sort", d.sort == C::Sort::smart},
      {"menuBarStyle", d.menuBarStyle == C::MenuBarStyle::iconCount},
      {"launchAtLogin", !d.launchAtLogin},
      {"refreshMinutes", d.refreshMinutes == 5},
      {"teams", d.teams.empty()},
      {"authenticationMode", d.authenticationMode == C::AuthenticationMode::githubCLI},
      {"hiddenPullRequests", d.hiddenPullRequests.empty()},
      {"repositoryPriority", d.repositoryPriority.empty()},
      {"default-constructed", C{} == d},
  });
}

// Equality must notice a difference deep inside nested values and in list order, but not the order
// in which a set was filled.
TEST(Config, EqualityIsFieldByField) {
  struct Case {
    const char *label;
    // Gets both objects, since some rows need a different value on each side while others alter
    // just one.
    std::function<void(C &, C &)> change;
    bool equal;
  };
  // Lists count as different when merely reordered, because their order carries meaning. Swapping
  // the first two sections is valid as the built-in order has six. In the sort row, an absent
  // override differs from one that holds smart, even though smart is also the built-in global
  // sort.
  const Case cases[] = {
      {"copy", [](C &, C &) {}, true},
      {"teams order",
       [](C &a, C &b) {
         a.teams = {"o/a", "o/b"};
         b.teams = {"o/b", "o/a"};
       },
       false},
      {"repositoryPriority order",
       [](C &a, C &b) {
         a.repositoryPriority = {"o/a", "o/b"};
         b.repositoryPriority = {"o/b", "o/a"};
       },
       false},
      {"sectionOrder order",
       [](C &, C &b) { std::swap(b.inboxPresentation.sectionOrder[0], b.inboxPresentation.sectionOrder[1]); }, false},
      {"rule scopes added in another order",
       [](C &a, C &b) {
         // The two rules receive the same scopes in opposite order and must still compare equal.
         C::NotificationRule ra{true, {}};
         ra.scopes.insert(NScope::own);
         ra.scopes.insert(NScope::tracked);
         C::NotificationRule rb{true, {}};
         rb.scopes.insert(NScope::tracked);
         rb.scopes.insert(NScope::own);
         a.notifications.rules["merged"] = ra;
         b.notifications.rules["merged"] = rb;
       },
       true},
      {"mentioned maxRows", [](C &, C &b) { b.sections.mentioned.maxRows = 11; }, false},
      {"absent and present sort", [](C &, C &b) { b.sections.myOpen.sort = C::Sort::smart; }, false},
      {"hidden pull request title",
       [](C &a, C &b) {
         a.hiddenPullRequests = {{"o/r#1", "T", "o/r", 1, "https://github.com/o/r/pull/1", "me"}};
         b.hiddenPullRequests = {{"o/r#1", "T2", "o/r", 1, "https://github.com/o/r/pull/1", "me"}};
       },
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    // Both sides start afresh for each row, so a change made by one row cannot reach the next.
    C a = C::defaults();
    C b = C::defaults();
    c.change(a, b);
    // Comparing the result of == with the expected flag lets one table hold both equal and unequal
    // pairs.
    EXPECT_EQ(a == b, c.equal);
  }
}

namespace {

// Checks each row in both directions. Callers must name E, because it cannot be deduced from a
// braced list. Only listed rows are looked at, so a newly added enum case is not noticed here.
template <class E> void expectRawValues(const std::vector<std::pair<E, QString>> &table) {
  for (const auto &[value, raw] : table) {
    SCOPED_TRACE(raw.toStdString());
    EXPECT_EQ(rawValue(value), raw);
    // An empty result compares unequal to any value, so a failed lookup is reported as a failure
    // and nothing is dereferenced.
    EXPECT_EQ(fromRawValue<E>(raw), value);
  }
}

// E is deduced from the argument, which works because allCases hands over a span of const E. A
// vector would not convert during deduction.
template <class E> std::vector<QString> rawValuesOf(std::span<const E> cases) {
  std::vector<QString> out;
  for (E value : cases)
    out.push_back(rawValue(value));
  return out;
}

} // namespace

// These strings are what a configuration file contains, so changing one would make existing files
// fail to parse or lose entries.
TEST(Config, RawValuesBothWays) {
  expectRawValues<C::Scope::Mode>(
      {{C::Scope::Mode::all, "all"}, {C::Scope::Mode::orgs, "orgs"}, {C::Scope::Mode::allowlist, "allowlist"}});
  expectRawValues<C::ReviewState>({{C::ReviewState::any, "any"},
                                   {C::ReviewState::reviewRequired, "reviewRequired"},
                                   {C::ReviewState::changesRequested, "changesRequested"},
                                   {C::ReviewState::approved, "approved"},
                                   {C::ReviewState::notReviewed, "notReviewed"}});
  expectRawValues<C::Sort>({{C::Sort::smart, "smart"},
                            {C::Sort::newest, "newest"},
                            {C::Sort::oldest, "oldest"},
                            {C::Sort::updated, "updated"},
                            {C::Sort::repo, "repo"}});
  expectRawValues<C::MenuBarStyle>({{C::MenuBarStyle::iconCount, "iconCount"},
                                    {C::MenuBarStyle::iconOnly, "iconOnly"},
                                    {C::MenuBarStyle::countOnly, "countOnly"}});
  expectRawValues<C::AuthenticationMode>(
      {{C::AuthenticationMode::githubApp, "githubApp"}, {C::AuthenticationMode::githubCLI, "githubCLI"}});
  expectRawValues<C::MyTeam::Focus>({{C::MyTeam::Focus::allOpen, "allOpen"},
                                     {C::MyTeam::Focus::awaitingReview, "awaitingReview"},
                                     {C::MyTeam::Focus::reviewRequests, "reviewRequests"}});
  expectRawValues<NScope>({{NScope::own, "own"},
                           {NScope::reviewed, "reviewed"},
                           {NScope::awaitingReview, "awaitingReview"},
                           {NScope::myTeam, "myTeam"},
                           {NScope::following, "following"},
                           {NScope::tracked, "tracked"}});
  // Sections are the ones whose strings differ from their case names: "my-team" here, but "myTeam"
  // for the notification scope above.
  expectRawValues<Section>({{Section::myTeam, "my-team"},
                            {Section::myPRs, "my-prs"},
                            {Section::myAttention, "my-attention"},
                            {Section::teamAttention, "team-attention"},
                            {Section::bots, "bots"},
                            {Section::following, "following"}});
}

// Lookup is exact: no trimming, no folding of letter case, and neither case names nor titles are
// accepted in place of the raw string.
TEST(Config, RawValuesThatNameNoCase) {
  // The last row is the positive counterpart to "teamPrOpened", showing that the letter case of
  // one character decides.
  expectAll({
      {"section case name", !fromRawValue<Section>("myTeam")},
      {"section title", !fromRawValue<Section>("My Team")},
      {"section in other case", !fromRawValue<Section>("My-Team")},
      {"event in other case", !fromRawValue<Event>("teamPrOpened")},
      {"event upper case", !fromRawValue<Event>("TEAMPROPENED")},
      {"sort with blank", !fromRawValue<C::Sort>(" smart")},
      {"empty mode", !fromRawValue<C::Scope::Mode>("")},
      {"event found", fromRawValue<Event>("teamPROpened") == Event::teamPROpened},
  });
}

// Whole lists are compared, so adding, removing or moving a case in one of these enums fails until
// the list here is updated. For sections the order has an effect of its own, since normalization
// appends missing ones in it.
TEST(Config, AllCasesInDeclaredOrder) {
  EXPECT_EQ(rawValuesOf(allCases<Section>()),
            (std::vector<QString>{"my-team", "my-prs", "my-attention", "team-attention", "bots", "following"}));
  EXPECT_EQ(rawValuesOf(allCases<NScope>()),
            (std::vector<QString>{"own", "reviewed", "awaitingReview", "myTeam", "following", "tracked"}));
  EXPECT_EQ(rawValuesOf(allCases<C::ReviewState>()),
            (std::vector<QString>{"any", "reviewRequired", "changesRequested", "approved", "notReviewed"}));
  EXPECT_EQ(rawValuesOf(allCases<C::AuthenticationMode>()), (std::vector<QString>{"githubApp", "githubCLI"}));
  EXPECT_EQ(rawValuesOf(allCases<C::MyTeam::Focus>()),
            (std::vector<QString>{"allOpen", "awaitingReview", "reviewRequests"}));
}

TEST(Config, EventsInOrderWithRawValuesAndTitles) {
  // Rows are matched to events by position, so they must stay in declaration order.
  const std::vector<std::pair<QString, QString>> expected{
      {"reviewRequested", "Direct review requested"},
      {"teamReviewRequested", "Team review requested"},
      {"approved", "Someone approves a PR"},
      {"requiredApprovalsMet", "Required approvals received"},
      {"changesRequested", "Changes requested"},
      {"reviewCommented", "Review submitted with comments"},
      {"comment", "New PR comment"},
      {"inlineComment", "Inline comment or reply"},
      {"mention", "I'm mentioned"},
      {"teamMention", "My team is mentioned"},
      {"commits", "New commits pushed"},
      {"reviewRequestedAgain", "Review requested again"},
      {"readyForReview", "PR ready for review"},
      {"checksPassed", "Required checks pass"},
      {"checksFailed", "Required checks fail"},
      {"merged", "PR merged"},
      {"closed", "PR closed without merging"},
      {"reopened", "PR reopened"},
      {"teamPROpened", "New PR from My Team"},
  };
  const auto events = allCases<Event>();
  // The loop below indexes events by the length of the table, so a difference in length must end
  // the test first.
  ASSERT_EQ(events.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].first.toStdString());
    EXPECT_EQ(rawValue(events[i]), expected[i].first);
    EXPECT_EQ(fromRawValue<Event>(expected[i].first), events[i]);
    EXPECT_EQ(title(events[i]), expected[i].second);
  }
}

// A rule stored under the event's raw string is returned as it is. Otherwise the event's built-in
// rule applies, which has the tracked scope and is on or off depending on the event.
TEST(Config, RuleForAnEvent) {
  // Shared by the rows, which is harmless because each pass replaces the whole rule map.
  C::Notifications notifications;
  const C::NotificationRule builtInOn{true, {NScope::tracked}};
  const C::NotificationRule builtInOff{false, {NScope::tracked}};
  // Its empty scopes set it apart from the disabled built-in rule, so a test can tell which of the
  // two was returned.
  const C::NotificationRule storedOff{false, {}};
  struct Case {
    const char *label;
    std::map<QString, C::NotificationRule> rules;
    Event event;
    C::NotificationRule expected;
  };
  // "ReviewRequested" misses because map keys are compared exactly, so the built-in rule still
  // applies. A rule stored for merged has no influence on closed.
  const Case cases[] = {
      {"reviewRequested built in", {}, Event::reviewRequested, builtInOn},
      {"teamReviewRequested built in", {}, Event::teamReviewRequested, builtInOn},
      {"merged built in", {}, Event::merged, builtInOff},
      {"stored disabled rule wins", {{"reviewRequested", storedOff}}, Event::reviewRequested, storedOff},
      {"key in other letter case is not found", {{"ReviewRequested", storedOff}}, Event::reviewRequested, builtInOn},
      {"stored rule of another event", {{"merged", storedOff}}, Event::closed, builtInOff},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    notifications.rules = c.rules;
    EXPECT_EQ(notifications.rule(c.event), c.expected);
  }
}

// My Team counts as configured as soon as one member is more than whitespace. This matters because
// the parser keeps blank members.
TEST(Config, MyTeamIsConfigured) {
  struct Case {
    const char *label;
    std::vector<QString> members;
    bool configured;
  };
  // U+2028 is the Unicode line separator, so trimming must cover more than ASCII blanks. In the
  // last row the empty first entry must not end the search before the slug is reached.
  const Case cases[] = {
      {"no members", {}, false},
      {"one empty entry", {""}, false},
      {"blanks and line breaks", {"  ", "\t\n", QString(QChar(0x2028))}, false},
      {"login with blanks", {"  octocat \n"}, true},
      {"empty then team slug", {"", "org/team"}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    C::MyTeam team;
    team.members = c.members;
    EXPECT_EQ(team.isConfigured(), c.configured);
  }
}

// Without an entry, following is off while bots is on. Once an entry exists, it replaces that
// default entirely.
TEST(Config, OptionsForASection) {
  C::InboxPresentation presentation;
  const C::InboxSectionOptions off{false, std::nullopt, std::nullopt, std::nullopt};
  const C::InboxSectionOptions on{true, std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(presentation.optionsFor(Section::following), off);
  EXPECT_EQ(presentation.optionsFor(Section::bots), on);
  // Differs from the default for following in both its switch and its sort, so a result that mixed
  // the two sources would not match.
  const C::InboxSectionOptions stored{true, std::nullopt, std::nullopt, C::Sort::newest};
  presentation.options["following"] = stored;
  EXPECT_EQ(presentation.optionsFor(Section::following), stored);
}

// The result must hold each section exactly once: given ones first, without repeats, then the
// absent ones in declared order.
TEST(Config, NormalizedOrder) {
  struct Case {
    const char *label;
    std::vector<Section> given;
    std::vector<Section> expected;
  };
  const std::vector<Section> declared{Section::myTeam,        Section::myPRs, Section::myAttention,
                                      Section::teamAttention, Section::bots,  Section::following};
  // For bots, myPRs, bots the second bots is dropped, and myTeam, myAttention, teamAttention and
  // following are appended. A complete list comes back unchanged, even reversed. The braces around
  // rbegin and rend select the iterator constructor, since iterators are not sections.
  const Case cases[] = {
      {"empty", {}, declared},
      {"repeats",
       {Section::bots, Section::myPRs, Section::bots},
       {Section::bots, Section::myPRs, Section::myTeam, Section::myAttention, Section::teamAttention,
        Section::following}},
      {"complete reversed", {declared.rbegin(), declared.rend()}, {declared.rbegin(), declared.rend()}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(normalizedOrder(c.given), c.expected);
  }
}

// Takes the normalized order and leaves out disabled sections. My Team also needs the caller's
// flag.
TEST(Config, OrderedSections) {
  struct Case {
    const char *label;
    std::map<QString, C::InboxSectionOptions> options;
    std::vector<Section> order;
    // The flag and the "my-team" entry must both allow the section: an enabled entry does not show
    // it when the flag is false, and a disabled one hides it when the flag is true.
    bool showsMyTeam;
    std::vector<Section> expected;
  };
  const C::InboxSectionOptions on{true, std::nullopt, std::nullopt, std::nullopt};
  const C::InboxSectionOptions off{false, std::nullopt, std::nullopt, std::nullopt};
  const std::vector<Section> declared = C::defaults().inboxPresentation.sectionOrder;
  // My Team is missing because the flag or its entry keeps it out, and following because it is off
  // without an entry.
  const std::vector<Section> fourDefault{Section::myPRs, Section::myAttention, Section::teamAttention, Section::bots};
  // In the last row the order becomes bots, myAttention, myTeam, myPRs, teamAttention, following.
  // Its entry then removes bots and its default removes following, which leaves four with
  // myAttention first.
  const Case cases[] = {
      {"built in without My Team", {}, declared, false, fourDefault},
      {"built in with My Team",
       {},
       declared,
       true,
       {Section::myTeam, Section::myPRs, Section::myAttention, Section::teamAttention, Section::bots}},
      {"following enabled by its entry",
       {{"following", on}},
       declared,
       false,
       {Section::myPRs, Section::myAttention, Section::teamAttention, Section::bots, Section::following}},
      {"my-team entry disabled", {{"my-team", off}}, declared, true, fourDefault},
      {"my-team entry enabled but not shown", {{"my-team", on}}, declared, false, fourDefault},
      {"incomplete order is normalized",
       {{"bots", off}},
       {Section::bots, Section::myAttention},
       true,
       {Section::myAttention, Section::myTeam, Section::myPRs, Section::teamAttention}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    C::InboxPresentation presentation;
    presentation.options = c.options;
    presentation.sectionOrder = c.order;
    EXPECT_EQ(presentation.orderedSections(c.showsMyTeam), c.expected);
  }
}

// Entries need exactly two non-empty parts between slashes. Duplicates are found by a key in lower
// case without a trailing ".git", but the first trimmed spelling is what is returned.
TEST(Config, NormalizedRepositories) {
  struct Case {
    const char *label;
    std::vector<QString> given;
    std::vector<QString> expected;
  };
  // "owner/repo.git" has the key "owner/repo" and so repeats the first entry, while "a//b" has two
  // parts but a key unlike "a/b", so "A/B" stays. Only one suffix is cut: "a/b.git.git" gives
  // "a/b.git" and "A/B.GIT" gives "a/b", which differ, whereas "a/B.git.GIT" gives "a/b.git" again
  // and is dropped.
  const Case cases[] = {
      {"mixed list",
       {" Owner/Repo ", "owner/repo", "owner/repo.git", "owner", "a/b/c", "/other/thing/", ""},
       {"Owner/Repo", "/other/thing/"}},
      {"empty pieces do not count but stay in the key", {"a//b", "A/B"}, {"a//b", "A/B"}},
      {".git removed once", {"a/b.git.git", "A/B.GIT", "a/B.git.GIT"}, {"a/b.git.git", "A/B.GIT"}},
      {"line breaks trimmed", {"\n o/r \t"}, {"o/r"}},
      {"empty", {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(C::normalizedRepositories(c.given), c.expected);
  }
}
