#include "inbox/PullRequestViewerActivity.h"

namespace zorvane {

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
  QJsonObject object{{QStringLiteral("hasCommented"), hasCommented}};
  if (reviewState)
    object.insert(QStringLiteral("reviewState"), *reviewState);
  return object;
}

PullRequestViewerActivity PullRequestViewerActivity::decode(const json::Value &value) {
  PullRequestViewerActivity activity;
  activity.reviewState = value.optional<QString>("reviewState");
  activity.hasCommented = value.required<bool>("hasCommented");
  return activity;
}

} // namespace zorvane
