/*
 * Checks how a pull request becomes a drawn card: content turns the record and a present time into
 * texts, symbols and colours, layout places them for a width, and paint draws the result. The
 * shortcuts height, showsTheSame and sameText are held against the full computation they stand in
 * for, so a change on one side has to be matched on the other. Tables of cases carry much of the
 * checking, with SCOPED_TRACE naming the case that failed. The cutting of texts and the wording of
 * relative times are tested here as well.
 */
#include "menubar/InboxPRCard.h"

#include "InboxFixtures.h"
#include "menubar/RelativeTime.h"
#include "menubar/TextFitting.h"
#include "support/FakeDesktop.h"
#include "support/PullRequestFixtures.h"
#include "support/Screenshots.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

#include <functional>

namespace zorvane {
namespace {

using Color = ZorvaneTheme::Color;
using Scope = PullRequestCheckSummary::Scope;
using State = PullRequestCheckState;
using Label = InboxPRCard::Label;

// Being a draft outranks the decision, so an approved draft still reads "Not ready". The decision
// is matched without regard to case, and a missing one gives the same badge as REVIEW_REQUIRED.
TEST(InboxPRCard, StatusBadgeByDraftAndDecision) {
  struct Case {
    const char *label;
    bool draft;
    std::optional<QString> decision;
    Label expected;
  };
  const Case cases[] = {
      {"draft wins over approval", true, QString("APPROVED"), {"Not ready", "circle.fill", Color::secondaryForeground}},
      {"approved", false, QString("APPROVED"), {"Approved", "checkmark.circle.fill", Color::secondary}},
      {"lower case approved", false, QString("approved"), {"Approved", "checkmark.circle.fill", Color::secondary}},
      {"changes requested",
       false,
       QString("CHANGES_REQUESTED"),
       {"Changes requested", "exclamationmark.circle.fill", Color::destructive}},
      {"review required", false, QString("REVIEW_REQUIRED"), {"Awaiting approval", "circle.fill", Color::warning}},
      {"no decision", false, std::nullopt, {"Awaiting approval", "circle.fill", Color::warning}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    PullRequest pr = test::makePullRequest();
    pr.isDraft = c.draft;
    pr.reviewDecision = c.decision;
    EXPECT_EQ(InboxPRCard::statusBadge(pr), c.expected);
  }
}

// Only the first slash splits the name: "a/b/c" gives "a/" and a bold "b/c", with the slash
// staying on the owner's side. Without a slash there is no owner run, while an empty repository
// still yields an empty bold run.
TEST(InboxPRCard, RepositoryLineRunsAndBoldName) {
  struct Case {
    const char *repo;
    std::vector<InboxPRCard::TextRun> runs;
  };
  // Number and author share one run, joined by a middle dot. Each case uses number 7 and author
  // bob, so the last run is the same throughout.
  const QString suffix7 = QStringLiteral("#7 \u00B7 bob");
  const Case cases[] = {
      {"org/app", {{"org/", 12, QFont::Medium}, {"app", 13, QFont::Bold}, {suffix7, 12, QFont::Medium}}},
      {"monorepo", {{"monorepo", 13, QFont::Bold}, {suffix7, 12, QFont::Medium}}},
      {"a/b/c", {{"a/", 12, QFont::Medium}, {"b/c", 13, QFont::Bold}, {suffix7, 12, QFont::Medium}}},
      {"", {{"", 13, QFont::Bold}, {suffix7, 12, QFont::Medium}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.repo);
    PullRequest pr = test::makePullRequest(c.repo, 7);
    pr.authorLogin = "bob";
    EXPECT_EQ(InboxPRCard::repositoryMetadata(pr), c.runs);
  }
}

// The scope chooses the word before the counts and also the tooltip, and the counts are passed
// over total: 3 passed of 5 reads "Required 3/5". Failure alone does not make the label red; only
// failing required checks do, while optional checks and those of unknown requirement turn amber.
TEST(InboxPRCard, ChecksLabelColourAndText) {
  struct Case {
    const char *label;
    PullRequestCheckSummary checks;
    // No value means that the card has no checks label at all, which differs from the incomplete
    // case, where zero counts still produce one.
    std::optional<Label> expected;
  };
  const QString allHelp = "All reported checks. Required-check information is unavailable.";
  const Case cases[] = {
      {"passing",
       {State::passing, 3, 3, 0, 0, Scope::all, true},
       Label{"Checks 3/3", "checkmark", Color::secondary, allHelp}},
      {"failing required is red",
       {State::failing, 5, 3, 2, 0, Scope::required, true},
       Label{"Required 3/5", "xmark", Color::destructive,
             "Reported required checks on the latest commit: 3 passed, 2 failed, 0 pending."}},
      {"failing optional is amber",
       {State::failing, 2, 1, 1, 0, Scope::optional, true},
       Label{"Optional 1/2", "exclamationmark.circle", Color::warning,
             "No reported checks are required. Optional checks do not block merging."}},
      {"failing all is amber",
       {State::failing, 2, 1, 1, 0, Scope::all, true},
       Label{"Checks 1/2", "exclamationmark.circle", Color::warning, allHelp}},
      {"pending",
       {State::pending, 4, 1, 0, 3, Scope::all, true},
       Label{"Checks 1/4", "clock", Color::warning, allHelp}},
      {"incomplete",
       {State::unknown, 0, 0, 0, 0, Scope::all, false},
       Label{"Checks incomplete", "questionmark.circle", Color::secondaryForeground, allHelp}},
      {"no checks", PullRequestCheckSummary::unknown, std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    PullRequest pr = test::makePullRequest();
    pr.checks = c.checks;
    EXPECT_EQ(InboxPRCard::content(pr, test::fixtureNow()).checks, c.expected);
  }
}

TEST(InboxPRCard, OptionalElementsAppearOnlyWithTheirData) {
  PullRequest pr = test::makePullRequest("org/app", 42);
  InboxPRCard::Content plain = InboxPRCard::content(pr, test::fixtureNow());
  EXPECT_FALSE(plain.comments);
  EXPECT_FALSE(plain.following);
  EXPECT_FALSE(plain.archived);
  EXPECT_TRUE(plain.activity.empty());
  // This relies on makePullRequest leaving an update time at least one hour, but less than two,
  // before fixtureNow().
  EXPECT_EQ(plain.updated, "Updated 1 hour ago");
  EXPECT_EQ(plain.repositoryText(), QStringLiteral("org/app#42 \u00B7 alice"));

  pr.commentCount = 1;
  // An empty list set on purpose has to act like the untouched field above, or the card would
  // reserve a line with nothing in it.
  pr.followingReasons = QStringList{};
  pr.repositoryIsArchived = true;
  InboxPRCard::Content some = InboxPRCard::content(pr, test::fixtureNow());
  // A fatal assertion, because the next lines read through the optional value.
  ASSERT_TRUE(some.comments);
  EXPECT_EQ(some.comments->text, "1");
  EXPECT_EQ(some.comments->symbol, "bubble.left");
  EXPECT_FALSE(some.following) << "empty reasons show no line";
  EXPECT_TRUE(some.archived);

  pr.followingReasons = QStringList{"Code owners", "Reviewed"};
  EXPECT_EQ(InboxPRCard::content(pr, test::fixtureNow()).following, QStringLiteral("Code owners \u00B7 Reviewed"));
}

// The review and the comment flag each add their own label, the review first. A dismissed review
// falls back to the general "You reviewed", and only the tooltip tells that it was dismissed. With
// neither there are no labels and the tooltip is empty.
TEST(InboxPRCard, ViewerActivityRow) {
  struct Case {
    const char *label;
    PullRequestViewerActivity activity;
    std::vector<Label> labels;
    QString toolTip;
  };
  const Case cases[] = {
      {"dismissed review",
       {QString("DISMISSED"), false},
       {{"You reviewed", "person.crop.circle", Color::secondaryForeground}},
       "Your latest review was dismissed"},
      {"approved and commented",
       {QString("APPROVED"), true},
       {{"You approved", "person.crop.circle.badge.checkmark", Color::secondary},
        {"You commented", "bubble.left.fill", Color::secondaryForeground}},
       "Your activity on this pull request"},
      {"changes requested",
       {QString("CHANGES_REQUESTED"), false},
       {{"You requested changes", "person.crop.circle", Color::warning}},
       "Your activity on this pull request"},
      {"nothing", {std::nullopt, false}, {}, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    PullRequest pr = test::makePullRequest();
    pr.viewerActivity = c.activity;
    const InboxPRCard::Content content = InboxPRCard::content(pr, test::fixtureNow());
    EXPECT_EQ(content.activity, c.labels);
    EXPECT_EQ(content.activityToolTip, c.toolTip);
  }
}

// The symbol follows the login and the colour follows the draft state, independently of each
// other. The same record is altered step by step, so the last check sees a draft by a person: the
// gear has gone although the draft state stayed.
TEST(InboxPRCard, AvatarFallbackForBotsAndDrafts) {
  PullRequest pr = test::makePullRequest();
  pr.authorLogin = "renovate[bot]";
  InboxPRCard::Content bot = InboxPRCard::content(pr, test::fixtureNow());
  EXPECT_EQ(bot.avatarFallbackSymbol, "gearshape.fill");
  EXPECT_EQ(bot.avatarFallbackColor, Color::primary);
  EXPECT_EQ(bot.avatarName, "Author renovate[bot]");
  pr.isDraft = true;
  EXPECT_EQ(InboxPRCard::content(pr, test::fixtureNow()).avatarFallbackColor, Color::secondaryForeground);
  pr.authorLogin = "alice";
  EXPECT_EQ(InboxPRCard::content(pr, test::fixtureNow()).avatarFallbackSymbol, "person.fill");
}

TEST(InboxPRCard, TitlesFromOutsideStayOnOneLogicalLine) {
  PullRequest pr = test::makePullRequest();
  // The line break and the tab each become one blank, while the tags stay as plain characters of
  // the title.
  pr.title = "First line\nsecond <b>line</b>\tend";
  const InboxPRCard::Content content = InboxPRCard::content(pr, test::fixtureNow());
  EXPECT_EQ(content.title, "First line second <b>line</b> end");
  // Bidirectional controls cannot reorder what the card shows.
  pr.title = QStringLiteral("Fix \u202Egnp.exe\u202C");
  // The controls are removed without leaving a blank, so the login with one inside becomes "bob".
  // Title, repository and author each carry one because each reaches the card from outside, the
  // author in both the repository line and the avatar's name.
  pr.repo = QStringLiteral("acme/\u2067web");
  pr.authorLogin = QStringLiteral("b\u202Dob");
  const InboxPRCard::Content reordered = InboxPRCard::content(pr, test::fixtureNow());
  EXPECT_EQ(reordered.title, "Fix gnp.exe");
  EXPECT_EQ(reordered.repositoryText(), QStringLiteral("acme/web#1 \u00B7 bob"));
  EXPECT_EQ(reordered.avatarName, "Author bob");
  // Long titles take two lines at most, and the full title is the tooltip then.
  pr.title = QString("word ").repeated(80);
  const InboxPRCard::Content longContent = InboxPRCard::content(pr, test::fixtureNow());
  const InboxPRCard::Layout layout = InboxPRCard::layout(longContent, 500);
  EXPECT_TRUE(layout.titleElided);
  // A single separator means two lines. The title is 80 times five characters, 400 in all, far
  // more than two lines hold at this width.
  EXPECT_EQ(layout.titleText.count(QChar::LineSeparator), 1);
  // The tooltip is found by position and comes from the content, not from the elided lines in the
  // layout.
  EXPECT_EQ(InboxPRCard::toolTipAt(longContent, layout, layout.title.center()), longContent.title);
}

// Outside texts of any length are cut before they are measured, and the card shows what it
// would show of the whole texts.
TEST(InboxPRCard, LongOutsideTextsShowAsTheyWouldWhole) {
  PullRequest pr = test::makePullRequest();
  // The running alphabet makes a cut in the wrong place show up as different letters, which a
  // repeated single letter would hide. The marker is added after the length is reached, so asking
  // for 3000 gives 3003 characters.
  auto text = [](const char *start, qsizetype length) {
    QString t = QString::fromLatin1(start);
    for (int i = 0; t.size() < length; ++i)
      t += QChar(u'a' + i % 26);
    return t + QStringLiteral("END");
  };
  pr.title = text("Title ", 3000);
  pr.repo = text("owner", 400) + QLatin1Char('/') + text("name", 400);
  pr.authorLogin = text("login", 400);
  const InboxPRCard::Content cut = InboxPRCard::content(pr, test::fixtureNow());
  // Starting from a copy leaves the title and the repository runs as the only differences, so
  // nothing else can explain a mismatch. The runs are rebuilt by hand and have to keep the sizes
  // and weights that repositoryMetadata uses.
  InboxPRCard::Content whole = cut;
  whole.title = pr.title;
  const qsizetype slash = pr.repo.indexOf(QLatin1Char('/'));
  whole.repository = {{pr.repo.left(slash + 1), 12, QFont::Medium},
                      {pr.repo.mid(slash + 1), 13, QFont::Bold},
                      {QStringLiteral("#1 \u00B7 ") + pr.authorLogin, 12, QFont::Medium}};
  // Guards the comparison below: if content stopped cutting, both sides would be equal and the
  // loop would prove nothing.
  ASSERT_LT(cut.title.size(), whole.title.size());
  for (int width : {260, 528}) {
    SCOPED_TRACE(width);
    const InboxPRCard::Layout shown = InboxPRCard::layout(cut, width), full = InboxPRCard::layout(whole, width);
    EXPECT_EQ(shown.titleText, full.titleText);
    EXPECT_EQ(shown.repositoryRuns, full.repositoryRuns);
    // The end of the login has to survive, so this run must lose its middle and not its tail.
    EXPECT_TRUE(shown.repositoryRuns.back().text.endsWith(QStringLiteral("END")));
    EXPECT_EQ(shown.height, full.height);
  }

  // Far longer texts are cut to the same lengths: a card of them is drawn as one of these.
  pr.title = QString(1 << 20, QLatin1Char('x'));
  pr.repo = QString(5000, QLatin1Char('o')) + QLatin1Char('/') + QString(5000, QLatin1Char('n'));
  pr.authorLogin = QString(5000, QLatin1Char('l'));
  const InboxPRCard::Content huge = InboxPRCard::content(pr, test::fixtureNow());
  const InboxPRCard::Layout layout = InboxPRCard::layout(huge, 528);
  QImage card(layout.width, layout.height, QImage::Format_RGB32);
  card.fill(ZorvaneTheme::backgroundColor());
  QPainter painter(&card);
  InboxPRCard::paint(painter, {}, huge, layout, nullptr, false, false);
  // The painter lives until the end of the test, so it has to be ended by hand before the image is
  // saved.
  painter.end();
  // The picture is there to be looked at; the expectations that follow do not depend on it.
  card.save(test::screenshotFolder() + QStringLiteral("/card-long-texts.png"));
  EXPECT_EQ(InboxPRCard::height(huge, 528), layout.height);
  // The extra character is room for the ellipsis of a cut text.
  EXPECT_LE(huge.title.size(), InboxPRCard::titleLength + 1);
}

// cutEnd keeps that many units at the start, cutMiddle that many at both ends. A text no longer
// than what is kept stays whole, so with 2 "abcd" is shortened by cutEnd but not by cutMiddle.
TEST(TextFitting, CutsKeepBothEndsAndWholeCharacters) {
  const QString face = QStringLiteral("\U0001F600"); // two UTF-16 units
  const struct {
    QString text;
    // Counted in UTF-16 units, which can fall inside a face. The half is then dropped and the
    // result gets shorter: keeping 3 units of "ab", face, "c", face, "xy" leaves "ab" and "xy",
    // while keeping 4 has room for the whole face on either side.
    qsizetype keep;
    QString end, middle;
  } cases[] = {
      {"abcdef", 6, "abcdef", "abcdef"},
      {"abcdefgh", 3, "abc\u2026", "abc\u2026fgh"},
      {"abcd", 2, "ab\u2026", "abcd"},
      {"a" + face + "bc" + face + "d", 2, "a\u2026", "a\u2026d"},
      {"ab" + face + "c" + face + "xy", 3, "ab\u2026", "ab\u2026xy"},
      {"ab" + face + "c" + face + "xy", 4, "ab" + face + "\u2026", "ab" + face + "\u2026" + face + "xy"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text.toStdString() + " " + std::to_string(c.keep));
    EXPECT_EQ(TextFitting::cutEnd(c.text, c.keep), c.end);
    EXPECT_EQ(TextFitting::cutMiddle(c.text, c.keep), c.middle);
  }
}

// Lists measure cards without laying them out, and without making their texts: all must agree, or
// rows would overlap.
TEST(InboxPRCard, MeasuredHeightIsTheLaidOutHeight) {
  const GitHubInbox inbox = test::richInbox();
  // The lists are named one by one, so a section added to richInbox is measured only once its list
  // is added here too.
  std::vector<PullRequest> all;
  for (const auto *list : {&inbox.myTeam, &inbox.yourDrafts, &inbox.waitingForReviewOrChecks, &inbox.needsYourReview,
                           &inbox.mentioned, &inbox.needsTeamsReview, &inbox.botPRs, &inbox.following})
    all.insert(all.end(), list->begin(), list->end());
  PullRequest spaced = test::makePullRequest();
  // Blanks at the ends would make the two heights differ if measuring and laying out did not treat
  // them alike. The 210 characters of reasons below put the same strain on the following line.
  spaced.title = "  Trailing and leading blanks that would otherwise count as width  ";
  spaced.followingReasons = QStringList{QString("reason ").repeated(30)};
  all.push_back(spaced);
  for (const PullRequest &pr : all) {
    const InboxPRCard::Content content = InboxPRCard::content(pr, test::fixtureNow());
    for (int width : {260, 380, 464, 528}) {
      SCOPED_TRACE(pr.title.toStdString() + " at " + std::to_string(width));
      EXPECT_EQ(InboxPRCard::height(content, width), InboxPRCard::layout(content, width).height);
      // This overload gets no present time, so a card's height must not depend on how its relative
      // time reads.
      EXPECT_EQ(InboxPRCard::height(pr, width), InboxPRCard::layout(content, width).height);
    }
  }
}

// A refresh keeps a card whose pull request shows the same; any field the card shows counts.
TEST(InboxPRCard, CardsThatShowTheSameAreTheSameCard) {
  const QDateTime now = test::fixtureNow();
  // The base needs values that the cases can change. The viewer activity in particular must be
  // set, because one case writes through it, and the avatar address must differ from the one its
  // case assigns.
  PullRequest base = test::richInbox().myTeam.front();
  base.followingReasons = QStringList{"Code owners"};
  base.viewerActivity = PullRequestViewerActivity{QStringLiteral("APPROVED"), false};
  base.authorAvatarURL = QUrl("https://avatars.example/bob.png");
  struct Case {
    const char *field;
    std::function<void(PullRequest &)> change;
    // True where the change must make the card differ, false where the record differs but the card
    // has to count as the same. A field that the card begins to show must move from false to true
    // here and be compared in showsTheSame.
    bool shown;
  };
  const Case cases[] = {
      {"number", [](PullRequest &pr) { pr.number += 1; }, true},
      {"title", [](PullRequest &pr) { pr.title += "!"; }, true},
      {"repo", [](PullRequest &pr) { pr.repo = "acme/other"; }, true},
      {"draft", [](PullRequest &pr) { pr.isDraft = true; }, true},
      {"author", [](PullRequest &pr) { pr.authorLogin = "dependabot[bot]"; }, true},
      {"update time", [](PullRequest &pr) { pr.updatedAt = pr.updatedAt.addDays(-3); }, true},
      {"archived", [](PullRequest &pr) { pr.repositoryIsArchived = true; }, true},
      {"review decision", [](PullRequest &pr) { pr.reviewDecision = "CHANGES_REQUESTED"; }, true},
      {"comments", [](PullRequest &pr) { pr.commentCount += 1; }, true},
      {"checks",
       [](PullRequest &pr) {
         pr.checks.failing = 1;
         pr.checks.state = PullRequestCheckState::failing;
       },
       true},
      {"avatar", [](PullRequest &pr) { pr.authorAvatarURL = QUrl("https://avatars.example/other.png"); }, true},
      {"following reasons", [](PullRequest &pr) { pr.followingReasons = QStringList{"Team repositories"}; }, true},
      {"viewer activity", [](PullRequest &pr) { pr.viewerActivity->hasCommented = true; }, true},
      {"url", [](PullRequest &pr) { pr.url = QUrl("https://github.com/acme/platform/pull/1"); }, false},
      {"created", [](PullRequest &pr) { pr.createdAt = pr.createdAt.addDays(-1); }, false},
      {"labels", [](PullRequest &pr) { pr.labels << "bug"; }, false},
      {"assignees", [](PullRequest &pr) { pr.assigneeLogins << "zoe"; }, false},
      {"requested users", [](PullRequest &pr) { pr.reviewRequestUsers << "zoe"; }, false},
      {"requested teams", [](PullRequest &pr) { pr.reviewRequestTeams << "acme/core"; }, false},
      {"head branch", [](PullRequest &pr) { pr.headBranchName = "bob/cache"; }, false},
      {"head commit", [](PullRequest &pr) { pr.headCommitOID = "abc"; }, false},
      {"base commit", [](PullRequest &pr) { pr.baseCommitOID = "def"; }, false},
      {"changed files", [](PullRequest &pr) { pr.changedFileCount = 3; }, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.field);
    PullRequest changed = base;
    c.change(changed);
    // Makes sure the change touched the record; otherwise two equal cards would say nothing about
    // the field.
    ASSERT_FALSE(changed == base);
    // Equality of the full contents is the reference. showsTheSame has to reach the same answer
    // from the two records alone, without a present time.
    EXPECT_EQ(InboxPRCard::content(changed, now) == InboxPRCard::content(base, now), !c.shown);
    EXPECT_EQ(InboxPRCard::showsTheSame(changed, base), !c.shown);
  }
}

// A picture that is not square fills the round frame from its middle, undistorted.
TEST(InboxPRCard, AvatarFillsItsCircleWithoutStretching) {
  // The picture is 128 wide with a blue square from x = 32 to 95 and red on both sides. Cropped to
  // its middle it shows blue only, whereas squeezed into the frame it would show red in the outer
  // quarters.
  QImage wide(128, 64, QImage::Format_RGB32);
  wide.fill(Qt::red);
  // The temporary painter is gone at the end of the statement, so the image is finished before it
  // becomes a pixmap.
  QPainter(&wide).fillRect(32, 0, 64, 64, Qt::blue);
  const QPixmap avatar = QPixmap::fromImage(wide);
  const InboxPRCard::Content content = InboxPRCard::content(test::makePullRequest(), test::fixtureNow());
  const InboxPRCard::Layout layout = InboxPRCard::layout(content, 400);
  QImage card(layout.width, layout.height, QImage::Format_RGB32);
  card.fill(Qt::white);
  QPainter painter(&card);
  InboxPRCard::paint(painter, {}, content, layout, &avatar, false, false);
  painter.end();
  const QPoint centre = layout.avatar.center();
  // The outer samples sit 4 pixels in from the left and right edges at centre height, clear of the
  // blended rim but well inside the quarters that squeezing would turn red.
  for (const QPoint &inside :
       {QPoint(layout.avatar.left() + 4, centre.y()), QPoint(layout.avatar.right() - 4, centre.y()), centre}) {
    const QColor seen = card.pixelColor(inside);
    EXPECT_GT(seen.blue(), 200) << inside.x() << "," << inside.y();
    // The red limit also catches the white background showing through, which would pass the test
    // for blue.
    EXPECT_LT(seen.red(), 60) << inside.x() << "," << inside.y();
  }
}

TEST(InboxPRCard, ContextMenuCopiesPlainTextAndHides) {
  test::FakeClipboard clipboard;
  std::vector<PullRequest> hidden;
  PullRequest pr = test::makePullRequest("org/app", 42);
  QWidget parent;
  // Gives a null pointer when no entry has the text, so the texts looked up below must match the
  // menu's wording exactly.
  auto find = [](QMenu *menu, const QString &text) -> QAction * {
    for (QAction *action : menu->actions())
      if (action->text() == text)
        return action;
    return nullptr;
  };
  QMenu *menu = InboxPRCard::contextMenu(
      pr, clipboard, [&](const PullRequest &p) { hidden.push_back(p); }, &parent);
  QStringList texts;
  // Separators are written as "-", so that their place among the entries is compared too.
  for (QAction *action : menu->actions())
    texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
  EXPECT_EQ(texts, QStringList({"Copy URL", "Copy branch name", "-", "Hide pull request"}));
  EXPECT_FALSE(find(menu, "Copy branch name")->isEnabled()) << "no branch name";
  // trigger() runs the connected code before it returns, so the results can be checked without an
  // event loop.
  find(menu, "Copy URL")->trigger();
  find(menu, "Hide pull request")->trigger();
  EXPECT_EQ(clipboard.written, QStringList{"https://github.com/org/app/pull/42"});
  ASSERT_EQ(hidden.size(), 1u);
  EXPECT_EQ(hidden[0], pr);

  // A null string that was assigned is not the same as a field that was never set: the entry
  // depends on there being a value, not on the value having text.
  pr.headBranchName = QString();
  QMenu *empty = InboxPRCard::contextMenu(pr, clipboard, nullptr, &parent);
  ASSERT_TRUE(find(empty, "Copy branch name")->isEnabled()) << "an empty name is still a name";
  find(empty, "Copy branch name")->trigger();
  find(empty, "Hide pull request")->trigger(); // no callback: nothing happens
  // The last text written must be the empty one; had the copy been skipped, the address from the
  // first menu would still be last.
  EXPECT_EQ(clipboard.written.last(), QString());
}

// The age is rounded down to the largest unit that fits at least once: 59 seconds stay seconds, 8
// days become "1 week ago" and 400 days "1 year ago".
TEST(RelativeTime, LargestWholeUnit) {
  const QDateTime now = test::fixtureNow();
  struct Case {
    // A negative value puts the date ahead of the present, so -300 reads "in 5 minutes".
    qint64 secondsAgo;
    const char *text;
  };
  const Case cases[] = {
      {0, "now"},
      {1, "1 second ago"},
      {59, "59 seconds ago"},
      {60, "1 minute ago"},
      {7200, "2 hours ago"},
      {86400, "1 day ago"},
      {8 * 86400, "1 week ago"},
      {40 * 86400, "1 month ago"},
      {400 * 86400, "1 year ago"},
      {-300, "in 5 minutes"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RelativeTime::describe(now.addSecs(-c.secondsAgo), now), QString::fromUtf8(c.text));
  }
}

// A refresh tells whether a card's relative time reads otherwise without making the texts.
TEST(RelativeTime, SameTextIsWhetherTheTextsAgree) {
  // The month after 31 January 2024 has 29 days and no 31st, so the cases of 27 to 30 days
  // straddle the change from weeks to months where it is hardest to place: 29 days on is 29
  // February, 30 days on is 1 March.
  const QDateTime date = QDateTime(QDate(2024, 1, 31), QTime(12, 0), Qt::UTC);
  const struct {
    // Many pairs lie on either side of a change of text, such as 59 and 60 or 119 and 120. Others
    // span a whole unit without one: 60 and 119 both read "1 minute ago".
    qint64 secondsAgo, otherSecondsAgo;
  } cases[] = {
      {0, 0},
      {0, 1},
      {30, 31},
      {59, 60},
      {60, 119},
      {119, 120},
      {3599, 3600},
      {3600, 7199},
      {7199, 7200},
      {86399, 86400},
      {86400, 172799},
      {6 * 86400, 7 * 86400},
      {27 * 86400, 28 * 86400},
      {28 * 86400, 29 * 86400},
      {29 * 86400, 30 * 86400},
      {364 * 86400, 366 * 86400},
      {-300, -299},
      {-300, -360},
      {-1, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.secondsAgo) + " and " + std::to_string(c.otherSecondsAgo));
    // The date stays fixed and the present moves, as it does between two refreshes of the same
    // card.
    const QDateTime now = date.addSecs(c.secondsAgo), other = date.addSecs(c.otherSecondsAgo);
    // The expected answer comes from describe itself, so this proves that the two agree and leaves
    // the wording to the test above.
    EXPECT_EQ(RelativeTime::sameText(date, now, other),
              RelativeTime::describe(date, now) == RelativeTime::describe(date, other));
  }
  // Without a valid date there is no age to grow, so a day's difference must not count as a
  // change.
  EXPECT_TRUE(RelativeTime::sameText(QDateTime(), date, date.addDays(1)));
}

} // namespace
} // namespace zorvane
