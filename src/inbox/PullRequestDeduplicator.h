#pragma once

#include "inbox/PullRequest.h"
#include "inbox/SharedPullRequest.h"

#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace zorvane {

// The pull-request identity key ("owner/name#number") and de-duplication by it.
namespace PullRequestDeduplicator {

// The normalised "owner/name" key of a repository text, taken from the URL when the text is blank.
QString repositoryKey(const QString &repository, const std::optional<QUrl> &url = std::nullopt);

// Repository key of the record's repo and url, "#", number.
QString identity(const PullRequest &pullRequest);

// The same keys appended to `out`: for loops over long lists, which reuse one buffer because a
// new string per key would dominate their cost.
void appendRepositoryKey(QString &out, const QString &repository, const QUrl *url);
void appendIdentity(QString &out, const PullRequest &pullRequest);

// The list without later duplicates by identity, first occurrences in input order. Taken by value:
// pass an rvalue to de-duplicate in place. For lists of PullRequest and of SharedPullRequest.
template <typename Record> std::vector<Record> byURL(std::vector<Record> pullRequests);
// A list written in place, {a, b}.
inline std::vector<PullRequest> byURL(std::vector<PullRequest> pullRequests) {
  return byURL<PullRequest>(std::move(pullRequests));
}
// byURL() of a list whose records are done changing, as shared records: each kept record is moved
// once, straight into its own; a duplicate never becomes one.
std::vector<SharedPullRequest> sharedByURL(std::vector<PullRequest> pullRequests);

} // namespace PullRequestDeduplicator

} // namespace zorvane
