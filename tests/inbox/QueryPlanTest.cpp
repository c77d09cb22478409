/*
 * Checks how a Config, a list of review team slugs and a list of member logins become GitHub pull
 * request searches. The normalizer tests pin down which logins and team slugs survive cleaning,
 * and the scope test pins down the term groups that end up as the suffix of a search. Build,
 * notificationQueries and followingQueries then combine selectors with those groups, and their
 * expected lists show the cleaning and the scopes at work. Results are compared as whole ordered
 * lists, so a changed order or an extra duplicate fails as surely as a changed text. The query
 * tables start each row from a fresh Config that the row's configure function edits.
 */
#include "inbox/QueryPlan.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include <string>
#include <vector>

using namespace zorvane;

namespace {

// Turns the texts into UTF-8 std::string, which gtest prints readably on a mismatch. Order and
// duplicates are kept, so the comparisons still see both.
std::vector<std::string> strings(const std::vector<QString> &list) {
  std::vector<std::string> out;
  for (const QString &s : list)
    out.push_back(s.toStdString());
  return out;
}

} // namespace

// A login is trimmed and lower-cased before duplicates are looked for, so " Alice " and "alice"
// give one entry at the place of the first. What remains must be 1 to 39 ASCII letters, digits or
// dashes; anything else is dropped without affecting its neighbours.
TEST(QueryPlanNormalizers, Logins) {
  const struct {
    const char *label;
    std::vector<QString> input;
    std::vector<QString> expected;
  } cases[] = {
      {"trimmed, lower-cased, first kept, underscore rejected",
       {QStringLiteral(" Alice "), QStringLiteral("alice"), QStringLiteral("a_b"), QStringLiteral("bob-1")},
       {QStringLiteral("alice"), QStringLiteral("bob-1")}},
      {"39 characters kept, 40 dropped", {QString(39, u'a'), QString(40, u'b')}, {QString(39, u'a')}},
      {"newlines and tabs trimmed", {QStringLiteral("\n\tCarol\r\n")}, {QStringLiteral("carol")}},
      {"blank and empty dropped", {QString(), QStringLiteral("   ")}, {}},
      {"inner blank, dot, slash dropped",
       {QStringLiteral("a b"), QStringLiteral("a.b"), QStringLiteral("acme/web")},
       {}},
      {"non-ASCII letters and digits dropped",
       {QStringLiteral("jos\u00e9"), QStringLiteral("e\u0301"), QStringLiteral("\u0661\u0662")},
       {}},
      {"order of first occurrence",
       {QStringLiteral("b"), QStringLiteral("A"), QStringLiteral("B")},
       {QStringLiteral("b"), QStringLiteral("a")}},
  };
  for (const auto &c : cases) {
    // A failed EXPECT_EQ lets the loop go on, so the label is what tells which row went wrong.
    SCOPED_TRACE(c.label);
    EXPECT_EQ(strings(QueryPlan::normalizedLogins(c.input)), strings(c.expected));
  }
}

