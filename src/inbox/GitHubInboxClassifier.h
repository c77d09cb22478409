#pragma once

#include "inbox/GitHubInbox.h"
#include "inbox/PullRequest.h"

#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace zorvane {

// Turns the fetched source lists into the inbox, placing every pull request at most once.
namespace GitHubInboxClassifier {

// `botLogins` are the configured extra bot logins. `teamPriorityRequestIDs` are the identities of
// the pull requests that request the viewer's or the viewer's teams' review; none derives them
// from `directReviews` and `teamReviews`.
GitHubInbox make(const std::vector<PullRequest> &directReviews, const std::vector<PullRequest> &teamReviews,
                 const std::vector<PullRequest> &authored, const std::vector<PullRequest> &assigned,
                 const std::vector<PullRequest> &mentioned, const std::vector<PullRequest> &teamAuthored,
                 const std::vector<PullRequest> &following, const std::optional<QString> &viewerLogin,
                 const std::vector<QString> &botLogins,
                 const std::optional<QSet<QString>> &teamPriorityRequestIDs = std::nullopt);

} // namespace GitHubInboxClassifier

} // namespace zorvane
