/*
 * Checks the order PRSorter::sort gives pull requests in five modes, and how a repository priority
 * list regroups it. The tests build pull requests from a shared fixture, change just the fields
 * that decide the order and compare the titles that come back. Apart from the tie test, inputs
 * start in a different order from the expected one, so a sort that did nothing would fail.
 */
#include "inbox/PRSorter.h"

#include <gtest/gtest.h>

#include <limits>

#include "support/PullRequestFixtures.h"

using namespace zorvane;
using test::fixtureNow;
using test::makePullRequest;
using Sort = Config::Sort;
using State = PullRequestCheckState;
using Scope = PullRequestCheckSummary::Scope;

namespace {

// A mode added to Config::Sort has to be added here too, or the tie test will not cover it.
const Sort allModes[] = {Sort::smart, Sort::newest, Sort::oldest, Sort::updated, Sort::repo};

// Pull requests are told apart by their titles.
PullRequest pr(const char *title, const QString &repo = QStringLiteral("owner/repo"), qint64 number = 1) {
  PullRequest p = makePullRequest(repo, number);
  p.title = QString::fromUtf8(title);
  return p;
}

QStringList titles(const std::vector<PullRequest> &prs) {
  QStringList result;
  for (const PullRequest &p : prs)
    result.append(p.title);
  return result;
}

QStringList sorted(const std::vector<PullRequest> &prs, Sort mode, bool isReviewSection = true,
                   const std::vector<QString> &priority = {}) {
  return titles(PRSorter::sort(prs, mode, isReviewSection, fixtureNow(), priority));
}

PullRequestCheckSummary checks(State state, Scope scope) {
  return {state, 1, 0, 0, 0, scope, true};
}

} // namespace

TEST(PRSorter, EqualKeysKeepInputOrderInEveryMode) {
  // All four tie on every key, so the sort has to be stable in each mode to return them as a, b,
  // c, d.
  const std::vector<PullRequest> prs = {pr("a"), pr("b"), pr("c"), pr("d")};
  for (Sort mode : allModes) {
    SCOPED_TRACE(rawValue(mode).toStdString());
    EXPECT_TRUE(PRSorter::sort({}, mode, true, fixtureNow(), {QStringLiteral("owner/repo")}).empty());
    EXPECT_EQ(sorted(prs, mode, true, {QStringLiteral("owner/repo")}), QStringList({"a", "b", "c", "d"}));
  }
}

TEST(PRSorter, DateModes) {
  const QDateTime t = fixtureNow();
  PullRequest a = pr("a"), b = pr("b"), c = pr("c");
  // b is the newest by creation but the longest since its update, so reading the wrong field
  // shows: newest by updatedAt would give a, c, b instead of b, c, a.
  a.createdAt = t.addDays(-3), a.updatedAt = t.addSecs(-10);
  b.createdAt = t.addDays(-1), b.updatedAt = t.addSecs(-30);
  c.createdAt = t.addDays(-2), c.updatedAt = t.addSecs(-20);
  const struct {
    Sort mode;
    QStringList order;
  } cases[] = {
      {Sort::newest, {"b", "c", "a"}},
      {Sort::oldest, {"a", "c", "b"}},
      {Sort::updated, {"a", "c", "b"}},
  };
  for (const auto &test : cases) {
    SCOPED_TRACE(rawValue(test.mode).toStdString());
    EXPECT_EQ(sorted({a, b, c}, test.mode), test.order);
  }
}

TEST(PRSorter, ExtremeDates) {
  // Comparing by subtraction would overflow at these ends of the range, since max minus min does
  // not fit in qint64.
  const QDateTime earliest = QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::min(), Qt::UTC);
  const QDateTime latest = QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::max(), Qt::UTC);
  PullRequest early = pr("early"), late = pr("late"), middle = pr("middle");
  early.createdAt = early.updatedAt = earliest;
  late.createdAt = late.updatedAt = latest;
  EXPECT_EQ(sorted({middle, early, late}, Sort::newest), QStringList({"late", "middle", "early"}));
  EXPECT_EQ(sorted({middle, early, late}, Sort::oldest), QStringList({"early", "middle", "late"}));
  EXPECT_EQ(sorted({middle, early, late}, Sort::updated), QStringList({"late", "middle", "early"}));
}

