/*
 * Decodes what the viewer did on one pull request and answers questions about it. decode() works
 * from the top down, each record reading its own part, and the query methods then only read the
 * stored nodes. Their answers cover just the nodes held here; hasPreviousPage tells whether older
 * entries exist.
 */
#include "github/GitHubViewerActivityNode.h"

#include <algorithm>

namespace zorvane {

using Node = GitHubViewerActivityNode;

Node::Count Node::Count::decode(const json::Value &value) {
  return {value.required<qint64>("totalCount")};
}

bool Node::Review::isCommenting() const {
  // A body of blanks does not count: "  " with 0 inline comments gives false, while an absent body
  // with 1 gives true.
  return (bodyText && !bodyText->trimmed().isEmpty()) || (comments && comments->totalCount >= 1);
}

Node::Review Node::Review::decode(const json::Value &value) {
  return {value.required<QString>("state"), value.optional<QString>("bodyText"), value.optional<Count>("comments")};
}

Node::PageInfo Node::PageInfo::decode(const json::Value &value) {
  return {value.required<bool>("hasPreviousPage"), value.optional<QString>("startCursor")};
}

Node::Opinion Node::Opinion::decode(const json::Value &value) {
  return {value.required<std::vector<Review>>("nodes")};
}

Node::Reviews Node::Reviews::decode(const json::Value &value) {
  return {value.optional<qint64>("totalCount"), value.required<std::vector<Review>>("nodes"),
          value.required<PageInfo>("pageInfo")};
}

Node::Comment::Author Node::Comment::Author::decode(const json::Value &value) {
  return {value.optional<QString>("login")};
}

bool Node::Comment::isBy(const QString &viewer) const {
  // A comment without an author or login matches nobody.
  return author && author->login && author->login->compare(viewer, Qt::CaseInsensitive) == 0;
}

Node::Comment Node::Comment::decode(const json::Value &value) {
  return {value.optional<Author>("author")};
}

Node::Comments Node::Comments::decode(const json::Value &value) {
  return {value.required<std::vector<Comment>>("nodes"), value.required<PageInfo>("pageInfo")};
}

bool Node::hasCommentingReview() const {
  return std::any_of(reviews.nodes.begin(), reviews.nodes.end(), [](const Review &r) { return r.isCommenting(); });
}

bool Node::hasCommentBy(const QString &viewer) const {
  return std::any_of(comments.nodes.begin(), comments.nodes.end(),
                     [&viewer](const Comment &c) { return c.isBy(viewer); });
}

std::optional<QString> Node::reviewState() const {
  // The last element is taken as the newest, so the nodes must arrive in chronological order. Even
  // one opinion hides the reviews: opinion "APPROVED" with a later review "COMMENTED" gives
  // "APPROVED".
  if (!opinion.nodes.empty())
    return opinion.nodes.back().state;
  if (!reviews.nodes.empty())
    return reviews.nodes.back().state;
  return std::nullopt;
}

Node Node::decode(const json::Value &value) {
  return {value.optional<Count>("reviewThreads"), value.required<Opinion>("opinion"),
          value.required<Reviews>("reviews"), value.required<Comments>("comments")};
}

} // namespace zorvane
