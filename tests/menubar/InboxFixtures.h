/*
 * Supplies pull requests, a filled inbox and avatar pictures to the tests of cards and lists. The
 * pull requests start from makePullRequest and have only some fields overwritten, so what a helper
 * leaves alone keeps that function's defaults. Update times are counted back from fixtureNow(),
 * which tests also pass on as the present, so relative times on the cards agree with the ages set
 * here.
 */
#pragma once

#include "inbox/GitHubInbox.h"
#include "support/PullRequestFixtures.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>

namespace zorvane::test {

// A pull request as the popover fixtures use it: `number` in `repo` by `author`.
inline PullRequest card(const QString &repo, qint64 number, const QString &title, const QString &author) {
  // The number is narrowed to int here, so it must fit one; the largest that richInbox uses is
  // 123456.
  PullRequest pr = makePullRequest(repo, int(number));
  pr.title = title;
  pr.authorLogin = author;
  return pr;
}

// Pull request `number` in `repo`, opened and last updated `minutesAgo` minutes before the fixtures' now.
inline PullRequest numberedPullRequest(const QString &repo, int number, int minutesAgo) {
  PullRequest pr = makePullRequest(repo, number);
  // A larger minutesAgo means an older pull request: 10 puts it 600 seconds before fixtureNow().
  // Lists built with growing values therefore start out newest first.
  pr.updatedAt = fixtureNow().addSecs(-60 * minutesAgo);
  pr.createdAt = pr.updatedAt;
  return pr;
}

// An inbox with something in every section and every kind of badge, for screenshots and layout.
// Avatars point at `avatarBase` + "/avatars/<login>.png" when it is given.
inline GitHubInbox richInbox(const QString &avatarBase = {}) {
  // Call this only after card() has set authorLogin, because the path is built from it: "bob" ends
  // in "/avatars/bob.png". Entries that skip it, the mention and the bot, keep the avatar
  // makePullRequest gave them.
  auto avatar = [&](PullRequest &pr) {
    if (!avatarBase.isEmpty())
      pr.authorAvatarURL = QUrl(avatarBase + QStringLiteral("/avatars/") + pr.authorLogin + QStringLiteral(".png"));
  };
  GitHubInbox inbox;

  PullRequest team = card("acme/platform", 1812, "Move the session cache to the shared store", "bob");
  team.reviewDecision = "APPROVED";
  // The numbers are total, passed, failed and pending, in that order. In each entry of this inbox
  // the last three add up to the first, as in 12 = 9 + 2 + 1 further down.
  team.checks = {PullRequestCheckState::passing, 14, 14, 0, 0, PullRequestCheckSummary::Scope::required, true};
  team.commentCount = 3;
  team.updatedAt = fixtureNow().addSecs(-2 * 3600);
  avatar(team);
  inbox.myTeam.push_back(team);

  PullRequest draft = card("acme/app", 42,
                           "Draft: a much longer title that needs two lines to say what this pull "
                           "request changes in the settings window and why",
                           "alice");
  draft.isDraft = true;
  draft.checks = {PullRequestCheckState::pending, 6, 3, 0, 3, PullRequestCheckSummary::Scope::all, true};
  draft.headBranchName = "alice/settings-window";
  draft.updatedAt = fixtureNow().addSecs(-15 * 60);
  avatar(draft);
  inbox.yourDrafts.push_back(draft);

  // The markup has to appear letter for letter. A view that took the title for rich text would
  // swallow the tags.
  PullRequest mine = card("acme/app", 57, "Fix <b>bold</b> & <img src=x> titles shown as markup", "alice");
  mine.reviewDecision = "CHANGES_REQUESTED";
  mine.checks = {PullRequestCheckState::failing, 12, 9, 2, 1, PullRequestCheckSummary::Scope::required, true};
  mine.commentCount = 12;
  // The first field is the state of the viewer's own review and the second whether they commented,
  // so this card shows a comment without a review.
  mine.viewerActivity = PullRequestViewerActivity{std::nullopt, true};
  mine.updatedAt = fixtureNow().addDays(-3);
  avatar(mine);
  inbox.waitingForReviewOrChecks.push_back(mine);

  PullRequest review = card("very-long-organisation-name/an-even-longer-repository-name-for-the-middle", 123456,
                            "Review me: rate-limit the notification poll", "carol-the-reviewer");
  review.checks = {PullRequestCheckState::failing, 4, 3, 1, 0, PullRequestCheckSummary::Scope::optional, true};
  review.repositoryIsArchived = true;
  review.viewerActivity = PullRequestViewerActivity{QStringLiteral("DISMISSED"), false};
  review.updatedAt = fixtureNow().addDays(-40);
  avatar(review);
  inbox.needsYourReview.push_back(review);

  PullRequest mention = card("monorepo", 7, "Mentioned you in the release checklist", "dave");
  // Zero counts with a false last flag are labelled "Checks incomplete"; the card does not drop
  // the label.
  mention.checks = {PullRequestCheckState::unknown, 0, 0, 0, 0, PullRequestCheckSummary::Scope::all, false};
  mention.viewerActivity = PullRequestViewerActivity{QStringLiteral("APPROVED"), true};
  mention.commentCount = 1;
  mention.updatedAt = fixtureNow().addDays(-9);
  inbox.mentioned.push_back(mention);

  for (int i = 0; i < 3; ++i) {
    PullRequest teamReview =
        card("acme/infra", 300 + i, QStringLiteral("Team review %1: bump the base image").arg(i + 1), "erin");
    teamReview.reviewDecision = "REVIEW_REQUIRED";
    // The three cards are 5, 6 and 7 hours old, so their order by update time is unambiguous.
    teamReview.updatedAt = fixtureNow().addSecs(-3600 * (i + 5));
    teamReview.viewerActivity = PullRequestViewerActivity{QStringLiteral("CHANGES_REQUESTED"), false};
    avatar(teamReview);
    inbox.needsTeamsReview.push_back(teamReview);
  }

  PullRequest bot = card("acme/app", 99, "Bump the JSON reader from 3.1 to 3.2", "dependabot[bot]");
  bot.checks = {PullRequestCheckState::passing, 2, 2, 0, 0, PullRequestCheckSummary::Scope::all, true};
  bot.updatedAt = fixtureNow().addDays(-400);
  inbox.botPRs.push_back(bot);

  PullRequest followed = card("octo/widgets", 8, "Followed: new layout engine", "frank");
  followed.followingReasons = QStringList{"Code owners", "Team repositories"};
  followed.updatedAt = fixtureNow().addSecs(-30);
  avatar(followed);
  inbox.following.push_back(followed);
  return inbox;
}

// A small round picture in one colour with a letter, served as an avatar.
inline QByteArray avatarPng(const QString &login) {
  QImage image(64, 64, QImage::Format_ARGB32);
  const QColor colors[] = {QColor(0xe0, 0x7a, 0x5f), QColor(0x3d, 0x85, 0xc6), QColor(0x81, 0xb2, 0x9a),
                           QColor(0xf2, 0xcc, 0x8f), QColor(0x8e, 0x7d, 0xbe)};
  // The remainder keeps the index within 0 to 4, so the divisor must follow the number of colours.
  // Equal logins get equal colours.
  image.fill(colors[qHash(login) % 5]);
  QPainter p(&image);
  p.setPen(Qt::white);
  QFont font = p.font();
  font.setPixelSize(34);
  font.setBold(true);
  p.setFont(font);
  p.drawText(image.rect(), Qt::AlignCenter, login.left(1).toUpper());
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // The format is named because a buffer has no file name to take it from.
  image.save(&buffer, "PNG");
  return bytes;
}

} // namespace zorvane::test
