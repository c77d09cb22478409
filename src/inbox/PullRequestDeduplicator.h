#pragma once

#include "inbox/PullRequest.h"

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

// The list without later duplicates by identity, first occurrences in input order.
std::vector<PullRequest> byURL(const std::vector<PullRequest> &pullRequests);

} // namespace PullRequestDeduplicator

} // namespace zorvane
