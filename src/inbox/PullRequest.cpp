#include "inbox/PullRequest.h"

#include <QJsonArray>

namespace zorvane {

namespace {

QStringList stringList(std::vector<QString> &&values) {
  return QStringList(std::make_move_iterator(values.begin()), std::make_move_iterator(values.end()));
}

QStringList requiredList(const json::Value &value, const char *key) {
  return stringList(value.required<std::vector<QString>>(key));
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
      {QStringLiteral("labels"), QJsonArray::fromStringList(labels)},
      {QStringLiteral("repositoryIsArchived"), repositoryIsArchived},
      {QStringLiteral("assigneeLogins"), QJsonArray::fromStringList(assigneeLogins)},
      {QStringLiteral("commentCount"), commentCount},
      {QStringLiteral("reviewRequestUsers"), QJsonArray::fromStringList(reviewRequestUsers)},
      {QStringLiteral("reviewRequestTeams"), QJsonArray::fromStringList(reviewRequestTeams)},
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
    object.insert(QStringLiteral("followingReasons"), QJsonArray::fromStringList(*followingReasons));
  if (viewerActivity)
    object.insert(QStringLiteral("viewerActivity"), viewerActivity->toJson());
  return object;
}

PullRequest PullRequest::decode(const json::Value &value) {
  PullRequest pr;
  pr.number = value.required<qint64>("number");
  pr.title = value.required<QString>("title");
  pr.repo = value.required<QString>("repo");
  pr.url = value.required<QUrl>("url");
  pr.isDraft = value.required<bool>("isDraft");
  pr.authorLogin = value.required<QString>("authorLogin");
  pr.createdAt = json::readReferenceDate(value.required<json::Value>("createdAt"));
  pr.updatedAt = json::readReferenceDate(value.required<json::Value>("updatedAt"));
  pr.labels = requiredList(value, "labels");
  pr.repositoryIsArchived = value.required<bool>("repositoryIsArchived");
  pr.reviewDecision = value.optional<QString>("reviewDecision");
  pr.assigneeLogins = requiredList(value, "assigneeLogins");
  pr.commentCount = value.required<qint64>("commentCount");
  pr.reviewRequestUsers = requiredList(value, "reviewRequestUsers");
  pr.reviewRequestTeams = requiredList(value, "reviewRequestTeams");
  pr.checks = value.required<PullRequestCheckSummary>("checks");
  pr.authorAvatarURL = value.optional<QUrl>("authorAvatarURL");
  pr.headBranchName = value.optional<QString>("headBranchName");
  pr.headCommitOID = value.optional<QString>("headCommitOID");
  pr.baseCommitOID = value.optional<QString>("baseCommitOID");
  pr.changedFileCount = value.optional<qint64>("changedFileCount");
  if (auto reasons = value.optional<std::vector<QString>>("followingReasons"))
    pr.followingReasons = stringList(std::move(*reasons));
  pr.viewerActivity = value.optional<PullRequestViewerActivity>("viewerActivity");
  return pr;
}

} // namespace zorvane
