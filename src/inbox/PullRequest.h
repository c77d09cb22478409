#pragma once

#include "inbox/PullRequestCheckSummary.h"
#include "inbox/PullRequestViewerActivity.h"
#include "platform/Json.h"
#include "platform/JsonWriter.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace zorvane {

// One open pull request as it travels through a refresh, the inbox and the notification history.
// Its lists are implicitly shared, so the many copies a refresh makes do not allocate.
struct PullRequest {
  qint64 number = 0;
  QString title;
  QString repo; // "owner/name"
  QUrl url;
  bool isDraft = false;
  QString authorLogin;
  QDateTime createdAt;
  QDateTime updatedAt;
  QStringList labels;

  // Filled in or replaced by later stages of a refresh.
  bool repositoryIsArchived = false;
  std::optional<QString> reviewDecision; // "APPROVED", "CHANGES_REQUESTED", "REVIEW_REQUIRED"
  QStringList assigneeLogins;
  qint64 commentCount = 0;
  QStringList reviewRequestUsers;
  QStringList reviewRequestTeams; // "org/slug"
  PullRequestCheckSummary checks = PullRequestCheckSummary::unknown;
  std::optional<QUrl> authorAvatarURL;
  std::optional<QString> headBranchName;
  std::optional<QString> headCommitOID;
  std::optional<QString> baseCommitOID;
  std::optional<qint64> changedFileCount;
  // Titles of the following sources that selected it; none when it did not come from them.
  std::optional<QStringList> followingReasons;
  std::optional<PullRequestViewerActivity> viewerActivity;

  bool operator==(const PullRequest &) const = default;

  // Keys are the field names; absent optionals are left out; dates are seconds since 2001-01-01.
  QJsonObject toJson() const;
  void write(json::Writer &writer) const;
  static PullRequest decode(const json::Value &value);
};

} // namespace zorvane
