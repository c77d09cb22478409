/*
 * Checks how the displayed inbox is derived from the settings, the last classified inbox, the raw
 * per-query sources and the login. There are two paths. With no stored section options and
 * customized off, the lists of the last inbox are filtered; otherwise they are rebuilt from the
 * sources with the scope test applied, except for bot pull requests, which still come from the
 * last inbox. Tests fill a Scenario, call derive() and compare pull request numbers, so both
 * membership and order are checked. The last test covers how long a derived result stays correct.
 */
#include "app/InboxDisplay.h"

#include "inbox/PullRequestDeduplicator.h"

#include <gtest/gtest.h>

#include "AppStateFixture.h"

using namespace zorvane;
using namespace zorvane::test;
using Source = QueryPlan::Section;
using Section = Config::InboxSection;

namespace {

struct Scenario {
  Config config;
  GitHubInbox inbox;
  InboxSources sources;
  bool customized = false;
  std::optional<QString> login;

  // Works from the fields as they are at the call, so a test can change the scenario and derive
  // again. The time is a parameter because staleness filters depend on it.
  GitHubInbox derive(const QDateTime &now = fixtureNow()) const {
    return InboxDisplay::derive({config, inbox, sources, customized, login}, now);
  }
  // Stores just the identity, computed by the deduplicator, so hiding must match by that identity
  // and not by the rest of the pull request.
  void hide(const PullRequest &p) {
    Config::HiddenPullRequest entry;
    entry.id = PullRequestDeduplicator::identity(p);
    config.hiddenPullRequests.push_back(entry);
  }
  // The entry's presence matters as much as its content: even default options move derive() to the
  // path that builds from the sources. A second call for the same section replaces the first.
  void options(Section section, Config::InboxSectionOptions value) {
    config.inboxPresentation.options.insert_or_assign(rawValue(section), std::move(value));
  }
};

Config::Scope scopeOf(Config::Scope::Mode mode, std::vector<QString> entries, bool includePersonal = true,
                      std::vector<QString> exclude = {}) {
  Config::Scope scope;
  // Entries go to orgs in that mode and to the allowlist in the others; callers using Mode::all
  // pass none.
  scope.mode = mode;
  (mode == Config::Scope::Mode::orgs ? scope.orgs : scope.allowlist) = std::move(entries);
  scope.includePersonal = includePersonal;
  scope.exclude = std::move(exclude);
  return scope;
}

PullRequest draft(const QString &repo, int number) {
  PullRequest p = pr(repo, number);
  p.isDraft = true;
  return p;
}

} // namespace

TEST(InboxDisplay, WithoutSectionOptionsItIsTheInboxMinusHiddenFilteredPerList) {
  Scenario s;
  s.config.scope.includePersonal = false; // no scope is applied on this path
  s.login = QStringLiteral("octo");
  // Number 4 is in the user's own account and personal repositories are switched off, so its
  // presence in the result shows that scope is ignored here. Number 1 is hidden and 2 is a draft,
  // which leaves 3 and 4.
  s.inbox.needsYourReview = {pr("acme/web", 3), pr("acme/web", 1), draft("acme/web", 2), pr("octo/tools", 4)};
  s.inbox.botPRs = {pr("acme/web", 5)};
  s.inbox.following = {pr("acme/web", 6)};
  s.inbox.myTeam = {pr("acme/web", 7)};
  s.hide(pr("acme/web", 1));
  s.hide(pr("acme/web", 5));
  s.hide(pr("acme/web", 7));

  const GitHubInbox shown = s.derive();
  EXPECT_EQ(numbers(shown.needsYourReview), (std::vector<int>{3, 4})) << "order kept, draft filtered, hidden gone";
  EXPECT_TRUE(shown.botPRs.empty());
  EXPECT_TRUE(shown.myTeam.empty());
  EXPECT_TRUE(shown.following.empty()) << "the Following section is off by default";
}

