/*
 * Stores a pull request as a JSON object and reads it back. write() lays the fields out, with the
 * check summary and the viewer activity writing their own nested objects; toJson() builds its
 * object through the same writer type. decode() looks the fields up under the same key texts, so a
 * key renamed in one of the two must be renamed in the other. Fields that are optional in the
 * record are read as optional, while the others are required.
 */
#include "inbox/PullRequest.h"

namespace zorvane {

using namespace Qt::StringLiterals;

namespace {

// Moves the strings out of `values` rather than copying them, so the vector's contents must not be
// read afterwards.
QStringList stringList(std::vector<QString> &&values) {
  return QStringList(std::make_move_iterator(values.begin()), std::make_move_iterator(values.end()));
}

QStringList requiredList(const json::Value &value, const char *key) {
  return stringList(value.required<std::vector<QString>>(key));
}

// Percent-encoded text: a space in a path is written as %20.
QString urlText(const QUrl &url) {
  return url.toString(QUrl::FullyEncoded);
}

} // namespace

QJsonObject PullRequest::toJson() const {
  return json::Writer::object(*this);
}

void PullRequest::write(json::Writer &w) const {
  w.beginObject();
  w.member("number"_L1, number);
  w.member("title"_L1, title);
  w.member("repo"_L1, repo);
  w.member("url"_L1, urlText(url));
  w.member("isDraft"_L1, isDraft);
  w.member("authorLogin"_L1, authorLogin);
  w.dateMember("createdAt"_L1, createdAt);
  w.dateMember("updatedAt"_L1, updatedAt);
  w.member("labels"_L1, labels);
  w.member("repositoryIsArchived"_L1, repositoryIsArchived);
  w.member("reviewDecision"_L1, reviewDecision);
  w.member("assigneeLogins"_L1, assigneeLogins);
  w.member("commentCount"_L1, commentCount);
  w.member("reviewRequestUsers"_L1, reviewRequestUsers);
  w.member("reviewRequestTeams"_L1, reviewRequestTeams);
  // key() only names the member; the nested write() supplies its value, so the two calls must stay
  // together and in this order.
  w.key("checks"_L1);
  checks.write(w);
  // The test comes first because urlText() needs a real URL: an empty optional must not be
  // dereferenced.
  if (authorAvatarURL)
    w.member("authorAvatarURL"_L1, urlText(*authorAvatarURL));
  w.member("headBranchName"_L1, headBranchName);
  w.member("headCommitOID"_L1, headCommitOID);
  w.member("baseCommitOID"_L1, baseCommitOID);
  w.member("changedFileCount"_L1, changedFileCount);
  w.member("followingReasons"_L1, followingReasons);
  if (viewerActivity) {
    w.key("viewerActivity"_L1);
    viewerActivity->write(w);
  }
  w.endObject();
}

PullRequest PullRequest::decode(const json::Value &value) {
  PullRequest pr;
  pr.number = value.required<qint64>("number");
  pr.title = value.required<QString>("title");
  pr.repo = value.required<QString>("repo");
  pr.url = value.required<QUrl>("url");
  pr.isDraft = value.required<bool>("isDraft");
  pr.authorLogin = value.required<QString>("authorLogin");
  // Dates are fetched as raw JSON values and converted here, the counterpart of dateMember() in
  // write().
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
  // Without a stored list the field stays unset, which operator== treats as different from an
  // empty list.
  if (auto reasons = value.optional<std::vector<QString>>("followingReasons"))
    pr.followingReasons = stringList(std::move(*reasons));
  pr.viewerActivity = value.optional<PullRequestViewerActivity>("viewerActivity");
  return pr;
}

} // namespace zorvane
