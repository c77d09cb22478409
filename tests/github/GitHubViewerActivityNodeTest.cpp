/*
 * Checks the decoding of a viewer activity node and the answers drawn from it: whether the viewer
 * commented, whether a review counts as commenting, and which review state applies. Most cases
 * start from the minimal valid node of nodeJson() and swap or drop single members, so a changed
 * result points to that member. Reviews and comments are also decoded on their own where the rest
 * of the node does not matter.
 */
#include "github/GitHubViewerActivityNode.h"

#include <gtest/gtest.h>

#include "ActivityTestData.h"

using namespace zorvane;
using Node = GitHubViewerActivityNode;
using test::parsed;

namespace {

// A node with the given members replaced; the rest minimal and valid.
QByteArray nodeJson(const QJsonObject &replacements, const QStringList &removed = {}) {
  QJsonObject node{
      {"reviewThreads", QJsonObject{{"totalCount", 2}}},
      {"opinion", QJsonObject{{"nodes", QJsonArray{}}}},
      {"reviews", QJsonObject{{"totalCount", 0},
                              {"nodes", QJsonArray{}},
                              {"pageInfo", QJsonObject{{"hasPreviousPage", false}, {"startCursor", QJsonValue()}}}}},
      {"comments", QJsonObject{{"nodes", QJsonArray{}}, {"pageInfo", QJsonObject{{"hasPreviousPage", false}}}}},
  };
  // insert() replaces a member as a whole and merges nothing, so a replacement for "reviews" or
  // "comments" has to bring its own pageInfo.
  for (auto it = replacements.begin(); it != replacements.end(); ++it)
    node.insert(it.key(), it.value());
  // Runs after the replacements, so a key given in both arguments ends up absent.
  for (const QString &key : removed)
    node.remove(key);
  return QJsonDocument(node).toJson(QJsonDocument::Compact);
}

Node decode(const QByteArray &json) {
  return Node::decode(json::Value::parse(json));
}

} // namespace

TEST(GitHubViewerActivityNode, DecodesOptionalPartsLeniently) {
  const Node plain = decode(nodeJson({}));
  ASSERT_TRUE(plain.reviewThreads);
  EXPECT_EQ(plain.reviewThreads->totalCount, 2);
  // A null reviewThreads and a missing one both give nullopt, which stays distinct from a thread
  // count of 0.
  EXPECT_EQ(decode(nodeJson({{"reviewThreads", QJsonValue()}})).reviewThreads, std::nullopt);
  EXPECT_EQ(decode(nodeJson({}, {"reviewThreads"})).reviewThreads, std::nullopt);

  // One comment has a null author and the other has no author member. Both stay in the list, but
  // neither matches a login.
  const Node withAuthorless = decode(nodeJson(
      {{"comments", QJsonObject{{"nodes", QJsonArray{QJsonObject{{"author", QJsonValue()}}, QJsonObject{}}},
                                {"pageInfo", QJsonObject{{"hasPreviousPage", true}, {"startCursor", "C"}}}}}}));
  EXPECT_EQ(withAuthorless.comments.nodes.size(), 2u);
  EXPECT_FALSE(withAuthorless.hasCommentBy(QStringLiteral("jane")));
  EXPECT_EQ(withAuthorless.comments.pageInfo.startCursor, QStringLiteral("C"));
}

TEST(GitHubViewerActivityNode, MissingRequiredPartsFailTheWholeNode) {
  // Optional parts may be absent, but a present part must still be well formed: reviewThreads can
  // be left out, yet a totalCount of "2" as text fails the node.
  const struct {
    const char *label;
    QByteArray json;
  } cases[] = {
      {"no opinion", nodeJson({}, {"opinion"})},
      {"no reviews", nodeJson({}, {"reviews"})},
      {"no comments", nodeJson({}, {"comments"})},
      {"review without state",
       nodeJson({{"reviews", QJsonObject{{"nodes", QJsonArray{QJsonObject{{"bodyText", "x"}}}},
                                         {"pageInfo", QJsonObject{{"hasPreviousPage", false}}}}}})},
      {"null review element",
       nodeJson({{"reviews", QJsonObject{{"nodes", QJsonArray{QJsonValue()}},
                                         {"pageInfo", QJsonObject{{"hasPreviousPage", false}}}}}})},
      {"page info without hasPreviousPage",
       nodeJson({{"comments", QJsonObject{{"nodes", QJsonArray{}}, {"pageInfo", QJsonObject{}}}}})},
      {"thread count as text", nodeJson({{"reviewThreads", QJsonObject{{"totalCount", "2"}}}})},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_THROW(decode(c.json), json::DecodingError);
  }
}

TEST(GitHubViewerActivityNode, CommentingReviewsAndTheViewersComments) {
  const struct {
    const char *label;
    const char *review;
    bool commenting;
  } reviews[] = {
      {"summary text", R"({"state":"APPROVED","bodyText":"Looks good"})", true},
      {"empty body", R"({"state":"APPROVED","bodyText":""})", false},
      {"blanks and line breaks only", R"({"state":"APPROVED","bodyText":" \n\t\u00a0\u2028 "})", false},
      {"one inline comment", R"({"state":"APPROVED","comments":{"totalCount":1}})", true},
      {"no inline comments", R"({"state":"COMMENTED","bodyText":null,"comments":{"totalCount":0}})", false},
  };
  for (const auto &c : reviews) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Node::Review::decode(parsed(c.review)).isCommenting(), c.commenting);
  }
  // Case is ignored beyond ASCII, so Ä matches ä, but an accent or a trailing blank still makes a
  // different login.
  const Node::Comment comment = Node::Comment::decode(parsed(R"({"author":{"login":"JÄNE"}})"));
  EXPECT_TRUE(comment.isBy(QStringLiteral("jäne")));
  EXPECT_FALSE(comment.isBy(QStringLiteral("jane")));
  EXPECT_FALSE(comment.isBy(QStringLiteral("jäne ")));
}

TEST(GitHubViewerActivityNode, ReviewStatePrefersTheOpinion) {
  const auto reviews = [](const QJsonArray &nodes) {
    // Leaves out totalCount and the node still decodes, so the failing review rows above, which
    // omit it as well, fail because of their elements.
    return QJsonObject{{"nodes", nodes}, {"pageInfo", QJsonObject{{"hasPreviousPage", false}}}};
  };
  const QJsonArray approvedThenCommented{QJsonObject{{"state", "APPROVED"}}, QJsonObject{{"state", "COMMENTED"}}};
  // The opinion wins although the last review says COMMENTED. Without an opinion the last review
  // in the list decides, not the earlier approval, and with neither there is no state.
  EXPECT_EQ(decode(nodeJson({{"opinion", QJsonObject{{"nodes", QJsonArray{QJsonObject{{"state", "APPROVED"}}}}}},
                             {"reviews", reviews(approvedThenCommented)}}))
                .reviewState(),
            QStringLiteral("APPROVED"));
  EXPECT_EQ(decode(nodeJson({{"reviews", reviews(approvedThenCommented)}})).reviewState(), QStringLiteral("COMMENTED"));
  EXPECT_EQ(decode(nodeJson({})).reviewState(), std::nullopt);
}
