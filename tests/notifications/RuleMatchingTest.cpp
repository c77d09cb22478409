/*
 * Checks two decisions of the coordinator: whether an event on a pull request notifies the viewer,
 * and whether a repository lies inside a notification scope. The tests run tables of labelled
 * cases, and most cases start from one plain snapshot and one accepting set of settings and change
 * a single thing, so a wrong result points at one filter. Logins, team names and repositories are
 * deliberately written in mixed letter case, because the comparisons must ignore it. No
 * coordinator object is built; both decisions are static calls that depend only on their
 * arguments.
 */
#include "notifications/ActivityNotificationCoordinator.h"

#include <gtest/gtest.h>

#include <functional>

#include "NotificationTestData.h"

using namespace zorvane;
using namespace zorvane::test;
using Coordinator = ActivityNotificationCoordinator;

namespace {

// Kept in lower case while the cases write "JANE" or "Jane", so a match there also proves that
// letter case is ignored.
const QString viewer = QStringLiteral("jane");
const QSet<QString> teams{QStringLiteral("org/core")};
const QSet<QString> members{QStringLiteral("dave")};

// Fixes the viewer, the teams, the team members and the clock, so that a case can differ only in
// its event, its snapshot and its settings.
bool matches(const PRActivityEvent &e, const PRActivitySnapshot &s, const Config::Notifications &settings) {
  return Coordinator::matches(e, s, viewer, settings, teams, members, fixtureNow());
}

// The neutral starting point: the viewer is not its author, has not reviewed it, is not asked for
// a review and does not follow it. The negative cases of the scope test rely on that, so giving
// this snapshot any such trait would break them.
PRActivitySnapshot plain() {
  return snapshot(makePullRequest("acme/web"));
}

} // namespace

TEST(RuleMatchingTest, RuleFiltersActorsAndWhatTheEventSaysAboutTheUser) {
  // Each rule here has the tracked scope, which lets the plain snapshot through. A case that
  // expects false therefore fails because of its actor, filter or content and not because of the
  // rule's scope.
  const Config::Notifications tracked = settingsWith({{Event::comment, rule({NotificationScope::tracked})},
                                                      {Event::checksFailed, rule({NotificationScope::tracked})},
                                                      {Event::requiredApprovalsMet, rule({NotificationScope::tracked})},
                                                      {Event::mention, rule({NotificationScope::tracked})},
                                                      {Event::teamMention, rule({NotificationScope::tracked})}});
  // Works on a copy of the tracked settings, so a change made for one case can't leak into the
  // next. The change receives a reference to that copy, and the result is returned by value into
  // the table.
  const auto with = [&](std::function<void(Config::Notifications &)> change) {
    Config::Notifications settings = tracked;
    change(settings);
    return settings;
  };
  // The event's default actor is somebody other than the viewer. This matters because a comment by
  // the viewer, or one without an actor, is rejected unless own activity is included.
  const PRActivityEvent comment = event(Event::comment, "C", minutes(-1));
  PRActivitySnapshot draft = plain();
  draft.pullRequest.isDraft = true;

  // Holds everything by value, since the table is filled from temporaries such as the result of
  // plain(), which would be gone before the loop runs.
  struct Case {
    const char *label;
    PRActivityEvent event;
    PRActivitySnapshot snapshot;
    Config::Notifications settings;
    bool expected;
  };
  // An actor is required for a comment but not for failed checks or reached approvals, which may
  // name nobody. Approvals reached by the viewer are still dropped as own activity. The cases with
  // settingsWith({}) rely on built-in rules: a review request then notifies without a stored rule,
  // while a comment does not.
  const std::vector<Case> cases = {
      {"a tracked comment on any pull request", comment, plain(), tracked, true},
      {"notifications disabled", comment, plain(), with([](auto &s) { s.enabled = false; }), false},
      {"rule disabled", comment, plain(), with([](auto &s) { s.rules["comment"].enabled = false; }), false},
      {"rule without scopes", comment, plain(), with([](auto &s) { s.rules["comment"].scopes.clear(); }), false},
      {"no stored comment rule", comment, plain(), settingsWith({}), false},
      {"built-in review-request rule", reviewRequest("RR", minutes(-1), "jane"), plain(), settingsWith({}), true},
      {"outside the notification scope", comment, plain(),
       with([](auto &s) { s.scope->exclude = {QStringLiteral("ACME")}; }), false},
      {"filtered out as a draft", comment, draft, tracked, false},
      {"configured bot login, whatever hideBots says", event(Event::comment, "C", minutes(-1), " Deploy-Helper[bot] "),
       plain(), with([](auto &s) {
         // With bot hiding switched off, only the list of extra logins is left to reject this
         // event.
         s.filters.hideBots = false;
         // The actor is " Deploy-Helper[bot] ", so the surrounding blanks, the letter case and the
         // "[bot]" ending must all be disregarded to match this entry.
         s.filters.extraBotLogins = {QStringLiteral("deploy-helper")};
       }),
       false},
      {"built-in bot hidden", event(Event::comment, "C", minutes(-1), "dependabot[bot]"), plain(), tracked, false},
      {"built-in bot shown when bots are not hidden", event(Event::comment, "C", minutes(-1), "dependabot[bot]"),
       plain(), with([](auto &s) { s.filters.hideBots = false; }), true},
      {"own comment in another letter case", event(Event::comment, "C", minutes(-1), "JANE"), plain(), tracked, false},
      {"comment without actor", event(Event::comment, "C", minutes(-1), std::nullopt), plain(), tracked, false},
      {"own comment with own activity included", event(Event::comment, "C", minutes(-1), "JANE"), plain(),
       with([](auto &s) { s.includeOwnActivity = true; }), true},
      {"comment without actor with own activity included", event(Event::comment, "C", minutes(-1), std::nullopt),
       plain(), with([](auto &s) { s.includeOwnActivity = true; }), true},
      {"checks name nobody and still notify", event(Event::checksFailed, "K", minutes(-1), std::nullopt), plain(),
       tracked, true},
      {"approvals reached without actor", event(Event::requiredApprovalsMet, "A", minutes(-1), std::nullopt), plain(),
       tracked, true},
      {"approvals reached by the viewer", event(Event::requiredApprovalsMet, "A", minutes(-1), "Jane"), plain(),
       tracked, false},
      {"review request for someone else", reviewRequest("RR", minutes(-1), "bob"), plain(), settingsWith({}), false},
      {"review request in capitals", reviewRequest("RR", minutes(-1), "JANE"), plain(), settingsWith({}), true},
      {"team review request, team in another case", teamReviewRequest("TR", minutes(-1), "Org/Core"), plain(),
       settingsWith({}), true},
      {"team review request for another team", teamReviewRequest("TR", minutes(-1), "org/web"), plain(),
       settingsWith({}), false},
      {"mention without body", event(Event::mention, "C", minutes(-1)), plain(), tracked, false},
      {"team mention", event(Event::teamMention, "C", minutes(-1), "bob", "ping @org/core please"), plain(), tracked,
       true},
      {"team mention of a longer team name", event(Event::teamMention, "C", minutes(-1), "bob", "@org/core-web"),
       plain(), tracked, false},
  };
  for (const Case &c : cases) {
    // Names the case in a failure message. EXPECT_EQ doesn't stop the test, so the remaining cases
    // still run.
    SCOPED_TRACE(c.label);
    EXPECT_EQ(matches(c.event, c.snapshot, c.settings), c.expected);
  }
}

