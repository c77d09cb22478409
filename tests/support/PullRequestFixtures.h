#pragma once

#include "inbox/PullRequest.h"
#include "inbox/SharedPullRequest.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <ostream>

#include "support/QtPrinters.h"

namespace zorvane::test {

// The fixed "now" of pull-request fixtures.
inline QDateTime fixtureNow() {
  return QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
}

// A plain ready pull request by "alice" in `repo`, created a day and updated an hour before fixtureNow().
inline PullRequest makePullRequest(const QString &repo = QStringLiteral("owner/repo"), qint64 number = 1) {
  PullRequest pr;
  pr.number = number;
  pr.title = QStringLiteral("Pull request %1").arg(number);
  pr.repo = repo;
  pr.url = QUrl(QStringLiteral("https://github.com/%1/pull/%2").arg(repo).arg(number));
  pr.authorLogin = QStringLiteral("alice");
  pr.createdAt = fixtureNow().addDays(-1);
  pr.updatedAt = fixtureNow().addSecs(-3600);
  return pr;
}

// A pull request with every optional field set and no field at its default.
inline PullRequest fullyPopulatedPullRequest() {
  PullRequest pr = makePullRequest(QStringLiteral("Owner/Repo"), 42);
  pr.title = QStringLiteral("Fix the widget — ünïcode");
  pr.isDraft = true;
  pr.authorLogin = QStringLiteral("octocat");
  pr.createdAt = QDateTime(QDate(2024, 3, 2), QTime(8, 15, 30, 250), Qt::UTC);
  pr.updatedAt = QDateTime(QDate(2024, 4, 5), QTime(9, 1, 2), Qt::UTC);
  pr.labels = {QStringLiteral("bug"), QStringLiteral("needs review")};
  pr.repositoryIsArchived = true;
  pr.reviewDecision = QStringLiteral("CHANGES_REQUESTED");
  pr.assigneeLogins = {QStringLiteral("bob")};
  pr.commentCount = 7;
  pr.reviewRequestUsers = {QStringLiteral("carol"), QStringLiteral("dave")};
  pr.reviewRequestTeams = {QStringLiteral("org/core")};
  pr.checks = {PullRequestCheckState::failing, 5, 3, 1, 1, PullRequestCheckSummary::Scope::required, false};
  pr.authorAvatarURL = QUrl(QStringLiteral("https://avatars.githubusercontent.com/u/1?v=4"));
  pr.headBranchName = QStringLiteral("feature/widget");
  pr.headCommitOID = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
  pr.baseCommitOID = QStringLiteral("89abcdef0123456789abcdef0123456789abcdef");
  pr.changedFileCount = 12;
  pr.followingReasons = QStringList{QStringLiteral("Code owners"), QStringLiteral("Team repositories")};
  pr.viewerActivity = PullRequestViewerActivity{QStringLiteral("APPROVED"), true};
  return pr;
}

} // namespace zorvane::test

namespace zorvane {
// Readable failures: the identity-like part of a pull request.
inline void PrintTo(const PullRequest &pr, std::ostream *os) {
  *os << pr.repo.toStdString() << '#' << pr.number << " \"" << pr.title.toStdString() << '"';
}
inline void PrintTo(const SharedPullRequest &pr, std::ostream *os) {
  PrintTo(*pr, os);
}
} // namespace zorvane