TEST(InboxDisplay, AnyStoredOptionBuildsEveryListFromTheSources) {
  Scenario s;
  s.inbox.needsYourReview = {pr("acme/web", 1)}; // stale classification: not used
  s.sources[Source::reviewRequests] = {pr("acme/web", 2)};
  s.sources[Source::myOpen] = {pr("acme/web", 3)};
  s.sources[Source::following] = {pr("acme/web", 4)};
  // Default options have two effects: the lists now come from the sources, and Following, off
  // without an entry, is turned on.
  s.options(Section::following, {});
  GitHubInbox shown = s.derive();
  EXPECT_EQ(numbers(shown.needsYourReview), std::vector<int>{2});
  EXPECT_EQ(numbers(shown.waitingForReviewOrChecks), std::vector<int>{3});
  EXPECT_EQ(numbers(shown.following), std::vector<int>{4});

  // With the options gone, the customized flag alone has to keep derive() on the sources. Falling
  // back to the inbox would show number 1 instead of 2.
  s.config.inboxPresentation.options.clear();
  s.customized = true; // a failed refresh kept unfiltered sources
  EXPECT_EQ(numbers(s.derive().needsYourReview), std::vector<int>{2});
}

TEST(InboxDisplay, ADisabledSectionShowsNothing) {
  Scenario s;
  s.sources[Source::reviewRequests] = {pr("acme/web", 1)};
  s.sources[Source::assigned] = {pr("acme/web", 2)};
  s.sources[Source::myOpen] = {pr("acme/web", 3)};
  // The leading false disables the section. My attention covers both review requests and assigned,
  // so both lists empty, while the user's own pull requests belong to another section and stay.
  s.options(Section::myAttention, Config::InboxSectionOptions{false});
  const GitHubInbox shown = s.derive();
  EXPECT_TRUE(shown.needsYourReview.empty());
  EXPECT_TRUE(shown.assigned.empty());
  EXPECT_EQ(numbers(shown.waitingForReviewOrChecks), std::vector<int>{3});
}

TEST(InboxDisplay, HiddenPullRequestsLeaveEveryCustomizedList) {
  // Pairs a source with the list it feeds; the member pointer lets one loop check each of the six.
  struct Case {
    Source source;
    std::vector<SharedPullRequest> GitHubInbox::*list;
  };
  const std::vector<Case> cases = {
      {Source::reviewRequests, &GitHubInbox::needsYourReview},
      {Source::teamReviewRequests, &GitHubInbox::needsTeamsReview},
      {Source::myOpen, &GitHubInbox::waitingForReviewOrChecks},
      {Source::assigned, &GitHubInbox::assigned},
      {Source::teamAuthored, &GitHubInbox::myTeam},
      {Source::following, &GitHubInbox::following},
  };
  const PullRequest hidden = pr("Acme/Web", 1);
  PullRequest asHidden = hidden;
  asHidden.repo = QStringLiteral("acme/web"); // the identity ignores letter case
  for (const Case &c : cases) {
    SCOPED_TRACE(rawValue(c.source).toStdString());
    Scenario s;
    s.sources[c.source] = {hidden, pr("acme/web", 2)};
    // Bot pull requests are read from the last inbox even on the customized path, so the hidden
    // one has to be planted here as well as in the source.
    s.inbox.botPRs = {hidden, pr("acme/web", 3)};
    // Needed in each round: it selects the customized path and also enables Following for the row
    // that tests it.
    s.options(Section::following, {});
    s.config.myTeam.members = {QStringLiteral("alice")};
    s.hide(asHidden);
    const GitHubInbox shown = s.derive();
    EXPECT_EQ(numbers(shown.*c.list), std::vector<int>{2});
    EXPECT_EQ(numbers(shown.botPRs), std::vector<int>{3});
  }
}

