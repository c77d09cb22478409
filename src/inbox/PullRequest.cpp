#include "inbox/PullRequest.h"

#include <QJsonArray>

namespace zorvane {

namespace {

QJsonArray toArray(const std::vector<QString> &list) {
  QJsonArray array;
  for (const QString &item : list)
    array.append(item);
  return array;
}

QString urlText(const QUrl &url) {
  return url.toString(QUrl::FullyEncoded);
}

} // namespace

QJsonObject PullRequest::toJson() const {
  QJsonObject object{
      {QStringLiteral("number"), number},
      {QStringLiteral("title"), title},
      {QStringLiteral("repo"), repo},
      {QStringLiteral("url"), urlText(url)},
      {QStringLiteral("isDraft"), isDraft},
      {QStringLiteral("authorLogin"), authorLogin},
      {QStringLiteral("createdAt"), json::writeReferenceDate(createdAt)},
      {QStringLiteral("updatedAt"), json::writeReferenceDate(updatedAt)},
      {QStringLiteral("labels"), toArray(labels)},
      {QStringLiteral("repositoryIsArchived"), repositoryIsArchived},
      {QStringLiteral("assigneeLogins"), toArray(assigneeLogins)},
      {QStringLiteral("commentCount"), commentCount},
      {QStringLiteral("reviewRequestUsers"), toArray(reviewRequestUsers)},
      {QStringLiteral("reviewRequestTeams"), toArray(reviewRequestTeams)},
      {QStringLiteral("checks"), checks.toJson()},
  };
  if (reviewDecision)
    object.insert(QStringLiteral("reviewDecision"), *reviewDecision);
  if (authorAvatarURL)
    object.insert(QStringLiteral("authorAvatarURL"), urlText(*authorAvatarURL));
  if (headBranchName)
    object.insert(QStringLiteral("headBranchName"), *headBranchName);
  if (headCommitOID)
    object.insert(QStringLiteral("headCommitOID"), *headCommitOID);
  if (baseCommitOID)
    object.insert(QStringLiteral("baseCommitOID"), *baseCommitOID);
  if (changedFileCount)
    object.insert(QStringLiteral("changedFileCount"), *changedFileCount);
  if (followingReasons)
    object.insert(QStringLiteral("followingReasons"), toArray(*followingReasons));
  if (viewerActivity)
    object.insert(QStringLiteral("viewerActivity"), viewerActivity->toJson());
  return object;
}

PullRequest PullRequest::decode(const json::Value &value) {
  PullRequest pr;
  pr.number = value.required<int>("number");
  pr.title = value.required<QString>("title");
  pr.repo = value.required<QString>("repo");
  pr.url = value.required<QUrl>("url");
  pr.isDraft = value.required<bool>("isDraft");
  pr.authorLogin = value.required<QString>("authorLogin");
  pr.createdAt = json::readReferenceDate(value.required<json::Value>("createdAt"));
  pr.updatedAt = json::readReferenceDate(value.required<json::Value>("updatedAt"));
  pr.labels = value.required<std::vector<QString>>("labels");
  pr.repositoryIsArchived = value.required<bool>("repositoryIsArchived");
  pr.reviewDecision = value.optional<QString>("reviewDecision");
  pr.assigneeLogins = value.required<std::vector<QString>>("assigneeLogins");
  pr.commentCount = value.required<int>("commentCount");
  pr.reviewRequestUsers = value.required<std::vector<QString>>("reviewRequestUsers");
  pr.reviewRequestTeams = value.required<std::vector<QString>>("reviewRequestTeams");
  pr.checks = value.required<PullRequestCheckSummary>("checks");
  pr.authorAvatarURL = value.optional<QUrl>("authorAvatarURL");
  pr.headBranchName = value.optional<QString>("headBranchName");
  pr.headCommitOID = value.optional<QString>("headCommitOID");
  pr.baseCommitOID = value.optional<QString>("baseCommitOID");
  pr.changedFileCount = value.optional<int>("changedFileCount");
  pr.followingReasons = value.optional<std::vector<QString>>("followingReasons");
  pr.viewerActivity = value.optional<PullRequestViewerActivity>("viewerActivity");
  return pr;
}

} // namespace zorvane
