/*
 * Checks how pull requests from several sources are sorted into the lists of an inbox, which rule
 * wins when more than one applies, and how the inbox's combined sections and total follow from
 * those lists. Small builders make pull requests that differ only in what a case is about, and one
 * struct gathers the classifier's arguments. The resulting inbox is reduced to list names and
 * numbers, and the table tests compare that whole picture, so a pull request that turns up in an
 * extra list fails a case just as a missing one does.
 */
#include "inbox/GitHubInboxClassifier.h"

#include <gtest/gtest.h>

#include <map>

#include "support/PullRequestFixtures.h"

using namespace zorvane;
using test::makePullRequest;

namespace {

// A pull request named by its title; the number gives its identity.
PullRequest pr(int number, const char *title = nullptr) {
  // One repository for all of them, so two calls with the same number give the same identity, such
  // as "owner/repo#5", even when the titles differ.
  PullRequest p = makePullRequest(QStringLiteral("owner/repo"), number);
  if (title)
    p.title = QString::fromUtf8(title);
  return p;
}

// Takes its pull request by value and returns the changed copy, so calls can be nested and a
// constant passed in stays as it was.
PullRequest by(PullRequest p, const char *author) {
  p.authorLogin = QString::fromUtf8(author);
  return p;
}

// Sets the users named personally in the review request. The classifier needs them when a pull
// request comes from both the direct and the team source.
PullRequest requesting(PullRequest p, QStringList users) {
  p.reviewRequestUsers = std::move(users);
  return p;
}

// The classifier's arguments with defaults, so that a case names only the sources it needs;
// designated initialisers must follow the order of the members. An unset teamPriorityRequestIDs
// makes the classifier derive the set from the review requests, whereas an empty set means that no
// pull request has priority.
struct Sources {
  std::vector<SharedPullRequest> directReviews, teamReviews, authored, assigned, mentioned, teamAuthored, following;
  std::optional<QString> viewerLogin = QStringLiteral("me");
  std::vector<QString> botLogins;
  std::optional<QSet<QString>> teamPriorityRequestIDs;
};

GitHubInbox make(const Sources &s) {
  // The first seven arguments have the same type, so two of them swapped would still compile. Keep
  // them in the order the classifier declares.
  return GitHubInboxClassifier::make(s.directReviews, s.teamReviews, s.authored, s.assigned, s.mentioned,
                                     s.teamAuthored, s.following, s.viewerLogin, s.botLogins, s.teamPriorityRequestIDs);
}

using Placement = std::map<std::string, std::vector<int>>;

// Where each pull request landed, by list name; empty lists are left out.
Placement placement(const GitHubInbox &inbox) {
  // Pointers into the caller's inbox, so no list is copied; they are used only within this call. A
  // list added to the inbox has to be added here too, or the cases will not notice what lands in
  // it.
  const std::pair<const char *, const std::vector<SharedPullRequest> *> lists[] = {
      {"needsYourReview", &inbox.needsYourReview},
      {"needsTeamsReview", &inbox.needsTeamsReview},
      {"yourDrafts", &inbox.yourDrafts},
      {"waitingForReviewOrChecks", &inbox.waitingForReviewOrChecks},
      {"needsYourAttention", &inbox.needsYourAttention},
      {"assigned", &inbox.assigned},
      {"mentioned", &inbox.mentioned},
      {"botPRs", &inbox.botPRs},
      {"myTeam", &inbox.myTeam},
      {"following", &inbox.following},
  };
  Placement result;
  // The map entry is created by the first number pushed, so an empty list never gets a key.
  for (const auto &[name, list] : lists) {
    for (const PullRequest &p : *list)
      result[name].push_back(p.number);
  }
  return result;
}

// Keeps the order of the list, so the expectations built on it check order as well as membership.
std::vector<int> numbers(const std::vector<SharedPullRequest> &prs) {
  std::vector<int> result;
  for (const PullRequest &p : prs)
    result.push_back(p.number);
  return result;
}

} // namespace

TEST(GitHubInboxClassifier, EmptySourcesGiveTheEmptyInbox) {
  const GitHubInbox inbox = make({});
  EXPECT_EQ(inbox, GitHubInbox::empty());
  EXPECT_EQ(inbox.totalCount(), 0);
}