TEST(InboxDisplay, TheScopeTestOfCustomizedSections) {
  // Two expectations per row, because the user's own pull requests are exempt from the
  // personal-repository switch but not from the other scope rules. With login "octo" and personal
  // off, "Octo/tools" stays in My PRs and leaves the team list. With no login it cannot be
  // recognized as personal, so it stays in both.
  struct Case {
    const char *label;
    Config::Scope scope;
    std::optional<QString> login;
    QString repo;
    bool shownInMyPRs;
    bool shownElsewhere;
  };
  using Mode = Config::Scope::Mode;
  const std::vector<Case> cases = {
      {"excluded owner, trimmed and lower-cased",
       scopeOf(Mode::all, {}, true, {QStringLiteral("  ACME ")}),
       {},
       "acme/widget",
       false,
       false},
      {"allowlisted owner", scopeOf(Mode::allowlist, {QStringLiteral("acme")}), {}, "acme/widget", true, true},
      {"allowlisted repository",
       scopeOf(Mode::allowlist, {QStringLiteral("Acme/Widget")}),
       {},
       "acme/widget",
       true,
       true},
      {"not allowlisted", scopeOf(Mode::allowlist, {QStringLiteral("acme/other")}), {}, "acme/widget", false, false},
      {"personal, login known", scopeOf(Mode::all, {}, false), QStringLiteral("octo"), "Octo/tools", true, false},
      {"personal, login unknown", scopeOf(Mode::all, {}, false), std::nullopt, "Octo/tools", true, true},
      {"personal in orgs mode", scopeOf(Mode::orgs, {QStringLiteral("acme")}, true), QStringLiteral("octo"),
       "octo/tools", true, true},
      {"listed organization", scopeOf(Mode::orgs, {QStringLiteral(" Acme")}, false), QStringLiteral("octo"), "acme/web",
       true, true},
      {"unlisted organization", scopeOf(Mode::orgs, {QStringLiteral("acme")}, true), QStringLiteral("octo"),
       "other/web", false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    Scenario s;
    s.login = c.login;
    s.config.scope = c.scope;
    s.options(Section::bots, {}); // any stored option turns the scope test on
    // The same repository goes into one list of the user's own and one of others' pull requests,
    // so a row compares both rules on equal input.
    s.sources[Source::myOpen] = {pr(c.repo, 1)};
    s.sources[Source::teamReviewRequests] = {pr(c.repo, 2)};
    const GitHubInbox shown = s.derive();
    EXPECT_EQ(shown.waitingForReviewOrChecks.size(), c.shownInMyPRs ? 1u : 0u);
    EXPECT_EQ(shown.needsTeamsReview.size(), c.shownElsewhere ? 1u : 0u);
  }
}

TEST(InboxDisplay, BotPullRequestsComeFromTheLastInboxWithTheBotSettingsCleared) {
  Scenario s;
  s.config.filters.extraBotLogins = {QStringLiteral("deploy-helper")};
  PullRequest byHelper = pr("acme/web", 1);
  byHelper.authorLogin = QStringLiteral("deploy-helper");
  // The author is configured as an extra bot login, yet number 1 must stay in the bot list: the
  // bot filter would otherwise empty the very list meant for bots. Number 2 goes because it is a
  // draft.
  s.inbox.botPRs = {byHelper, draft("acme/web", 2)};
  EXPECT_EQ(numbers(s.derive().botPRs), std::vector<int>{1});

  s.config.inboxPresentation.showBotPRDrafts = true;
  s.options(Section::following, {});
  // In a normal list the extra bot login does apply, so the same pull request is left out of the
  // review list while it still shows among the bots.
  s.sources[Source::reviewRequests] = {byHelper};
  const GitHubInbox shown = s.derive();
  EXPECT_EQ(numbers(shown.botPRs), (std::vector<int>{1, 2}));
  EXPECT_TRUE(shown.needsYourReview.empty());
}

TEST(InboxDisplay, MyTeamFocus) {
  PullRequest open = pr("acme/web", 1);
  PullRequest draftPR = draft("acme/web", 2);
  PullRequest approved = pr("acme/web", 3);
  approved.reviewDecision = QStringLiteral("APPROVED");
  PullRequest required = pr("acme/web", 4);
  required.reviewDecision = QStringLiteral("review_required");
  struct Case {
    Config::MyTeam::Focus focus;
    std::vector<int> expected;
  };
  const std::vector<Case> cases = {
      {Config::MyTeam::Focus::allOpen, {1, 3, 4}},
      {Config::MyTeam::Focus::awaitingReview, {1, 4}},
      {Config::MyTeam::Focus::reviewRequests, {3}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(rawValue(c.focus).toStdString());
    Scenario s;
    s.config.myTeam.focus = c.focus;
    s.config.myTeam.members = {QStringLiteral("alice")};
    Config::Filters filters;
    // My Team takes its filters from the review-requests section. Awaiting review still shows 1
    // and 4, which an approved-only filter would remove. The review-requests focus shows 3, the
    // one that is also in the team review source.
    filters.reviewState = Config::ReviewState::approved; // the awaiting-review focus overrides it
    s.config.sections.reviewRequests.filters = filters;
    s.options(Section::myTeam, {});
    s.sources[Source::teamAuthored] = {open, draftPR, approved, required};
    s.sources[Source::teamReviewRequests] = {approved};
    const std::vector<int> shown = numbers(s.derive().myTeam);
    // With no override from the focus, the approved-only filter applies in full and leaves number
    // 3.
    if (c.focus == Config::MyTeam::Focus::allOpen)
      EXPECT_EQ(shown, std::vector<int>{3}) << "the review-state filter applies";
    else
      EXPECT_EQ(shown, c.expected);
  }
}

TEST(InboxDisplay, ASectionSortReordersOnlyThatSection) {
  Scenario s;
  PullRequest older = pr("acme/web", 1);
  older.createdAt = older.createdAt.addDays(-3);
  const PullRequest newer = pr("acme/web", 2);
  s.sources[Source::myOpen] = {older, newer};
  PullRequest olderAssigned = older;
  // The assigned copies keep the same dates under new numbers, so a sort leaking into that section
  // would show up as 4, 3.
  olderAssigned.number = 3;
  PullRequest newerAssigned = newer;
  newerAssigned.number = 4;
  s.sources[Source::assigned] = {olderAssigned, newerAssigned};
  // Sets just the sort and leaves the two middle options empty. Newest first puts 2 ahead of 1,
  // which was created three days earlier.
  s.options(Section::myPRs, Config::InboxSectionOptions{true, std::nullopt, std::nullopt, Config::Sort::newest});
  const GitHubInbox shown = s.derive();
  EXPECT_EQ(numbers(shown.waitingForReviewOrChecks), (std::vector<int>{2, 1}));
  EXPECT_EQ(numbers(shown.assigned), (std::vector<int>{3, 4}));
}

TEST(InboxDisplay, TheResultHoldsWithinItsValidityWindow) {
  Scenario s;
  s.config.sections.myOpen.filters = Config::Filters{};
  s.config.sections.myOpen.filters->staleDays = 2;
  PullRequest p = pr("acme/web", 1); // updated an hour before fixtureNow()
  s.inbox.waitingForReviewOrChecks = {p};
  // Takes the same inputs as derive() and tells for which times its result still holds.
  const InboxDisplay::Validity window =
      InboxDisplay::validity({s.config, s.inbox, s.sources, false, s.login}, fixtureNow());
  // The pull request was updated an hour before fixtureNow(), so with two stale days it drops out
  // just after 47 hours. The bound is inclusive: it is still shown at that millisecond and gone at
  // the next, and untilMs names the last good one.
  const QDateTime turn = p.updatedAt.addDays(2);
  EXPECT_EQ(window.untilMs, turn.toMSecsSinceEpoch());
  EXPECT_EQ(s.derive(turn).waitingForReviewOrChecks.size(), 1u);
  EXPECT_TRUE(s.derive(turn.addMSecs(1)).waitingForReviewOrChecks.empty());
  EXPECT_TRUE(window.contains(fixtureNow()));
  EXPECT_FALSE(window.contains(turn.addMSecs(1)));
}
