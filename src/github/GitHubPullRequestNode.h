#pragma once

#include "github/GitHubOrganization.h"
#include "github/GitHubStatusCheckRollup.h"
#include "inbox/PullRequest.h"
#include "platform/Json.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace zorvane {

// A pull-request object of GitHub's GraphQL answers. Every field is optional:
// a search hit that is not a pull request arrives as an empty object.
struct GitHubPullRequestNode {
  struct Repository {
    std::optional<QString> nameWithOwner;
    std::optional<bool> isArchived;
    static Repository decode(const json::Value &value);
  };
  struct Author {
    std::optional<QString> login;
    std::optional<QUrl> avatarURL; // key "avatarUrl"
    static Author decode(const json::Value &value);
  };
  struct Label {
    std::optional<QString> name;
    static Label decode(const json::Value &value);
  };
  struct Labels {
    std::optional<std::vector<std::optional<Label>>> nodes;
    static Labels decode(const json::Value &value);
  };
  struct Assignees {
    std::optional<std::vector<std::optional<Author>>> nodes;
    static Assignees decode(const json::Value &value);
  };
  struct Comments {
    std::optional<qint64> totalCount;
    static Comments decode(const json::Value &value);
  };
  // A user (login) or a team (slug and organization).
  struct Reviewer {
    std::optional<QString> login;
    std::optional<QString> slug;
    std::optional<GitHubOrganization> organization;
    static Reviewer decode(const json::Value &value);
  };
  struct ReviewRequest {
    std::optional<Reviewer> requestedReviewer;
    static ReviewRequest decode(const json::Value &value);
  };
  struct ReviewRequests {
    std::optional<std::vector<std::optional<ReviewRequest>>> nodes;
    static ReviewRequests decode(const json::Value &value);
  };

  std::optional<qint64> number;
  std::optional<QString> title;
  std::optional<QUrl> url;
  std::optional<bool> isDraft;
  std::optional<QDateTime> createdAt;
  std::optional<QDateTime> updatedAt;
  std::optional<QString> reviewDecision;
  std::optional<QString> headRefName;
  std::optional<QString> headRefOid;
  std::optional<QString> baseRefOid;
  std::optional<qint64> changedFiles;
  std::optional<Repository> repository;
  std::optional<Author> author;
  std::optional<Labels> labels;
  std::optional<Assignees> assignees;
  std::optional<Comments> comments;
  std::optional<ReviewRequests> reviewRequests;
  std::optional<GitHubStatusCheckRollup> statusCheckRollup;

  // The pull request, or none when the node lacks number, title, url, draft
  // flag, creation or update date, repository name or author login.
  std::optional<PullRequest> model() const;

  // A wrong JSON type anywhere, a bad date or an unparsable URL throws json::DecodingError.
  static GitHubPullRequestNode decode(const json::Value &value);
};

} // namespace zorvane