// The at sign may not follow a letter, a digit or a hyphen, as in "mail@jane", "1@jane" and
// "x-@jane". The name may not run on with a letter, underscore, slash or hyphen, but a comma, full
// stop, bracket, blank or the end of the text may follow it.
TEST(RuleMatchingTest, MentionsNeedTheNameRightAfterAFreeStandingAtSign) {
  const Config::Notifications settings = settingsWith({{Event::mention, rule({NotificationScope::tracked})}});
  // In "me@jane @jane" the first occurrence is refused and the second counts, so the search has to
  // go on after a refused match.
  const std::vector<std::pair<QString, bool>> bodies = {
      {"@jane, look", true},   {"thanks @JANE.", true}, {"(@jane)", true},     {"@jane", true},
      {"cc @jane and", true},  {"@jane_doe", false},    {"@jane/repo", false}, {"@jane-x", false},
      {"@janet", false},       {"mail@jane", false},    {"1@jane", false},     {"x-@jane", false},
      {"me@jane @jane", true}, {"no mention", false},
  };
  for (const auto &[body, expected] : bodies) {
    SCOPED_TRACE(body.toStdString());
    EXPECT_EQ(matches(event(Event::mention, "C", minutes(-1), "bob", body), plain(), settings), expected);
  }
}

TEST(RuleMatchingTest, RuleScopesAdmitByTheirOwnTest) {
  // Builds settings whose comment rule has a single scope, so no other scope can admit the event
  // in its place.
  const auto only = [](NotificationScope scope) { return settingsWith({{Event::comment, rule({scope})}}); };
  const PRActivityEvent comment = event(Event::comment, "C", minutes(-1));
  PRActivitySnapshot own = plain();
  own.pullRequest.authorLogin = QStringLiteral("Jane");
  PRActivitySnapshot reviewed = plain();
  reviewed.hasReviewed = true;
  PRActivitySnapshot requested = plain();
  requested.pullRequest.reviewRequestUsers = {QStringLiteral("JANE")};
  PRActivitySnapshot teamRequested = plain();
  teamRequested.pullRequest.reviewRequestTeams = {QStringLiteral("Org/Core")};
  PRActivitySnapshot byMember = plain();
  byMember.pullRequest.authorLogin = QStringLiteral("Dave");
  PRActivitySnapshot followed = plain();
  followed.pullRequest.followingReasons = QStringList{QStringLiteral("Code owners")};
  // A list of reasons that is present but empty must not make the pull request count as followed.
  PRActivitySnapshot noReasons = plain();
  noReasons.pullRequest.followingReasons = QStringList{};

  struct Case {
    const char *label;
    NotificationScope scope;
    PRActivityEvent event;
    PRActivitySnapshot snapshot;
    bool expected;
  };
  // Nearly every scope is tried with a snapshot that satisfies it and with the plain one that
  // doesn't. Awaiting review has two ways in, the viewer's login or one of the viewer's teams, and
  // each is tried alone.
  const std::vector<Case> cases = {
      {"own", NotificationScope::own, comment, own, true},
      {"not own", NotificationScope::own, comment, plain(), false},
      {"reviewed", NotificationScope::reviewed, comment, reviewed, true},
      {"not reviewed", NotificationScope::reviewed, comment, plain(), false},
      {"awaiting: viewer requested", NotificationScope::awaitingReview, comment, requested, true},
      {"awaiting: team requested", NotificationScope::awaitingReview, comment, teamRequested, true},
      {"awaiting: nobody requested", NotificationScope::awaitingReview, comment, plain(), false},
      {"my team author", NotificationScope::myTeam, comment, byMember, true},
      {"other author", NotificationScope::myTeam, comment, plain(), false},
      {"followed", NotificationScope::following, comment, followed, true},
      {"no following reasons", NotificationScope::following, comment, plain(), false},
      {"empty following reasons", NotificationScope::following, comment, noReasons, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(matches(c.event, c.snapshot, only(c.scope)), c.expected);
  }
  // A team review request is awaiting review by itself, even once the team is no longer asked.
  const Config::Notifications teamRule =
      settingsWith({{Event::teamReviewRequested, rule({NotificationScope::awaitingReview})}});
  EXPECT_TRUE(matches(teamReviewRequest("TR", minutes(-1), "org/core"), plain(), teamRule));
  // Any one scope that holds is enough.
  EXPECT_TRUE(matches(comment, reviewed,
                      settingsWith({{Event::comment, rule({NotificationScope::own, NotificationScope::reviewed})}})));
}

// An entry without a slash stands for a whole owner and one with a slash for a single repository:
// excluding "acme/api" leaves "acme/web" in scope, while excluding "Acme" drops it. Exclusions
// apply even in the mode that takes everything.
TEST(RuleMatchingTest, ScopeTest) {
  using Mode = Config::Scope::Mode;
  // Puts the list into the field that belongs to the mode. For Mode::all it would land in the
  // allowlist, but the cases with that mode pass an empty list.
  const auto scope = [](Mode mode, std::vector<QString> list = {}, std::vector<QString> exclude = {},
                        bool includePersonal = true) {
    Config::Scope s;
    s.mode = mode;
    (mode == Mode::orgs ? s.orgs : s.allowlist) = std::move(list);
    s.exclude = std::move(exclude);
    s.includePersonal = includePersonal;
    return s;
  };
  struct Case {
    const char *label;
    QString repo;
    Config::Scope scope;
    bool expected;
  };
  // A repository is personal when its owner is the viewer. Including personal repositories is not
  // enough in the orgs mode, where the viewer's login must be listed as well. A name without a
  // slash, such as "Solo", is matched as if it were the owner.
  const std::vector<Case> cases = {
      {"all", "acme/web", scope(Mode::all), true},
      {"orgs, entry with blanks and capitals", "acme/web", scope(Mode::orgs, {" ACME "}), true},
      {"orgs, other owner", "other/web", scope(Mode::orgs, {"acme"}), false},
      {"exclude an owner", "acme/web", scope(Mode::all, {}, {"Acme"}), false},
      {"exclude the repository", "acme/web", scope(Mode::all, {}, {" acme/WEB "}), false},
      {"exclude another repository of the owner", "acme/web", scope(Mode::all, {}, {"acme/api"}), true},
      {"personal excluded", "Jane/dotfiles", scope(Mode::all, {}, {}, false), false},
      {"personal included", "jane/dotfiles", scope(Mode::all), true},
      {"orgs: personal needs the viewer among orgs", "jane/dotfiles", scope(Mode::orgs, {"acme"}), false},
      {"orgs: viewer among orgs", "jane/dotfiles", scope(Mode::orgs, {"jane"}), true},
      {"allowlist owner", "acme/web", scope(Mode::allowlist, {"acme"}), true},
      {"allowlist repository", "acme/web", scope(Mode::allowlist, {"acme/web"}), true},
      {"allowlist other repository", "acme/api", scope(Mode::allowlist, {"acme/web"}), false},
      {"repository without slash", "Solo", scope(Mode::orgs, {"solo"}), true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    // The helper supplies a complete pull request, and only its repository is replaced, as that is
    // what the scope is judged by here.
    PullRequest pr = makePullRequest();
    pr.repo = c.repo;
    EXPECT_EQ(Coordinator::inScope(pr, c.scope, QStringLiteral("Jane")), c.expected);
  }
}