// A team slug needs exactly two non-empty pieces around one slash. Each piece is trimmed by
// itself, which is why "Acme / Web" becomes "acme/web", while a blank inside a piece, as in
// "acme/we b", drops the entry.
TEST(QueryPlanNormalizers, Teams) {
  const QString org100 = QString(96, u'o') + QStringLiteral("/abc"); // 100 characters in all
  // One character past org100, so the two together sit on both sides of the length limit.
  const QString org101 = QString(97, u'o') + QStringLiteral("/abc");
  // Two rows fix how the length is counted. "acme", 93 blanks and "/web" make 4 + 93 + 4 = 101
  // characters and are dropped, though trimming would leave only 8. With 50 CR LF pairs instead,
  // the string holds 108 UTF-16 units but counts as 4 + 50 + 4 = 58, passes, and is then trimmed
  // to "acme/web".
  const struct {
    const char *label;
    std::vector<QString> input;
    std::vector<QString> expected;
  } cases[] = {
      {"blanks around the slash vanish; empty piece, three pieces dropped",
       {QStringLiteral("Acme / Web"), QStringLiteral("acme/"), QStringLiteral("acme/web/x"),
        QStringLiteral("acme/web")},
       {QStringLiteral("acme/web")}},
      {"empty pieces count when splitting",
       {QStringLiteral("/acme/web"), QStringLiteral("acme//web"), QStringLiteral("/web")},
       {}},
      {"dots, dashes and underscores kept",
       {QStringLiteral(" My-Org.io/Team_1 ")},
       {QStringLiteral("my-org.io/team_1")}},
      {"100 characters kept, 101 dropped", {org100, org101}, {org100}},
      {"the length is taken before the pieces are trimmed",
       {QStringLiteral("acme") + QString(93, u' ') + QStringLiteral("/web")},
       {}},
      {"a CR LF pair counts as one character",
       {QStringLiteral("acme") + QStringLiteral("\r\n").repeated(50) + QStringLiteral("/web")},
       {QStringLiteral("acme/web")}},
      {"no slash, blank, invalid characters dropped",
       {QStringLiteral("acme"), QStringLiteral("  "), QStringLiteral("acme/we b"), QStringLiteral("acme/w\u00e9b"),
        QStringLiteral("acme:x/web")},
       {}},
      {"order of first occurrence",
       {QStringLiteral("b/x"), QStringLiteral("A/X"), QStringLiteral("B/X")},
       {QStringLiteral("b/x"), QStringLiteral("a/x")}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(strings(QueryPlan::normalizedTeams(c.input)), strings(c.expected));
  }
}

namespace {

using Mode = Config::Scope::Mode;
using Event = Config::NotificationEvent;
using NScope = Config::NotificationScope;
using Inbox = Config::InboxSection;

// Joins section and search into one text, such as "myOpen: is:pr is:open author:@me", so a query
// filed under the wrong section fails even when its search is right.
std::vector<std::string> described(const std::vector<QueryPlan::Query> &queries) {
  std::vector<std::string> out;
  for (const auto &q : queries)
    out.push_back((rawValue(q.section) + QStringLiteral(": ") + q.search).toStdString());
  return out;
}

// Keeps the nesting, because it carries meaning: {{}} is one group without terms, which yields one
// unrestricted query, while {} is no group at all and yields no query.
std::vector<std::vector<std::string>> described(const QueryPlan::TermGroups &groups) {
  std::vector<std::vector<std::string>> out;
  for (const auto &group : groups)
    out.push_back(strings(group));
  return out;
}

// Builds an orgs scope and leaves the allowlist at its default. With no organizations and
// includePersonal false it has no term group, which the tests below use to switch a source off
// through its scope.
Config::Scope orgsScope(std::vector<QString> orgs, bool includePersonal, std::vector<QString> exclude = {}) {
  return {
      .mode = Mode::orgs, .orgs = std::move(orgs), .includePersonal = includePersonal, .exclude = std::move(exclude)};
}

// Has exactly one term group, "org:acme", so wherever this scope applies a selector gives one
// query, and the suffix shows where the scope was used.
Config::Scope acmeOnly() {
  return orgsScope({QStringLiteral("acme")}, false);
}

// Replaces the whole entry stored under the section's raw value, so fields not named here fall
// back to their defaults. A nullopt scope means the option has none of its own, which is different
// from a default Scope that covers everything.
void setOptions(Config &config, Inbox section, bool enabled, std::optional<Config::Scope> scope) {
  config.inboxPresentation.options[rawValue(section)] = {.enabled = enabled, .scope = std::move(scope)};
}

// A stored rule for every event: the listed ones enabled with their scopes, all others disabled.
void storeRules(Config &config, const std::vector<std::pair<Event, std::set<NScope>>> &enabled) {
  // An event without a stored rule falls back to its built-in one, so each event gets a disabled
  // rule first. The tracked scope in it must have no effect as long as the rule is disabled.
  for (Event event : allCases<Event>())
    config.notifications.rules[rawValue(event)] = {false, {NScope::tracked}};
  // Has to come after the loop above, since it overwrites the disabled entries of the listed
  // events.
  for (const auto &[event, scopes] : enabled)
    config.notifications.rules[rawValue(event)] = {true, scopes};
}

} // namespace

// The raw values are also the prefixes in the expected lists further down, so renaming one breaks
// those tables too.
TEST(QueryPlan, SectionRawValues) {
  const std::vector<std::pair<QueryPlan::Section, const char *>> cases{
      {QueryPlan::Section::myOpen, "myOpen"},
      {QueryPlan::Section::reviewRequests, "reviewRequests"},
      {QueryPlan::Section::teamReviewRequests, "teamReviewRequests"},
      {QueryPlan::Section::assigned, "assigned"},
      {QueryPlan::Section::mentioned, "mentioned"},
      {QueryPlan::Section::teamAuthored, "teamAuthored"},
      {QueryPlan::Section::following, "following"},
  };
  // Checks both directions, so a section whose text could be written but not read back would fail.
  for (const auto &[section, raw] : cases) {
    SCOPED_TRACE(raw);
    EXPECT_EQ(rawValue(section), QLatin1String(raw));
    EXPECT_EQ(fromRawValue<QueryPlan::Section>(QLatin1String(raw)), section);
  }
  // Matching is exact: another case, an empty text or a trailing blank gives nullopt instead of
  // the nearest section.
  for (const char *unknown : {"MyOpen", "my-prs", "", "following "}) {
    SCOPED_TRACE(unknown);
    EXPECT_EQ(fromRawValue<QueryPlan::Section>(QLatin1String(unknown)), std::nullopt);
  }
}

// Each group later becomes the suffix of its own query. Mode all gives one group, orgs gives one
// per valid organization plus "user:@me" last when personal repositories are included, and
// allowlist gives one per valid entry. Exclusions are added to existing groups and never create
// one. Unlike the login and team normalizers, scopes keep the case as written.
TEST(QueryPlan, ScopeTermGroups) {
  using Groups = std::vector<std::vector<std::string>>;
  // In the allowlist rows the slash decides how an entry is read: "octocat" has none and becomes
  // "user:octocat", whereas "acme/" counts as a repository with an empty piece and is dropped, not
  // turned into "user:acme". In the orgs row with exclusions, "bad org" and "nope" vanish, leaving
  // three groups that each end in "-repo:acme/legacy".
  const struct {
    const char *label;
    Config::Scope scope;
    Groups expected;
  } cases[] = {
      {"all: one empty group", {}, {{}}},
      {"all with an exclusion",
       {.mode = Mode::all, .exclude = {QStringLiteral("acme/legacy")}},
       {{"-repo:acme/legacy"}}},
      {"all ignores includePersonal", {.mode = Mode::all, .includePersonal = false}, {{}}},
      {"orgs: invalid dropped, case kept, personal last, exclusions on every group",
       orgsScope({QStringLiteral("acme"), QStringLiteral("bad org"), QStringLiteral("Other")}, true,
                 {QStringLiteral("acme/legacy"), QStringLiteral("nope")}),
       {{"org:acme", "-repo:acme/legacy"}, {"org:Other", "-repo:acme/legacy"}, {"user:@me", "-repo:acme/legacy"}}},
      {"orgs: nothing valid and no personal gives no group",
       orgsScope({QStringLiteral(" "), QStringLiteral("acm\u00e9")}, false, {QStringLiteral("acme/legacy")}),
       {}},
      {"orgs: only personal", orgsScope({}, true), {{"user:@me"}}},
      {"orgs: trimmed, dots and underscores kept",
       orgsScope({QStringLiteral("\tmy.org_1\n")}, false),
       {{"org:my.org_1"}}},
      {"orgs: 100 characters kept, 101 dropped",
       orgsScope({QString(100, u'a'), QString(101, u'b')}, false),
       {{"org:" + std::string(100, 'a')}}},
      {"orgs: characters that could change the search dropped",
       orgsScope({QStringLiteral("acme:x"), QStringLiteral("a\"b"), QStringLiteral("a/b"), QStringLiteral("a,b")},
                 false),
       {}},
      {"allowlist: repository or owner, a broken repository is not retried as an owner",
       {.mode = Mode::allowlist,
        .allowlist = {QStringLiteral("acme/web"), QStringLiteral("octocat"), QStringLiteral("acme/"),
                      QStringLiteral("a b")}},
       {{"repo:acme/web"}, {"user:octocat"}}},
      {"allowlist: blanks around the slash vanish, case kept, three pieces dropped",
       {.mode = Mode::allowlist,
        .allowlist = {QStringLiteral(" Acme / Web "), QStringLiteral("acme/web/x"), QStringLiteral("/web")}},
       {{"repo:Acme/Web"}}},
      {"allowlist ignores includePersonal; empty list gives no group",
       {.mode = Mode::allowlist, .includePersonal = true},
       {}},
      {"exclusions: trimmed pieces, order kept, malformed dropped",
       {.mode = Mode::all,
        .exclude = {QStringLiteral(" acme / legacy "), QStringLiteral("/acme/x"), QStringLiteral("acme//x"),
                    QStringLiteral("acme/le gacy"), QStringLiteral("Other/Old")}},
       {{"-repo:acme/legacy", "-repo:Other/Old"}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(described(QueryPlan::scopeTermGroups(c.scope)), c.expected);
  }
}

// Sections come out in a fixed order: myOpen, reviewRequests, teamReviewRequests, assigned,
// teamAuthored. Within one selector the base scope comes first and the scopes of enabled inbox
// options follow; a text already planned is skipped.
TEST(QueryPlan, Build) {
  const std::vector<QString> none;
  const struct {
    const char *label;
    std::function<void(Config &)> configure;
    // Discovered team slugs, appended to the ones in the configuration. Both go through the same
    // cleaning, so "Acme/Web" configured and "acme/web" discovered give one search, and "bad"
    // gives none.
    std::vector<QString> reviewTeams;
    // Logins for the team-authored searches. They are used only if the configured My Team members
    // hold something besides blanks; the first row passes "alice" with no configured member and
    // expects no teamAuthored query.
    std::vector<QString> members;
    std::vector<std::string> expected;
  } cases[] = {
      {"built-in configuration: assigned searches mentions",
       [](Config &) {},
       none,
       {QStringLiteral("alice")},
       {"myOpen: is:pr is:open author:@me", "reviewRequests: is:pr is:open review-requested:@me",
        "assigned: is:pr is:open mentions:@me"}},
      {"configured teams first, then discovered ones, each slug once",
       [](Config &c) { c.teams = {QStringLiteral("Acme/Web")}; },
       {QStringLiteral("acme/web"), QStringLiteral("acme/api"), QStringLiteral("bad")},
       none,
       {"myOpen: is:pr is:open author:@me", "reviewRequests: is:pr is:open review-requested:@me",
        "teamReviewRequests: is:pr is:open team-review-requested:acme/web",
        "teamReviewRequests: is:pr is:open team-review-requested:acme/api", "assigned: is:pr is:open mentions:@me"}},
      {"a scope with no group plans nothing",
       [](Config &c) { c.scope = orgsScope({}, false); },
       {QStringLiteral("acme/web")},
       none,
       {}},
      {"a source's own scope replaces the global one for that source only",
       [](Config &c) {
         // Leaves the global scope without a group, so a source that relies on it plans nothing
         // and only a source with its own scope can show up.
         c.scope = orgsScope({}, false);
         c.sections.assigned.scope = acmeOnly();
         // Covers everything, so a mentioned source that was read would add a query here. The only
         // mention search expected is the one of the assigned source.
         c.sections.mentioned.scope = Config::Scope{};
       },
       none,
       none,
       {"assigned: is:pr is:open mentions:@me org:acme"}},
      {"team review requests and team authors share the review-request scope",
       [](Config &c) {
         // Set on one source but expected on three sections: reviewRequests, teamReviewRequests
         // and teamAuthored. The other two keep the unrestricted global scope.
         c.sections.reviewRequests.scope = acmeOnly();
         c.myTeam.members = {QStringLiteral("alice")};
       },
       {QStringLiteral("acme/web")},
       {QStringLiteral("Alice")},
       {"myOpen: is:pr is:open author:@me", "reviewRequests: is:pr is:open review-requested:@me org:acme",
        "teamReviewRequests: is:pr is:open team-review-requested:acme/web org:acme",
        "assigned: is:pr is:open mentions:@me", "teamAuthored: is:pr is:open author:alice org:acme"}},
      {"switches, row limits and the mentioned source are not read",
       [](Config &c) {
         // Switching a source off does not remove its search: both disabled ones are still in the
         // expected list.
         c.sections.myOpen.enabled = false;
         c.sections.reviewRequests.enabled = false;
         c.sections.assigned.maxRows = 1;
         // No expected text contains "org:acme", which shows that this scope is ignored.
         c.sections.mentioned.scope = acmeOnly();
       },
       none,
       none,
       {"myOpen: is:pr is:open author:@me", "reviewRequests: is:pr is:open review-requested:@me",
        "assigned: is:pr is:open mentions:@me"}},
      {"an enabled my-team scope: team authors use it alone, review requests add it after the base",
       [](Config &c) {
         // For team authors this scope takes the place of the base, so there is no unrestricted
         // "author:alice". For review requests it comes on top, giving one query without
         // "org:acme" and one with it.
         setOptions(c, Inbox::myTeam, true, acmeOnly());
         // A team slug is enough to turn on the team-authored searches, while the authors come
         // from the logins passed in: "Alice" and "alice" merge, "a_b" is dropped, and alice and
         // bob remain.
         c.myTeam.members = {QStringLiteral("acme/devs")};
       },
       {QStringLiteral("acme/web")},
       {QStringLiteral("Alice"), QStringLiteral("bob"), QStringLiteral("alice"), QStringLiteral("a_b")},
       {"myOpen: is:pr is:open author:@me", "reviewRequests: is:pr is:open review-requested:@me",
        "reviewRequests: is:pr is:open review-requested:@me org:acme",
        "teamReviewRequests: is:pr is:open team-review-requested:acme/web",
        "teamReviewRequests: is:pr is:open team-review-requested:acme/web org:acme",
        "assigned: is:pr is:open mentions:@me", "teamAuthored: is:pr is:open author:alice org:acme",
        "teamAuthored: is:pr is:open author:bob org:acme"}},
      {"a disabled option, or one without a scope, adds nothing",
       [](Config &c) {
         // The scope is there but the option is off, so "org:acme" must not appear in any query.
         setOptions(c, Inbox::myTeam, false, acmeOnly());
         // On, but without a scope of its own, so there is nothing to add to the base.
         setOptions(c, Inbox::bots, true, std::nullopt);
         c.myTeam.members = {QStringLiteral("bob")};
       },
       none,
       {QStringLiteral("bob")},
       {"myOpen: is:pr is:open author:@me", "reviewRequests: is:pr is:open review-requested:@me",
        "assigned: is:pr is:open mentions:@me", "teamAuthored: is:pr is:open author:bob"}},
      {"option scopes in table order; an option equal to the base adds no second query",
       [](Config &c) {
         // Stored first yet expected last within each selector, so the order does not follow the
         // order of these calls. This scope reaches all four sections planned here.
         setOptions(c, Inbox::bots, true, orgsScope({QStringLiteral("bots-org")}, false));
         // Equal to the unrestricted global scope, so it produces the same "author:@me" text as
         // the base and is skipped as a repeat.
         setOptions(c, Inbox::myPRs, true, Config::Scope{});
         // Reaches the user's own review requests and the assigned source, but not the team review
         // requests.
         setOptions(c, Inbox::myAttention, true, orgsScope({QStringLiteral("att")}, false));
         // Reaches only the team review requests, where it comes before the bots scope.
         setOptions(c, Inbox::teamAttention, true, orgsScope({QStringLiteral("team")}, false));
         // Must leave no trace here: followingQueries is what reads this option.
         setOptions(c, Inbox::following, true, orgsScope({QStringLiteral("never")}, false));
       },
       {QStringLiteral("acme/web")},
       none,
       {"myOpen: is:pr is:open author:@me", "myOpen: is:pr is:open author:@me org:bots-org",
        "reviewRequests: is:pr is:open review-requested:@me",
        "reviewRequests: is:pr is:open review-requested:@me org:att",
        "reviewRequests: is:pr is:open review-requested:@me org:bots-org",
        "teamReviewRequests: is:pr is:open team-review-requested:acme/web",
        "teamReviewRequests: is:pr is:open team-review-requested:acme/web org:team",
        "teamReviewRequests: is:pr is:open team-review-requested:acme/web org:bots-org",
        "assigned: is:pr is:open mentions:@me", "assigned: is:pr is:open mentions:@me org:att",
        "assigned: is:pr is:open mentions:@me org:bots-org"}},
      {"overlapping scopes: a repeated text keeps its first place",
       [](Config &c) {
         c.scope = acmeOnly();
         // The base already planned "org:acme", so of the three groups org:x, org:acme and
         // user:@me only the first and last add a query. The repeated one stays at the front,
         // where the base put it.
         setOptions(c, Inbox::myPRs, true, orgsScope({QStringLiteral("x"), QStringLiteral("acme")}, true));
       },
       none,
       none,
       {"myOpen: is:pr is:open author:@me org:acme", "myOpen: is:pr is:open author:@me org:x",
        "myOpen: is:pr is:open author:@me user:@me", "reviewRequests: is:pr is:open review-requested:@me org:acme",
        "assigned: is:pr is:open mentions:@me org:acme"}},
      {"members made only of blanks: no team-authored query even with logins given",
       [](Config &c) {
         // Both entries are empty once trimmed, so the list counts as having no members and the
         // login "alice" goes unused.
         c.myTeam.members = {QStringLiteral("  "), QStringLiteral("\n")};
       },
       none,
       {QStringLiteral("alice")},
       {"myOpen: is:pr is:open author:@me", "reviewRequests: is:pr is:open review-requested:@me",
        "assigned: is:pr is:open mentions:@me"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    // Made anew for each row; settings left over from an earlier row would leak into the next
    // expectation.
    Config config;
    c.configure(config);
    EXPECT_EQ(described(QueryPlan::build(config, c.reviewTeams, c.members)), c.expected);
  }
}

// All of these queries carry the reviewRequests section, whatever selector they use. Enabled rules
// decide which selectors are searched, and each selector is then combined with the groups of the
// notification scope, or of the global scope if there is none.
TEST(QueryPlan, NotificationQueries) {
  // Cleaning leaves one team: the first two entries are the same slug in different case, and "x"
  // has no slash.
  const std::vector<QString> teams{QStringLiteral("Acme/Web"), QStringLiteral("acme/web"), QStringLiteral("x")};
  // Only "alice" remains, since an underscore is not allowed in a login.
  const std::vector<QString> members{QStringLiteral("Alice"), QStringLiteral("a_b")};
  const struct {
    const char *label;
    std::function<void(Config &)> configure;
    std::vector<QString> members;
    std::vector<std::string> expected;
  } cases[] = {
      {"built-in rules: review requests only",
       [](Config &) {},
       members,
       {"reviewRequests: is:pr is:open review-requested:@me",
        "reviewRequests: is:pr is:open team-review-requested:acme/web"}},
      {"one other stored rule leaves review-only mode; built-in rules still bring tracked",
       [](Config &c) {
         // The own scope accounts for "author:@me" alone. The other searches come from the
         // built-in rules of events that are not stored, which in an untouched configuration bring
         // only the review requests.
         c.notifications.rules[QStringLiteral("merged")] = {true, {NScope::own}};
       },
       members,
       {"reviewRequests: is:pr is:open author:@me", "reviewRequests: is:pr is:open review-requested:@me",
        "reviewRequests: is:pr is:open team-review-requested:acme/web", "reviewRequests: is:pr is:open reviewed-by:@me",
        "reviewRequests: is:pr is:open mentions:@me", "reviewRequests: is:pr is:open author:alice"}},
      {"only team review requests",
       [](Config &c) {
         // Here the event itself selects the search: the own scope does not add "author:@me" as it
         // does for merged or approved.
         storeRules(c, {{Event::teamReviewRequested, {NScope::own}}});
       },
       members,
       {"reviewRequests: is:pr is:open team-review-requested:acme/web"}},
      {"only review requested again",
       [](Config &c) {
         // Needs no scope to bring its search, unlike the merged rule with an empty set further
         // down, which brings none.
         storeRules(c, {{Event::reviewRequestedAgain, {}}});
       },
       members,
       {"reviewRequests: is:pr is:open review-requested:@me"}},
      {"a stored disabled rule wins over the built-in one",
       [](Config &c) {
         // Only the team search is left, from the built-in rule that was not overridden. Storing a
         // rule for a review event does not bring in the tracked searches either.
         c.notifications.rules[QStringLiteral("reviewRequested")] = {false, {}};
       },
       members,
       {"reviewRequests: is:pr is:open team-review-requested:acme/web"}},
      {"all disabled", [](Config &c) { storeRules(c, {}); }, members, {}},
      {"scopes pick the selectors, in table order",
       [](Config &c) {
         // The reviewed scope is listed first but its search is expected second, so the order is
         // that of the selectors and not of the rules.
         storeRules(c, {{Event::comment, {NScope::reviewed}}, {Event::approved, {NScope::own}}});
       },
       members,
       {"reviewRequests: is:pr is:open author:@me", "reviewRequests: is:pr is:open reviewed-by:@me"}},
      {"awaiting review scope brings the user's and the teams' review requests",
       [](Config &c) {
         // One scope, two selectors: the request to the user comes first, then one search per
         // valid team.
         storeRules(c, {{Event::closed, {NScope::awaitingReview}}});
       },
       members,
       {"reviewRequests: is:pr is:open review-requested:@me",
        "reviewRequests: is:pr is:open team-review-requested:acme/web"}},
      {"the following scope adds no search",
       [](Config &c) {
         // Enabled, yet it plans nothing, because the searches for followed pull requests come
         // from followingQueries.
         storeRules(c, {{Event::merged, {NScope::following}}});
       },
       members,
       {}},
      {"a rule with no scope adds no search",
       [](Config &c) {
         storeRules(c, {{Event::merged, {}}});
       },
       members,
       {}},
      {"My Team scope without member logins",
       [](Config &c) {
         // This scope searches by author, so without any login there is nothing to ask for.
         storeRules(c, {{Event::mention, {NScope::myTeam}}});
       },
       {},
       {}},
      {"My Team scope with member logins",
       [](Config &c) {
         // "Bob" and "BOB" merge into "bob", which keeps its place ahead of "alice".
         storeRules(c, {{Event::mention, {NScope::myTeam}}});
       },
       {QStringLiteral("Bob"), QStringLiteral("alice"), QStringLiteral("BOB")},
       {"reviewRequests: is:pr is:open author:bob", "reviewRequests: is:pr is:open author:alice"}},
      {"a notification scope doubles every selector",
       [](Config &c) { c.notifications.scope = orgsScope({QStringLiteral("acme")}, true); },
       members,
       {"reviewRequests: is:pr is:open review-requested:@me org:acme",
        "reviewRequests: is:pr is:open review-requested:@me user:@me",
        "reviewRequests: is:pr is:open team-review-requested:acme/web org:acme",
        "reviewRequests: is:pr is:open team-review-requested:acme/web user:@me"}},
      {"without a notification scope the global one applies; repeated texts once",
       [](Config &c) {
         // Both entries trim to "org:acme" and would give each selector the same text twice; only
         // the first is kept.
         c.scope = orgsScope({QStringLiteral("acme"), QStringLiteral(" acme ")}, false);
       },
       members,
       {"reviewRequests: is:pr is:open review-requested:@me org:acme",
        "reviewRequests: is:pr is:open team-review-requested:acme/web org:acme"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    Config config;
    c.configure(config);
    EXPECT_EQ(described(QueryPlan::notificationQueries(config, teams, c.members)), c.expected);
  }
}

// Nothing is planned unless the following option is enabled. Then each flag adds a selector, in
// the order reviewed, commented, assigned, once per group of the option's scope or, without one,
// of the global scope.
TEST(QueryPlan, FollowingQueries) {
  const struct {
    const char *label;
    std::function<void(Config &)> configure;
    std::vector<std::string> expected;
  } cases[] = {
      {"options absent: the section is off whatever the flags",
       [](Config &c) { c.following.reviewed = c.following.commented = c.following.assigned = true; },
       {}},
      {"options disabled",
       [](Config &c) {
         setOptions(c, Inbox::following, false, std::nullopt);
         c.following.reviewed = true;
       },
       {}},
      {"enabled, reviewed and assigned",
       [](Config &c) {
         setOptions(c, Inbox::following, true, std::nullopt);
         // Here assigned searches "assignee:@me", whereas the source of the same name in build
         // searches "mentions:@me".
         c.following.reviewed = c.following.assigned = true;
       },
       {"following: is:pr is:open reviewed-by:@me", "following: is:pr is:open assignee:@me"}},
      {"enabled with no flag", [](Config &c) { setOptions(c, Inbox::following, true, std::nullopt); }, {}},
      {"the options' scope, repeated texts kept",
       [](Config &c) {
         // Replaced by the option's own scope, so "org:global" must not appear.
         c.scope = orgsScope({QStringLiteral("global")}, false);
         // Two equal organizations give two equal queries: unlike build and notificationQueries,
         // this path does not drop repeats.
         setOptions(c, Inbox::following, true, orgsScope({QStringLiteral("acme"), QStringLiteral("acme")}, false));
         c.following.commented = true;
       },
       {"following: is:pr is:open commenter:@me org:acme", "following: is:pr is:open commenter:@me org:acme"}},
      {"the global scope without one of its own",
       [](Config &c) {
         // Two groups and two selectors give four queries, with both groups of one selector listed
         // before the next selector starts.
         c.scope = orgsScope({QStringLiteral("acme")}, true);
         setOptions(c, Inbox::following, true, std::nullopt);
         c.following.commented = c.following.assigned = true;
       },
       {"following: is:pr is:open commenter:@me org:acme", "following: is:pr is:open commenter:@me user:@me",
        "following: is:pr is:open assignee:@me org:acme", "following: is:pr is:open assignee:@me user:@me"}},
      {"a scope with no group",
       [](Config &c) {
         // The option is on and a flag is set, but a scope without groups leaves nothing to
         // combine the selector with.
         setOptions(c, Inbox::following, true, orgsScope({}, false));
         c.following.reviewed = true;
       },
       {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    Config config;
    c.configure(config);
    EXPECT_EQ(described(QueryPlan::followingQueries(config)), c.expected);
  }
}
