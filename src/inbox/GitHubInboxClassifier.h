#pragma once

#include "inbox/GitHubInbox.h"
#include "inbox/SharedPullRequest.h"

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
// The inbox shares its records with the lists.
GitHubInbox make(std::vector<SharedPullRequest> directReviews, std::vector<SharedPullRequest> teamReviews,
                 std::vector<SharedPullRequest> authored, std::vector<SharedPullRequest> assigned,
                 std::vector<SharedPullRequest> mentioned, std::vector<SharedPullRequest> teamAuthored,
                 std::vector<SharedPullRequest> following, const std::optional<QString> &viewerLogin,
                 const std::vector<QString> &botLogins,
                 const std::optional<QSet<QString>> &teamPriorityRequestIDs = std::nullopt);

} // namespace GitHubInboxClassifier

} // namespace zorvane