TEST(PRSorter, RepoMode) {
  // Keys compare lower-cased and numbers numerically; the URL stands in for an empty repo.
  PullRequest fromUrl = pr("url", QStringLiteral("b/x"), 1);
  fromUrl.repo.clear();
  const std::vector<PullRequest> prs = {
      pr("b10", QStringLiteral("B/x"), 10),   pr("a", QStringLiteral("a/z"), 5), fromUrl,
      pr("b2", QStringLiteral("b/X.git"), 2), pr("c", QStringLiteral("C/a"), 1),
  };
  // Three entries share the key b/x and follow their numbers 1, 2, 10; compared as text, 10 would
  // come before 2.
  EXPECT_EQ(sorted(prs, Sort::repo), QStringList({"a", "url", "b2", "b10", "c"}));

  const qint64 largest = std::numeric_limits<qint64>::max();
  // Cut to 32 bits, 2^31 would turn negative and land before 2^31-1. Writing the minimum as
  // -largest - 1 avoids a literal that does not fit.
  EXPECT_EQ(sorted({pr("max", QStringLiteral("a/b"), largest), pr("2^31", QStringLiteral("a/b"), qint64(1) << 31),
                    pr("min", QStringLiteral("a/b"), -largest - 1), pr("2^31-1", QStringLiteral("a/b"), 2147483647)},
                   Sort::repo),
            QStringList({"min", "2^31-1", "2^31", "max"}));
}

TEST(PRSorter, SmartRank) {
  const QDateTime t = fixtureNow();
  const auto make = [&](const char *title, std::optional<QString> decision, bool draft, PullRequestCheckSummary c,
                        int minutesAgo = 60) {
    PullRequest p = pr(title);
    p.reviewDecision = std::move(decision);
    p.isDraft = draft;
    p.checks = c;
    p.updatedAt = t.addSecs(-60 * minutesAgo);
    return p;
  };
  const auto unknown = PullRequestCheckSummary::unknown;
  // "approved unknown" stands before "approved failing optional" here but after it in the result,
  // so the tie has to be broken by update time, 60 against 5 minutes ago, and not by input order.
  const std::vector<PullRequest> prs = {
      make("draft changes requested", QStringLiteral("CHANGES_REQUESTED"), true, unknown),
      make("approved failing required", QStringLiteral("APPROVED"), false, checks(State::failing, Scope::required)),
      make("approved unknown", QStringLiteral("approved"), false, unknown),
      make("approved failing optional", QStringLiteral("APPROVED"), false, checks(State::failing, Scope::optional), 5),
      make("approved passing optional", QStringLiteral("APPROVED"), false, checks(State::passing, Scope::optional)),
      make("none pending", std::nullopt, false, checks(State::pending, Scope::all)),
      make("leading space counts as none", QStringLiteral(" CHANGES_REQUESTED"), false, unknown),
      make("review required failing", QStringLiteral("REVIEW_REQUIRED"), false, checks(State::failing, Scope::all)),
      make("changes requested failing", QStringLiteral("changes_requested"), false,
           checks(State::failing, Scope::required)),
      make("changes requested passing", QStringLiteral("CHANGES_REQUESTED"), false, checks(State::passing, Scope::all)),
  };
  // Drafts go last, even with changes requested. Then the decision outweighs the checks, and
  // within one decision passing precedes unknown, and unknown precedes pending or a failing
  // required check. Decisions match in either case but are not trimmed, so the one with a leading
  // space ranks as if absent.
  EXPECT_EQ(sorted(prs, Sort::smart), QStringList({
                                          "changes requested passing",
                                          "changes requested failing",
                                          "leading space counts as none",
                                          "none pending",
                                          "review required failing",
                                          "approved passing optional",
                                          "approved failing optional", // unknown, updated more recently
                                          "approved unknown",
                                          "approved failing required",
                                          "draft changes requested",
                                      }));
}

TEST(PRSorter, RepositoryPriority) {
  // The other four tie on createdAt, so within a group they keep their input order.
  PullRequest later = pr("other new", QStringLiteral("z/other"), 1);
  later.createdAt = fixtureNow();
  const std::vector<PullRequest> prs = {
      pr("other old", QStringLiteral("z/other"), 2), pr("second", QStringLiteral("b/second"), 3),       later,
      pr("first", QStringLiteral("Owner/Repo"), 4),  pr("second again", QStringLiteral("B/Second"), 5),
  };
  // Entries are normalised, so the one with spaces and .git matches Owner/Repo. Blank, null and
  // repeated entries must not disturb the ranks of the rest.
  const std::vector<QString> priority = {QStringLiteral("   "), QStringLiteral(" owner/repo.git "), QString(),
                                         QStringLiteral("OWNER/REPO"), QStringLiteral("b/second")};
  // Listed repositories first, in list order; the mode orders each group.
  EXPECT_EQ(sorted(prs, Sort::newest, true, priority),
            QStringList({"first", "second", "second again", "other new", "other old"}));
  // Outside review sections the list is ignored.
  EXPECT_EQ(sorted(prs, Sort::newest, false, priority),
            QStringList({"other new", "other old", "second", "first", "second again"}));
}
