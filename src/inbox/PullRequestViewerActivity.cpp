/*
 * Turns the viewer's review state and comment flag into card labels, and stores both fields as
 * JSON.
 */
#include "inbox/PullRequestViewerActivity.h"

namespace zorvane {

using namespace Qt::StringLiterals;

// The review label comes before the comment label. A "COMMENTED" review gives "You reviewed" when
// hasCommented is false and just "You commented" when it is true. The state is compared exactly,
// and one not named here, such as "DISMISSED", reads as "You reviewed".
QStringList PullRequestViewerActivity::labels() const {
  QStringList labels;
  if (reviewState) {
    if (*reviewState == QLatin1String("APPROVED"))
      labels.push_back(QStringLiteral("You approved"));
    else if (*reviewState == QLatin1String("CHANGES_REQUESTED"))
      labels.push_back(QStringLiteral("You requested changes"));
    else if (*reviewState == QLatin1String("COMMENTED")) {
      // A review that only commented reads as "You commented" below.
      if (!hasCommented)
        labels.push_back(QStringLiteral("You reviewed"));
    } else
      labels.push_back(QStringLiteral("You reviewed"));
  }
  if (hasCommented)
    labels.push_back(QStringLiteral("You commented"));
  return labels;
}

QJsonObject PullRequestViewerActivity::toJson() const {
  return json::Writer::object(*this);
}

void PullRequestViewerActivity::write(json::Writer &w) const {
  w.beginObject();
  w.member("reviewState"_L1, reviewState);
  w.member("hasCommented"_L1, hasCommented);
  w.endObject();
}

PullRequestViewerActivity PullRequestViewerActivity::decode(const json::Value &value) {
  PullRequestViewerActivity activity;
  // A missing state is valid and means no review; the flag must be present.
  activity.reviewState = value.optional<QString>("reviewState");
  activity.hasCommented = value.required<bool>("hasCommented");
  return activity;
}

} // namespace zorvane
