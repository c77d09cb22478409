/*
 * Checks the pull request model: the texts and symbols derived from its check summary and viewer
 * activity, its JSON form, and the shared handle that holds it. Derived values are tested from
 * small tables. For JSON, toJson and decode are run against each other and against hand-written
 * text, and failed decoding has to report the path of the bad value. The last test follows a
 * handle from sharing a record to owning one.
 */
#include "inbox/PullRequest.h"
#include "inbox/SharedPullRequest.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <limits>

#include "support/PullRequestFixtures.h"

using namespace zorvane;
using State = PullRequestCheckState;
using Scope = PullRequestCheckSummary::Scope;

namespace {

// Arguments follow the field order of the aggregate. The four counts have the same type, so a
// swapped pair would still compile.
PullRequestCheckSummary summary(State state, qint64 total, qint64 passing, qint64 failing, qint64 pending, Scope scope,
                                bool isComplete = true) {
  return {state, total, passing, failing, pending, scope, isComplete};
}

PullRequest roundTrip(const PullRequest &pr) {
  // Going through JSON text, and not just a QJsonObject, also exposes precision lost when numbers
  // are written out or parsed.
  return PullRequest::decode(json::Value::parse(json::compact(pr.toJson())));
}

QJsonObject parseObject(const QByteArray &text) {
  // Text that does not parse gives an empty object and no error, so a slip in an expected literal
  // appears as a mismatch in the comparison.
  return QJsonDocument::fromJson(text).object();
}

} // namespace

TEST(PullRequestCheckSummary, DisplayText) {
  // Completeness is decided first: even 4 of 4 passing reads "Checks incomplete". Next, a total of
  // zero gives no text. Otherwise the scope picks the word and the figures are passing over total,
  // so 2 passing and 2 failing give "Checks 2/4".
  const struct {
    const char *label;
    PullRequestCheckSummary summary;
    std::optional<QString> text;
  } cases[] = {
      {"incomplete whatever its counts", summary(State::passing, 4, 4, 0, 0, Scope::all, false),
       QStringLiteral("Checks incomplete")},
      {"incomplete with no checks", summary(State::unknown, 0, 0, 0, 0, Scope::required, false),
       QStringLiteral("Checks incomplete")},
      {"complete with no checks", summary(State::passing, 0, 0, 0, 0, Scope::required), std::nullopt},
      {"unknown", PullRequestCheckSummary::unknown, std::nullopt},
      {"all", summary(State::failing, 4, 2, 2, 0, Scope::all), QStringLiteral("Checks 2/4")},
      {"required", summary(State::pending, 5, 3, 0, 2, Scope::required), QStringLiteral("Required 3/5")},
      {"optional", summary(State::passing, 1, 1, 0, 0, Scope::optional), QStringLiteral("Optional 1/1")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.summary.displayText(), c.text);
  }
}

