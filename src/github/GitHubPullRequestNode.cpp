/*
 * Reads a pull-request object of a GraphQL answer in two steps. The decode() methods mirror the
 * JSON, each nested record reading its own keys, and keep absent values as empty optionals.
 * model() then decides what may be missing: it refuses a node without its core values and fills in
 * or skips the rest. Lists are optional twice, as a whole and for each element, so model() tests
 * both before reading.
 */
#include "github/GitHubPullRequestNode.h"

#include "github/GitHubDecoding.h"

namespace zorvane {

using GitHubDecoding::optionalNodes;

GitHubPullRequestNode::Repository GitHubPullRequestNode::Repository::decode(const json::Value &value) {
  return {value.optional<QString>("nameWithOwner"), value.optional<bool>("isArchived")};
}

GitHubPullRequestNode::Author GitHubPullRequestNode::Author::decode(const json::Value &value) {
  return {value.optional<QString>("login"), value.optional<QUrl>("avatarUrl")};
}

GitHubPullRequestNode::Label GitHubPullRequestNode::Label::decode(const json::Value &value) {
  return {value.optional<QString>("name")};
}

GitHubPullRequestNode::Labels GitHubPullRequestNode::Labels::decode(const json::Value &value) {
  return {optionalNodes<Label>(value, "nodes")};
}

GitHubPullRequestNode::Assignees GitHubPullRequestNode::Assignees::decode(const json::Value &value) {
  return {optionalNodes<Author>(value, "nodes")};
}

GitHubPullRequestNode::Comments GitHubPullRequestNode::Comments::decode(const json::Value &value) {
  return {value.optional<qint64>("totalCount")};
}

GitHubPullRequestNode::Reviewer GitHubPullRequestNode::Reviewer::decode(const json::Value &value) {
  return {value.optional<QString>("login"), value.optional<QString>("slug"),
          value.optional<GitHubOrganization>("organization")};
}

GitHubPullRequestNode::ReviewRequest GitHubPullRequestNode::ReviewRequest::decode(const json::Value &value) {
  return {value.optional<Reviewer>("requestedReviewer")};
}

GitHubPullRequestNode::ReviewRequests GitHubPullRequestNode::ReviewRequests::decode(const json::Value &value) {
  return {optionalNodes<ReviewRequest>(value, "nodes")};
}

// Assigns member by member, so each key stands beside its field; with this many optionals of the
// same type, a positional list could swap two of them unnoticed.
GitHubPullRequestNode GitHubPullRequestNode::decode(const json::Value &value) {
  GitHubPullRequestNode node;
  node.number = value.optional<qint64>("number");
  node.title = value.optional<QString>("title");
  node.url = value.optional<QUrl>("url");
  node.isDraft = value.optional<bool>("isDraft");
  node.createdAt = GitHubDecoding::optionalDate(value, "createdAt");
  node.updatedAt = GitHubDecoding::optionalDate(value, "updatedAt");
  node.reviewDecision = value.optional<QString>("reviewDecision");
  node.headRefName = value.optional<QString>("headRefName");
  node.headRefOid = value.optional<QString>("headRefOid");
  node.baseRefOid = value.optional<QString>("baseRefOid");
  node.changedFiles = value.optional<qint64>("changedFiles");
  node.repository = value.optional<Repository>("repository");
  node.author = value.optional<Author>("author");
  node.labels = value.optional<Labels>("labels");
  node.assignees = value.optional<Assignees>("assignees");
  node.comments = value.optional<Comments>("comments");
  node.reviewRequests = value.optional<ReviewRequests>("reviewRequests");
  node.statusCheckRollup = value.optional<GitHubStatusCheckRollup>("statusCheckRollup");
  return node;
}

std::optional<PullRequest> GitHubPullRequestNode::model() const {
  // The unchecked dereferences of these values below depend on this test; a field that becomes
  // mandatory must be added here first.
  if (!number || !title || !url || !isDraft || !createdAt || !updatedAt || !repository || !repository->nameWithOwner ||
      !author || !author->login)
    return std::nullopt;

  PullRequest pr;
  pr.number = *number;
  pr.title = *title;
  pr.url = *url;
  pr.isDraft = *isDraft;
  pr.createdAt = *createdAt;
  pr.updatedAt = *updatedAt;
  pr.repo = *repository->nameWithOwner;
  pr.authorLogin = *author->login;
  pr.authorAvatarURL = author->avatarURL;
  if (labels && labels->nodes) {
    for (const auto &label : *labels->nodes) {
      // A null list element or a label without a name is skipped and does not cost the whole pull
      // request.
      if (label && label->name)
        pr.labels.push_back(*label->name);
    }
  }
  // An absent archive flag counts as not archived.
  pr.repositoryIsArchived = repository->isArchived.value_or(false);
  pr.reviewDecision = reviewDecision;
  if (assignees && assignees->nodes) {
    for (const auto &assignee : *assignees->nodes) {
      if (assignee && assignee->login)
        pr.assigneeLogins.push_back(*assignee->login);
    }
  }
  // Zero stands both for no comments and for a count that did not arrive.
  pr.commentCount = comments ? comments->totalCount.value_or(0) : 0;
  if (reviewRequests && reviewRequests->nodes) {
    for (const auto &request : *reviewRequests->nodes) {
      if (!request || !request->requestedReviewer)
        continue;
      // A reviewer with neither a login nor a slug adds nothing to either list.
      const Reviewer &reviewer = *request->requestedReviewer;
      if (reviewer.login)
        pr.reviewRequestUsers.push_back(*reviewer.login);
      // A team needs both parts, since its slug is unique only within an organization:
      // organization "octo" and slug "core" give "octo/core".
      if (reviewer.slug && reviewer.organization)
        pr.reviewRequestTeams.push_back(reviewer.organization->login + QLatin1Char('/') + *reviewer.slug);
    }
  }
  // A commit without a roll-up gets the same unknown value as a roll-up without checks.
  pr.checks = statusCheckRollup ? statusCheckRollup->summary() : PullRequestCheckSummary::unknown;
  pr.headBranchName = headRefName;
  pr.headCommitOID = headRefOid;
  pr.baseCommitOID = baseRefOid;
  pr.changedFileCount = changedFiles;
  return pr;
}

} // namespace zorvane