// The cases settle this order: bots from the direct, authored or assigned source go to the bot
// list, then the viewer's own pull requests are taken, then review requests, then mentions and
// assignments. Following comes last and takes only what no other source holds.
TEST(GitHubInboxClassifier, Precedence) {
  const PullRequest bot = by(pr(1), "dependabot[bot]");
  const PullRequest custom = by(pr(2), "Helper");
  // The viewer is "me" by default, so "ME" counts as named only if case is ignored. That moves
  // number 3 to the viewer's own reviews, while number 4, which names only someone else, goes to
  // the team's.
  const PullRequest teamAndMe = requesting(pr(3), {QStringLiteral("someone"), QStringLiteral("ME")});
  const PullRequest teamOnly = requesting(pr(4), {QStringLiteral("someone")});
  PullRequest draft = pr(5);
  draft.isDraft = true;
  PullRequest changes = pr(6);
  // In lower case here and in upper case on number 10, since the decision has to be read in
  // either.
  changes.reviewDecision = QStringLiteral("changes_requested");
  PullRequest failingRequired = pr(7);
  // Numbers 7, 8 and 9 differ only in the scope of their checks. Failures in the required or the
  // all scope call for the viewer's attention; failures among optional checks leave number 9
  // waiting.
  failingRequired.checks = {PullRequestCheckState::failing, 2, 1, 1, 0, PullRequestCheckSummary::Scope::required};
  PullRequest failingAll = pr(8);
  failingAll.checks = {PullRequestCheckState::failing, 2, 1, 1, 0, PullRequestCheckSummary::Scope::all};
  PullRequest failingOptional = pr(9);
  failingOptional.checks = {PullRequestCheckState::failing, 2, 1, 1, 0, PullRequestCheckSummary::Scope::optional};
  // Meets two rules at once: being a draft wins over requested changes, so number 10 is expected
  // among the drafts.
  PullRequest draftChanges = pr(10);
  draftChanges.isDraft = true;
  draftChanges.reviewDecision = QStringLiteral("CHANGES_REQUESTED");

  const struct {
    const char *label;
    Sources sources;
    Placement expected;
  } cases[] = {
      {"a bot pull request in two sources is only a bot PR",
       {.directReviews = {bot}, .authored = {bot}},
       {{"botPRs", {1}}}},
      {"configured bot logins count",
       {.assigned = {custom}, .botLogins = {QStringLiteral(" helper[bot]")}},
       {{"botPRs", {2}}}},
      {"a bot pull request only in teamAuthored lands nowhere", {.teamAuthored = {bot}}, {}},
      {"a bot pull request only in following stays there", {.following = {bot}}, {{"following", {1}}}},
      {"team and viewer requested, viewer named in another case",
       {.directReviews = {teamAndMe}, .teamReviews = {teamAndMe}},
       {{"needsYourReview", {3}}}},
      {"team and viewer requested, viewer not named",
       {.directReviews = {teamOnly}, .teamReviews = {teamOnly}},
       {{"needsTeamsReview", {4}}}},
      {"team and viewer requested, viewer unknown",
       {.directReviews = {teamAndMe}, .teamReviews = {teamAndMe}, .viewerLogin = std::nullopt},
       {{"needsTeamsReview", {3}}}},
      {"a direct request alone needs no personal naming", {.directReviews = {teamOnly}}, {{"needsYourReview", {4}}}},
      {"own pull requests by state",
       {.authored = {draft, changes, failingRequired, failingAll, failingOptional, pr(11), draftChanges}},
       {{"yourDrafts", {5, 10}}, {"needsYourAttention", {6, 7, 8}}, {"waitingForReviewOrChecks", {9, 11}}}},
      {"own pull requests win over review requests and assignment",
       {.directReviews = {pr(12)}, .teamReviews = {pr(12)}, .authored = {pr(12)}, .assigned = {pr(12)}},
       {{"waitingForReviewOrChecks", {12}}}},
      {"assigned and mentioned placed once, mentioned first",
       {.assigned = {pr(13), pr(14)}, .mentioned = {pr(14)}},
       {{"assigned", {14, 13}}}},
      {"a review request is not also assigned",
       {.directReviews = {pr(15)}, .assigned = {pr(15)}},
       {{"needsYourReview", {15}}}},
      {"duplicates within a source are placed once",
       {.directReviews = {pr(16), pr(17), pr(16, "second page copy")}, .following = {pr(18), pr(18)}},
       {{"needsYourReview", {16, 17}}, {"following", {18}}}},
      {"following leaves out pull requests of every source, bots included",
       {.directReviews = {bot}, .teamAuthored = {by(pr(19), "teammate")}, .following = {pr(19), bot, pr(20)}},
       {{"botPRs", {1}}, {"myTeam", {19}}, {"following", {20}}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    // The numbers are compared in order too. With 13 and 14 assigned and 14 also mentioned, the
    // list must be 14, 13, and the separate mentioned list must stay empty.
    EXPECT_EQ(placement(make(c.sources)), c.expected);
  }
}

TEST(GitHubInboxClassifier, MyTeam) {
  const PullRequest requested = by(pr(1), "teammate");
  const PullRequest teamRequested = by(pr(2), "teammate");
  const PullRequest plain = by(pr(3), "teammate");
  // Differs from the viewer login "me" in case only and must still be recognised as the viewer's
  // own.
  const PullRequest mine = by(pr(4), "Me");
  // Written by a teammate, yet it counts as the viewer's when the authored source holds it too:
  // the first case leaves it out of the team list, the next two keep it.
  const PullRequest alsoAuthored = by(pr(5), "teammate");
  // The numbers run 3, 1, 4, 2, 3, 5. Without the repeat and the viewer's own 4, that leaves 3, 1,
  // 2, 5. In the first case 5 goes as well and the requested 1 and 2 move to the front, which
  // gives 1, 2, 3; a given set holding only number 5 gives 5, 3, 1, 2.
  const std::vector<SharedPullRequest> teamAuthored = {plain, requested, mine, teamRequested, plain, alsoAuthored};

  const struct {
    const char *label;
    Sources sources;
    Placement expected;
  } cases[] = {
      {"review requests first, then the rest; the viewer's own and authored ones left out",
       {.directReviews = {requested},
        .teamReviews = {teamRequested},
        .authored = {alsoAuthored},
        .teamAuthored = teamAuthored},
       {{"needsYourReview", {1}}, {"needsTeamsReview", {2}}, {"waitingForReviewOrChecks", {5}}, {"myTeam", {1, 2, 3}}}},
      {"an empty request set keeps the de-duplicated order",
       {.directReviews = {requested}, .teamAuthored = teamAuthored, .teamPriorityRequestIDs = QSet<QString>()},
       {{"needsYourReview", {1}}, {"myTeam", {3, 1, 2, 5}}}},
      {"a given request set replaces the derived one",
       {.directReviews = {requested},
        .teamAuthored = teamAuthored,
        .teamPriorityRequestIDs = QSet<QString>{QStringLiteral("owner/repo#5")}},
       {{"needsYourReview", {1}}, {"myTeam", {5, 3, 1, 2}}}},
      {"without a viewer login the viewer's own are kept",
       {.teamAuthored = {mine}, .viewerLogin = std::nullopt},
       {{"myTeam", {4}}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(placement(make(c.sources)), c.expected);
  }
}

// Numbers 1, 6 and 9 are each in the team list and in one other source, so they show which
// sections repeat a team pull request and which drop it.
TEST(GitHubInbox, SectionListsAndTotalCount) {
  const PullRequest teammatePr = by(pr(1), "teammate");
  PullRequest draft = pr(2);
  draft.isDraft = true;
  PullRequest changes = pr(3);
  changes.reviewDecision = QStringLiteral("CHANGES_REQUESTED");
  const GitHubInbox inbox = make({
      .directReviews = {teammatePr, pr(4)},
      .teamReviews = {pr(5), by(pr(6), "teammate")},
      .authored = {draft, changes, pr(7)},
      .assigned = {pr(8), by(pr(9), "teammate")},
      .mentioned = {pr(10)},
      .teamAuthored = {teammatePr, by(pr(6), "teammate"), by(pr(9), "teammate"), by(pr(11), "teammate")},
      .following = {pr(12), by(pr(13), "renovate")},
  });
  // Numbers 1 and 6 lead because a review is requested on them; 9 is only assigned and stays in
  // source order with 11.
  EXPECT_EQ(numbers(inbox.myTeam), (std::vector<int>{1, 6, 9, 11}));
  EXPECT_EQ(numbers(inbox.myPRs()), (std::vector<int>{2, 3, 7}));
  // Made from the reviews 1 and 4 followed by the assigned list 10, 8, 9, mentions first. Numbers
  // 1 and 9 drop out because the team list shows them.
  EXPECT_EQ(numbers(inbox.myAttention()), (std::vector<int>{4, 10, 8}));
  EXPECT_EQ(numbers(inbox.teamAttention()), (std::vector<int>{5}));
  EXPECT_EQ(numbers(inbox.following), (std::vector<int>{12, 13}));
  EXPECT_TRUE(inbox.botPRs.empty());
  // In order: own pull requests, team, the viewer's attention, the team's attention, bots and
  // following, 13 together. The renovate pull request counts under following, the only source that
  // holds it.
  EXPECT_EQ(inbox.totalCount(), 3 + 4 + 3 + 1 + 0 + 2);

  // My Team repeats pull requests placed elsewhere; only the attention sections leave them out.
  EXPECT_EQ(numbers(inbox.needsYourReview), (std::vector<int>{1, 4}));
  EXPECT_EQ(numbers(inbox.excludingMyTeam(inbox.needsYourReview)), (std::vector<int>{4}));
  GitHubInbox withoutTeam = inbox;
  withoutTeam.myTeam.clear();
  EXPECT_EQ(numbers(withoutTeam.excludingMyTeam(inbox.needsYourReview)), (std::vector<int>{1, 4}));
}

// Fills the lists by hand, with overlaps such as number 3 being both requested and assigned, so
// that the combined sections have to remove the repeats themselves.
TEST(GitHubInbox, MyPRsAndMyAttentionAreDeduplicated) {
  GitHubInbox inbox;
  inbox.yourDrafts = {pr(1)};
  inbox.needsYourAttention = {pr(1), pr(2)};
  inbox.needsYourReview = {pr(3)};
  inbox.assigned = {pr(3), pr(4)};
  inbox.mentioned = {pr(4), pr(5)};
  EXPECT_EQ(numbers(inbox.myPRs()), (std::vector<int>{1, 2}));
  EXPECT_EQ(numbers(inbox.myAttention()), (std::vector<int>{3, 4, 5}));
  // The lists hold 8 entries, but the total is taken after repeats are removed: 2 own and 3 for
  // attention.
  EXPECT_EQ(inbox.totalCount(), 5);
}
