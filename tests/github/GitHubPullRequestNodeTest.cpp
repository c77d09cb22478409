/*
 * Checks how one pull request node of a GraphQL answer becomes the application's model. Decoding
 * comes first and model() second: a node lacking a required field still decodes, but gives no
 * model, while missing optional fields fall back to defaults. The samples range from a full node
 * to a minimal one, and include counts too large for 32 bits.
 */
#include "github/GitHubPullRequestNode.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <limits>

using namespace zorvane;

namespace {

// Copies any iterable container into a vector, so one comparison style serves all list fields
// whatever their container type.
template <class List> std::vector<QString> list(const List &values) {
  return std::vector<QString>(values.begin(), values.end());
}

GitHubPullRequestNode node(const char *text) {
  return GitHubPullRequestNode::decode(json::Value::parse(QByteArray(text)));
}

} // namespace

TEST(GitHubPullRequestNode, FullNodeMapsEveryField) {
  // The lists mix good entries with null and empty ones, which must be skipped without losing
  // their neighbours. A review request may name a user by login or a team by slug and
  // organization.
  const auto pr = node(R"({
    "number": 7, "title": "Fix it", "url": "https://github.com/Acme/Web/pull/7", "isDraft": true,
    "createdAt": "2024-04-01T10:00:00Z", "updatedAt": "2024-04-02T11:30:00Z",
    "reviewDecision": "CHANGES_REQUESTED", "headRefName": "fix", "headRefOid": "abc", "baseRefOid": "def",
    "changedFiles": 3,
    "repository": {"nameWithOwner": "Acme/Web", "isArchived": true},
    "author": {"login": "OctoCat", "avatarUrl": "https://avatars.example/u/1?s=128"},
    "labels": {"nodes": [{"name": "Bug"}, null, {}, {"name": "ui"}]},
    "assignees": {"nodes": [{"login": "Ann"}, null, {}]},
    "comments": {"totalCount": 5},
    "reviewRequests": {"nodes": [
      {"requestedReviewer": {"login": "Bob"}},
      {"requestedReviewer": {"slug": "Core", "organization": {"login": "Acme"}}},
      {"requestedReviewer": {"slug": "orphan"}},
      {"requestedReviewer": null}, null, {"requestedReviewer": {}}]},
    "statusCheckRollup": {"state": "SUCCESS", "contexts": {"totalCount": 1, "nodes": [{"status": "COMPLETED", "conclusion": "SUCCESS"}]}}
  })")
                      .model();
  // Stops the test here if there is no model, since the checks below dereference it.
  ASSERT_TRUE(pr);
  EXPECT_EQ(pr->number, 7);
  EXPECT_EQ(pr->title, QStringLiteral("Fix it"));
  EXPECT_EQ(pr->url, QUrl(QStringLiteral("https://github.com/Acme/Web/pull/7")));
  EXPECT_TRUE(pr->isDraft);
  EXPECT_EQ(pr->createdAt, QDateTime(QDate(2024, 4, 1), QTime(10, 0), Qt::UTC));
  EXPECT_EQ(pr->updatedAt, QDateTime(QDate(2024, 4, 2), QTime(11, 30), Qt::UTC));
  EXPECT_EQ(pr->repo, QStringLiteral("Acme/Web"));
  EXPECT_EQ(pr->authorLogin, QStringLiteral("OctoCat"));
  EXPECT_EQ(pr->authorAvatarURL, QUrl(QStringLiteral("https://avatars.example/u/1?s=128")));
  EXPECT_EQ(list(pr->labels), (std::vector<QString>{"Bug", "ui"}));
  EXPECT_TRUE(pr->repositoryIsArchived);
  EXPECT_EQ(pr->reviewDecision, QStringLiteral("CHANGES_REQUESTED"));
  EXPECT_EQ(list(pr->assigneeLogins), (std::vector<QString>{"Ann"}));
  EXPECT_EQ(pr->commentCount, 5);
  EXPECT_EQ(list(pr->reviewRequestUsers), (std::vector<QString>{"Bob"}));
  // The team is joined as organization/slug with its letter case kept. The orphan slug has no
  // organization, so it cannot be named and is left out.
  EXPECT_EQ(list(pr->reviewRequestTeams), (std::vector<QString>{"Acme/Core"}));
  // The single check is completed with success, and the total of 1 matches the one node received.
  EXPECT_EQ(pr->checks.state, PullRequestCheckState::passing);
  EXPECT_EQ(pr->checks.total, 1);
  EXPECT_EQ(pr->headBranchName, QStringLiteral("fix"));
  EXPECT_EQ(pr->headCommitOID, QStringLiteral("abc"));
  EXPECT_EQ(pr->baseCommitOID, QStringLiteral("def"));
  EXPECT_EQ(pr->changedFileCount, 3);
  // These two do not come from the node, so decoding must leave them unset.
  EXPECT_EQ(pr->followingReasons, std::nullopt);
  EXPECT_EQ(pr->viewerActivity, std::nullopt);
}