TEST(PullRequestCheckSummary, SymbolName) {
  // For failing checks the scope changes the symbol: xmark is kept for required ones, and all and
  // optional share exclamationmark.circle.
  const struct {
    State state;
    Scope scope;
    const char *symbol;
  } cases[] = {
      {State::passing, Scope::all, "checkmark"},
      {State::passing, Scope::optional, "checkmark"},
      {State::failing, Scope::required, "xmark"},
      {State::failing, Scope::all, "exclamationmark.circle"},
      {State::failing, Scope::optional, "exclamationmark.circle"},
      {State::pending, Scope::required, "clock"},
      {State::unknown, Scope::all, "questionmark.circle"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(rawValue(c.state).toStdString() + "/" + rawValue(c.scope).toStdString());
    EXPECT_EQ(summary(c.state, 1, 0, 0, 0, c.scope).symbolName(), QString::fromUtf8(c.symbol));
  }
}

TEST(PullRequestCheckSummary, HelpText) {
  // The scope picks the sentence. Of these three, just the required one quotes counts; the
  // optional one does not mention its two failures.
  EXPECT_EQ(PullRequestCheckSummary::unknown.helpText(),
            QStringLiteral("All reported checks. Required-check information is unavailable."));
  EXPECT_EQ(summary(State::failing, 2, 0, 2, 0, Scope::optional).helpText(),
            QStringLiteral("No reported checks are required. Optional checks do not block merging."));
  EXPECT_EQ(summary(State::failing, 4, 3, 1, 0, Scope::required).helpText(),
            QStringLiteral("Reported required checks on the latest commit: 3 passed, 1 failed, 0 pending."));
}

TEST(PullRequestCheckSummary, UnknownValue) {
  const auto &u = PullRequestCheckSummary::unknown;
  // The value counts as complete. With isComplete false, displayText would return "Checks
  // incomplete" instead of nothing.
  EXPECT_EQ(u, summary(State::unknown, 0, 0, 0, 0, Scope::all, true));
  EXPECT_EQ(u.symbolName(), QStringLiteral("questionmark.circle"));
  EXPECT_EQ(PullRequest{}.checks, u);
}

TEST(PullRequestCheckSummary, PriorityState) {
  // An optional result can help but not hurt: passing stays, while failing and pending turn into
  // unknown. The smart order test in PRSorterTest.cpp expects the same, with a failing optional
  // check ranked level with unknown.
  const struct {
    State state;
    Scope scope;
    State priority;
  } cases[] = {
      {State::passing, Scope::optional, State::passing}, {State::failing, Scope::optional, State::unknown},
      {State::pending, Scope::optional, State::unknown}, {State::unknown, Scope::optional, State::unknown},
      {State::failing, Scope::all, State::failing},      {State::pending, Scope::required, State::pending},
      {State::failing, Scope::required, State::failing},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(rawValue(c.state).toStdString() + "/" + rawValue(c.scope).toStdString());
    EXPECT_EQ(summary(c.state, 1, 0, 0, 0, c.scope).priorityState(), c.priority);
  }
}

TEST(PullRequestViewerActivity, Labels) {
  // The review label precedes the comment label. COMMENTED together with a comment gives the
  // single label "You commented"; without one it becomes "You reviewed", as DISMISSED does. States
  // match by exact case, so lower-case approved also ends up as "You reviewed", unlike the
  // decisions in the smart order.
  const struct {
    const char *label;
    std::optional<QString> reviewState;
    bool hasCommented;
    QStringList labels;
  } cases[] = {
      {"nothing", std::nullopt, false, {}},
      {"comment only", std::nullopt, true, {QStringLiteral("You commented")}},
      {"approved", QStringLiteral("APPROVED"), false, {QStringLiteral("You approved")}},
      {"approved and commented",
       QStringLiteral("APPROVED"),
       true,
       {QStringLiteral("You approved"), QStringLiteral("You commented")}},
      {"changes requested", QStringLiteral("CHANGES_REQUESTED"), false, {QStringLiteral("You requested changes")}},
      {"commented review with a comment", QStringLiteral("COMMENTED"), true, {QStringLiteral("You commented")}},
      {"commented review without a comment", QStringLiteral("COMMENTED"), false, {QStringLiteral("You reviewed")}},
      {"dismissed with a comment",
       QStringLiteral("DISMISSED"),
       true,
       {QStringLiteral("You reviewed"), QStringLiteral("You commented")}},
      {"lower-case approved", QStringLiteral("approved"), false, {QStringLiteral("You reviewed")}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    // The outer parentheses are needed because braces do not shield the comma from the macro.
    EXPECT_EQ((PullRequestViewerActivity{c.reviewState, c.hasCommented}.labels()), c.labels);
  }
}

TEST(PullRequestJson, RoundTrips) {
  const struct {
    const char *label;
    PullRequest pr;
  } cases[] = {
      {"fully populated", test::fullyPopulatedPullRequest()},
      {"minimal", test::makePullRequest()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(roundTrip(c.pr), c.pr);
  }
}

TEST(PullRequestJson, CountsAndNumbersAre64Bit) {
  // A double holds every whole number exactly only up to 2^53, so big and big - 1 would both come
  // back as 2^63. They have to travel as integers.
  const qint64 big = std::numeric_limits<qint64>::max();
  PullRequest pr = test::fullyPopulatedPullRequest();
  pr.number = qint64(1) << 31;
  pr.commentCount = big;
  pr.changedFileCount = big - 1;
  // Passing is 2^40, failing 2^33 and pending the remainder, so the three add up to the total and
  // each one exceeds 32 bits.
  pr.checks = {PullRequestCheckState::pending,
               big,
               qint64(1) << 40,
               qint64(1) << 33,
               big - (qint64(1) << 40) - (qint64(1) << 33),
               PullRequestCheckSummary::Scope::all,
               true};
  EXPECT_EQ(roundTrip(pr), pr);
  // Hand-written text tests reading without relying on toJson. The number is 2^31, one more than a
  // signed 32-bit integer holds. Apart from changedFileCount, the optional keys are missing, which
  // decoding has to accept.
  EXPECT_EQ(PullRequest::decode(json::Value::parse(R"({"number": 2147483648, "title": "t", "repo": "o/r",
      "url": "https://github.com/o/r/pull/2147483648", "isDraft": false, "authorLogin": "a", "createdAt": 0,
      "updatedAt": 0, "labels": [], "repositoryIsArchived": false, "assigneeLogins": [], "commentCount": 4294967296,
      "reviewRequestUsers": [], "reviewRequestTeams": [], "changedFileCount": 3000000000,
      "checks": {"state": "passing", "total": 2147483648, "passing": 2147483648, "failing": 0, "pending": 0,
                 "scope": "all", "isComplete": true}})"))
                .number,
            2147483648);
}

TEST(PullRequestJson, FullyPopulatedForm) {
  const QJsonObject object = test::fullyPopulatedPullRequest().toJson();
  // Fifteen keys that are written for the minimal pull request, plus the eight optional ones that
  // NullReadsAsAbsent lists. A new JSON field changes this number.
  EXPECT_EQ(object.size(), 23);
  EXPECT_EQ(object.value(QStringLiteral("url")).toString(), QStringLiteral("https://github.com/Owner/Repo/pull/42"));
  // 2024-03-02T08:15:30.250Z is this many seconds after 2001-01-01.
  EXPECT_DOUBLE_EQ(object.value(QStringLiteral("createdAt")).toDouble(), 731060130.25);
  EXPECT_EQ(object.value(QStringLiteral("checks")).toObject(),
            parseObject(R"({"state":"failing","total":5,"passing":3,"failing":1,"pending":1,
                            "scope":"required","isComplete":false})"));
  EXPECT_EQ(object.value(QStringLiteral("viewerActivity")).toObject(),
            parseObject(R"({"reviewState":"APPROVED","hasCommented":true})"));
  EXPECT_EQ(object.value(QStringLiteral("followingReasons")).toArray(),
            (QJsonArray{QStringLiteral("Code owners"), QStringLiteral("Team repositories")}));
}

TEST(PullRequestJson, AbsentOptionalsAreLeftOut) {
  const QJsonObject object = test::makePullRequest().toJson();
  const QStringList keys = object.keys();
  const QStringList expected = {
      "assigneeLogins", "authorLogin", "checks", "commentCount",         "createdAt",          "isDraft",
      "labels",         "number",      "repo",   "repositoryIsArchived", "reviewRequestTeams", "reviewRequestUsers",
      "title",          "updatedAt",   "url",
  };
  EXPECT_EQ(keys, expected); // QJsonObject keeps its keys sorted
  PullRequestViewerActivity activity{std::nullopt, false};
  // hasCommented is written even when false, because decoding fails without it.
  EXPECT_EQ(activity.toJson().keys(), QStringList{QStringLiteral("hasCommented")});
}

TEST(PullRequestJson, NullReadsAsAbsent) {
  // The minimal pull request has none of the keys set below, so each null has to decode to the
  // same value as a missing key.
  QJsonObject object = test::makePullRequest().toJson();
  for (const char *key : {"reviewDecision", "authorAvatarURL", "headBranchName", "headCommitOID", "baseCommitOID",
                          "changedFileCount", "followingReasons", "viewerActivity"})
    object.insert(QString::fromUtf8(key), QJsonValue::Null);
  EXPECT_EQ(PullRequest::decode(json::Value(object, QString())), test::makePullRequest());
}

TEST(PullRequestJson, DecodingFailures) {
  // Each row spoils one thing in an otherwise complete object, so the reported path can come only
  // from that change.
  const QJsonObject good = test::fullyPopulatedPullRequest().toJson();
  const auto without = [&](const QString &key) {
    QJsonObject o = good;
    o.remove(key);
    return o;
  };
  const auto withValue = [&](const QString &key, const QJsonValue &value) {
    QJsonObject o = good;
    o.insert(key, value);
    return o;
  };
  // An undefined value asks for the key to be removed, so one helper covers both wrong and missing
  // entries inside checks.
  const auto withCheck = [&](const QString &key, const QJsonValue &value) {
    QJsonObject checks = good.value(QStringLiteral("checks")).toObject();
    if (value.isUndefined())
      checks.remove(key);
    else
      checks.insert(key, value);
    return withValue(QStringLiteral("checks"), checks);
  };
  // Paths name the innermost bad value, with dots for objects and brackets for arrays, as in
  // checks.pending and labels[0]. A required field such as checks may be neither missing nor null.
  // Optional fields forgive those two but not a wrong type, so true for changedFileCount fails.
  // Counts must be whole, which rules out 1.5.
  const struct {
    const char *label;
    QJsonObject object;
    const char *path;
  } cases[] = {
      {"missing checks", without(QStringLiteral("checks")), "checks"},
      {"null checks", withValue(QStringLiteral("checks"), QJsonValue::Null), "checks"},
      {"missing title", without(QStringLiteral("title")), "title"},
      {"missing labels", without(QStringLiteral("labels")), "labels"},
      {"number as text", withValue(QStringLiteral("number"), QStringLiteral("42")), "number"},
      {"fractional comment count", withValue(QStringLiteral("commentCount"), 1.5), "commentCount"},
      {"date as text", withValue(QStringLiteral("createdAt"), QStringLiteral("2024-01-01T00:00:00Z")), "createdAt"},
      {"bad url", withValue(QStringLiteral("url"), QStringLiteral("")), "url"},
      {"label not a string", withValue(QStringLiteral("labels"), QJsonArray{1}), "labels[0]"},
      {"capitalised state", withCheck(QStringLiteral("state"), QStringLiteral("Passing")), "checks.state"},
      {"unknown scope", withCheck(QStringLiteral("scope"), QStringLiteral("some")), "checks.scope"},
      {"missing check count", withCheck(QStringLiteral("pending"), QJsonValue::Undefined), "checks.pending"},
      {"viewer activity without hasCommented", withValue(QStringLiteral("viewerActivity"), QJsonObject{}),
       "viewerActivity.hasCommented"},
      {"optional of the wrong type", withValue(QStringLiteral("changedFileCount"), true), "changedFileCount"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    try {
      (void)PullRequest::decode(json::Value(c.object, QString()));
      // Reached only if decode returns. An exception of another type is not caught here and ends
      // the test before the remaining rows run.
      ADD_FAILURE() << "decoded";
    } catch (const json::DecodingError &e) {
      EXPECT_EQ(e.path(), QString::fromUtf8(c.path));
    }
  }
}

// Copies of a shared pull request are one record until one of them is changed; equality stays the
// record's, however it is held.
TEST(SharedPullRequest, CopiesShareOneRecordUntilOneIsChanged) {
  const SharedPullRequest original = test::makePullRequest(QStringLiteral("acme/app"), 7);
  SharedPullRequest copy = original;
  EXPECT_TRUE(copy.sharesRecordWith(original));
  // Comparing the records' addresses confirms the sharing without relying on sharesRecordWith.
  EXPECT_EQ(&*copy, &*original);

  // The record has two holders at this point, so edit() has to give copy its own before the title
  // is written.
  copy.edit().title = QStringLiteral("Changed");
  EXPECT_FALSE(copy.sharesRecordWith(original));
  EXPECT_EQ(original->title, test::makePullRequest(QStringLiteral("acme/app"), 7).title) << "the first is untouched";
  EXPECT_EQ(copy->title, QStringLiteral("Changed"));
  EXPECT_NE(copy, original);

  // With a single holder, edit() must return the record already held. Do not keep such a reference
  // across a later copy of the handle: the new copy would share the record and see writes made
  // through it.
  PullRequest &own = copy.edit();
  EXPECT_EQ(&own, &*copy) << "a record of its own is changed in place";

  const SharedPullRequest separate = test::makePullRequest(QStringLiteral("acme/app"), 7);
  EXPECT_FALSE(separate.sharesRecordWith(original));
  EXPECT_EQ(separate, original) << "equal records, held apart";
  // A default handle compares equal to a default record, so comparisons need no special case for
  // it.
  EXPECT_EQ(SharedPullRequest(), PullRequest());
}
