/*
 * Checks which pull requests a set of filters keeps, and that those kept stay in their order. Most
 * tests start from filters with the hiding switches off and turn on one thing at a time, so an
 * expected list lacks just the numbers that this setting drops. The last test starts from the
 * defaults and combines several settings. Each test hands the filter the same fixture time that
 * the pull requests' ages are counted from.
 */
#include "inbox/PRFilter.h"

#include <gtest/gtest.h>

#include <limits>

#include "support/PullRequestFixtures.h"

using namespace zorvane;
using test::fixtureNow;
using test::makePullRequest;

namespace {

// Starts from the default filters and clears the three hiding switches, so that a pull request is
// dropped only by what a case sets.
Config::Filters allOff() {
  Config::Filters filters;
  filters.hideBots = false;
  filters.hideDrafts = false;
  filters.hideArchivedRepositories = false;
  return filters;
}

// Makes a pull request and lets the callable alter it before it is returned. As a template it
// takes any lambda, including those that capture the test's variables.
template <class Change> PullRequest pr(int number, Change change) {
  PullRequest p = makePullRequest(QStringLiteral("owner/repo"), number);
  change(p);
  return p;
}

// Runs the filter and returns the numbers of what it kept, in order. isMyOpenSection stands for
// the viewer's own list, where the general bot test does not apply.
std::vector<int> keptNumbers(const std::vector<PullRequest> &prs, const Config::Filters &filters,
                             bool isMyOpenSection = false) {
  std::vector<int> numbers;
  for (const PullRequest &p : PRFilter::apply(prs, filters, isMyOpenSection, fixtureNow()))
    numbers.push_back(p.number);
  return numbers;
}

} // namespace

TEST(PRFilter, EverythingOffKeepsAllInOrder) {
  EXPECT_TRUE(PRFilter::apply({}, allOff(), false, fixtureNow()).empty());
  const std::vector<PullRequest> prs = {
      pr(3, [](PullRequest &p) { p.isDraft = true; }),
      pr(1, [](PullRequest &p) { p.authorLogin = QStringLiteral("dependabot[bot]"); }),
      pr(2, [](PullRequest &p) { p.repositoryIsArchived = true; }),
      pr(4, [](PullRequest &p) { p.updatedAt = fixtureNow().addYears(-10); }),
  };
  // Compares whole pull requests, so this also shows that the filter changes nothing in them. The
  // one updated ten years ago stays because no stale limit is set.
  EXPECT_EQ(PRFilter::apply(prs, allOff(), false, fixtureNow()), prs);
}

