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
// The lists are taken by value: pass rvalues to move their records into the inbox.
GitHubInbox make(std::vector<PullRequest> directReviews, std::vector<PullRequest> teamReviews,
                 std::vector<PullRequest> authored, std::vector<PullRequest> assigned,
                 std::vector<PullRequest> mentioned, std::vector<PullRequest> teamAuthored,
                 std::vector<PullRequest> following, const std::optional<QString> &viewerLogin,
                 const std::vector<QString> &botLogins,
                 const std::optional<QSet<QString>> &teamPriorityRequestIDs = std::nullopt);

} // namespace GitHubInboxClassifier

} // namespace zorvane