// Null and absent are treated alike here: the check rollup is null, the comments object lacks its
// count, and the remaining optional fields are missing.
TEST(GitHubPullRequestNode, MinimalNodeGetsDefaults) {
  const auto pr = node(R"({"number": 1, "title": "t", "url": "https://github.com/a/b/pull/1", "isDraft": false,
    "createdAt": "2024-04-01T10:00:00Z", "updatedAt": "2024-04-01T10:00:00Z",
    "repository": {"nameWithOwner": "a/b"}, "author": {"login": "x"}, "statusCheckRollup": null, "comments": {}})")
                      .model();
  ASSERT_TRUE(pr);
  EXPECT_FALSE(pr->repositoryIsArchived);
  EXPECT_EQ(pr->commentCount, 0);
  EXPECT_TRUE(pr->labels.empty());
  EXPECT_EQ(pr->checks, PullRequestCheckSummary::unknown);
  EXPECT_EQ(pr->authorAvatarURL, std::nullopt);
  EXPECT_EQ(pr->reviewDecision, std::nullopt);
  // An unknown file count stays unset, unlike the comment count, which becomes 0.
  EXPECT_EQ(pr->changedFileCount, std::nullopt);
}

// 2147483648 is one more than a signed 32-bit integer can hold, and 4294967296 is 2^32, which
// would be cut to 0. A 32-bit step anywhere in the decoding would therefore change these values.
TEST(GitHubPullRequestNode, NumbersAndCountsBeyond32Bits) {
  const auto pr = node(R"({"number": 2147483648, "title": "t", "url": "https://github.com/a/b/pull/2147483648",
    "isDraft": false, "createdAt": "2024-04-01T10:00:00Z", "updatedAt": "2024-04-01T10:00:00Z",
    "repository": {"nameWithOwner": "a/b"}, "author": {"login": "x"}, "changedFiles": 4294967296,
    "comments": {"totalCount": 9223372036854775807},
    "statusCheckRollup": {"contexts": {"totalCount": 2147483648, "nodes": [{"state": "SUCCESS"}]}}})")
                      .model();
  ASSERT_TRUE(pr);
  EXPECT_EQ(pr->number, 2147483648);
  EXPECT_EQ(pr->changedFileCount, 4294967296);
  EXPECT_EQ(pr->commentCount, std::numeric_limits<qint64>::max());
  EXPECT_FALSE(pr->checks.isComplete); // one of 2^31 checks arrived
}

// Removes one top-level key at a time from a node that has just the required ones, so each failure
// can be traced to a single field.
TEST(GitHubPullRequestNode, EachRequiredFieldIsNeeded) {
  const QJsonObject full =
      QJsonDocument::fromJson(R"({"number": 1, "title": "t", "url": "https://github.com/a/b/pull/1",
    "isDraft": false, "createdAt": "2024-04-01T10:00:00Z", "updatedAt": "2024-04-01T10:00:00Z",
    "repository": {"nameWithOwner": "a/b"}, "author": {"login": "x"}})")
          .object();
  // Proves the untouched node gives a model; otherwise the removals below would pass for the wrong
  // reason.
  ASSERT_TRUE(GitHubPullRequestNode::decode(json::Value(full, QString())).model());
  for (const QString &key : full.keys()) {
    SCOPED_TRACE(key.toStdString());
    // A fresh copy per key, so earlier removals do not pile up.
    QJsonObject without = full;
    without.remove(key);
    EXPECT_FALSE(GitHubPullRequestNode::decode(json::Value(without, QString())).model());
  }
  // An author object without a login is as useless as no author, so its presence alone is not
  // enough.
  QJsonObject noAuthorLogin = full;
  noAuthorLogin.insert("author", QJsonObject());
  EXPECT_FALSE(GitHubPullRequestNode::decode(json::Value(noAuthorLogin, QString())).model());
}