TEST(PRFilter, EachTest) {
  // Number 1 is plain and the others each carry something a filter looks at. Numbers 6 and 7 are
  // 86400 and 86401 seconds old, one on and one just past a limit of one day, so staleDays of 1
  // keeps 6 and drops 7.
  const std::vector<PullRequest> prs = {
      pr(1, [](PullRequest &) {}),
      pr(2, [](PullRequest &p) { p.repositoryIsArchived = true; }),
      pr(3, [](PullRequest &p) { p.authorLogin = QStringLiteral("dependabot[bot]"); }),
      pr(4, [](PullRequest &p) { p.authorLogin = QStringLiteral("Release-Person"); }),
      pr(5, [](PullRequest &p) { p.isDraft = true; }),
      pr(6, [](PullRequest &p) { p.updatedAt = fixtureNow().addSecs(-86400); }),
      pr(7, [](PullRequest &p) { p.updatedAt = fixtureNow().addSecs(-86401); }),
      pr(8,
         [](PullRequest &p) {
           p.labels = {QStringLiteral("WiP"), QStringLiteral("ui")};
         }),
      pr(9,
         [](PullRequest &p) {
           // The leading space matters: a pull request's own labels are compared as they are, so "
           // wip" equals neither a hidden nor a required "wip".
           p.labels = {QStringLiteral(" wip"), QStringLiteral("UI")};
         }),
      pr(10, [](PullRequest &p) { p.title = QStringLiteral("Fix Login crash"); }),
      pr(11, [](PullRequest &p) { p.title = QStringLiteral("Login: revert crash fix"); }),
  };
  using F = Config::Filters;
  const struct {
    const char *label;
    std::function<void(F &)> change;
    bool isMyOpenSection;
    std::vector<int> kept;
  } cases[] = {
      {"archived", [](F &f) { f.hideArchivedRepositories = true; }, false, {1, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {"bots", [](F &f) { f.hideBots = true; }, false, {1, 2, 4, 5, 6, 7, 8, 9, 10, 11}},
      {"bots kept in my PRs", [](F &f) { f.hideBots = true; }, true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {"configured bot logins without hideBots",
       [](F &f) { f.extraBotLogins = {QStringLiteral(" release-person[bot] ")}; },
       false,
       {1, 2, 3, 5, 6, 7, 8, 9, 10, 11}},
      {"configured bot logins also in my PRs",
       [](F &f) {
         // In the viewer's own list hideBots spares number 3, a built-in bot, but the configured
         // login still removes number 4.
         f.hideBots = true;
         f.extraBotLogins = {QStringLiteral("release-person")};
       },
       true,
       {1, 2, 3, 5, 6, 7, 8, 9, 10, 11}},
      {"drafts", [](F &f) { f.hideDrafts = true; }, false, {1, 2, 3, 4, 6, 7, 8, 9, 10, 11}},
      {"one stale day keeps an update exactly at the cut-off",
       [](F &f) { f.staleDays = 1; },
       false,
       {1, 2, 3, 4, 5, 6, 8, 9, 10, 11}},
      {"stale days below 1 are off", [](F &f) { f.staleDays = -5; }, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {"stale days beyond the clock's range keep everything",
       [](F &f) { f.staleDays = std::numeric_limits<qint64>::max(); },
       false,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {"hidden label trimmed and case-folded, the pull request's label is not trimmed",
       [](F &f) {
         // The first entry is trimmed to "wip" and matches the "WiP" of number 8. The second holds
         // only spaces and is ignored.
         f.hideLabels = {QStringLiteral(" WIP\n"), QStringLiteral("  ")};
       },
       false,
       {1, 2, 3, 4, 5, 6, 7, 9, 10, 11}},
      {"required labels all present",
       [](F &f) {
         // Every label that is not blank must be present, in any order and case. Number 9 has "UI"
         // but only " wip", so 8 alone is left.
         f.includeLabels = {QStringLiteral("ui"), QStringLiteral(" wip"), QString()};
       },
       false,
       {8}},
      {"required title terms",
       [](F &f) {
         // Each term has to occur somewhere in the title, in any order. Trimming "LOGIN " is what
         // lets it match number 11, where a colon follows the word.
         f.titleIncludes = {QStringLiteral("LOGIN "), QStringLiteral("crash"), QStringLiteral(" ")};
       },
       false,
       {10, 11}},
      {"excluded title terms",
       [](F &f) {
         f.titleExcludes = {QStringLiteral("Revert"), QStringLiteral("")};
       },
       false,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    // Fresh filters for every case, so that one case's change cannot reach the next.
    Config::Filters filters = allOff();
    c.change(filters);
    EXPECT_EQ(keptNumbers(prs, filters, c.isMyOpenSection), c.kept);
  }
}

TEST(PRFilter, BotTestUsesConfiguredLoginsToo) {
  // hideBots with a configured login drops it through the bot test as well as the login test.
  Config::Filters filters = allOff();
  filters.hideBots = true;
  filters.extraBotLogins = {QStringLiteral("helper")};
  const std::vector<PullRequest> prs = {pr(1, [](PullRequest &p) { p.authorLogin = QStringLiteral("Helper[bot]"); }),
                                        pr(2, [](PullRequest &p) { p.authorLogin = QStringLiteral("ci-bot"); }),
                                        pr(3, [](PullRequest &) {})};
  EXPECT_EQ(keptNumbers(prs, filters), (std::vector<int>{3}));
  // In the viewer's own list the bot test is skipped, so "ci-bot" comes back. "Helper[bot]" stays
  // out because the test for configured logins still runs and disregards the suffix.
  EXPECT_EQ(keptNumbers(prs, filters, true), (std::vector<int>{2, 3}));
}

TEST(PRFilter, ReviewState) {
  const std::vector<std::optional<QString>> decisions = {
      std::nullopt,                          // 1
      QStringLiteral("  "),                  // 2
      QStringLiteral("REVIEW_REQUIRED"),     // 3
      QStringLiteral(" changes_requested "), // 4
      QStringLiteral("approved"),            // 5
      QStringLiteral("COMMENTED"),           // 6
  };
  std::vector<PullRequest> prs;
  // Numbers start at 1, so they agree with the numbers beside the decisions above.
  for (size_t i = 0; i < decisions.size(); ++i)
    prs.push_back(pr(int(i) + 1, [&](PullRequest &p) { p.reviewDecision = decisions[i]; }));
  using RS = Config::ReviewState;
  // Decisions are trimmed and read in any case, as number 4 shows. notReviewed covers a missing or
  // blank decision but not "REVIEW_REQUIRED", and "COMMENTED" is kept only by any.
  const struct {
    RS state;
    std::vector<int> kept;
  } cases[] = {
      {RS::any, {1, 2, 3, 4, 5, 6}}, {RS::reviewRequired, {3}}, {RS::changesRequested, {4}},
      {RS::approved, {5}},           {RS::notReviewed, {1, 2}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(rawValue(c.state).toStdString());
    Config::Filters filters = allOff();
    filters.reviewState = c.state;
    EXPECT_EQ(keptNumbers(prs, filters), c.kept);
  }
}

TEST(PRFilter, AllTestsMustPass) {
  // The defaults, not allOff: no line here sets hideDrafts, and yet the draft has to go.
  Config::Filters filters = Config::Filters();
  filters.staleDays = 7;
  filters.includeLabels = {QStringLiteral("ready")};
  filters.reviewState = Config::ReviewState::approved;
  // Meets every condition. Numbers 2 to 4 start from it and then break one, so a test that was
  // skipped would let its number through.
  const auto good = [](PullRequest &p) {
    p.labels = {QStringLiteral("Ready")};
    p.reviewDecision = QStringLiteral("APPROVED");
  };
  const std::vector<PullRequest> prs = {
      pr(1, good),
      pr(2,
         [&](PullRequest &p) {
           good(p);
           p.isDraft = true;
         }),
      pr(3,
         [&](PullRequest &p) {
           good(p);
           // One day past the limit of 7.
           p.updatedAt = fixtureNow().addDays(-8);
         }),
      pr(4,
         [&](PullRequest &p) {
           good(p);
           p.reviewDecision.reset();
         }),
      pr(5, [&](PullRequest &p) { p.reviewDecision = QStringLiteral("APPROVED"); }),
  };
  // Number 5 is approved but was never given the "ready" label, so it falls to the label test
  // alone.
  EXPECT_EQ(keptNumbers(prs, filters), (std::vector<int>{1}));
}
