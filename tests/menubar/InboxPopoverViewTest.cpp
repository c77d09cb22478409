#include "menubar/InboxPopoverView.h"

#include "InboxFixtures.h"
#include "menubar/AvatarCache.h"
#include "menubar/HiddenPullRequestManager.h"
#include "menubar/InboxListModel.h"
#include "menubar/InboxListView.h"
#include "menubar/PopoverControls.h"
#include "menubar/ZorvaneTheme.h"
#include "support/FakeClock.h"
#include "support/FakeDesktop.h"
#include "support/LoopbackHttpServer.h"
#include "support/Patience.h"
#include "support/Screenshots.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QHelpEvent>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace zorvane {
namespace {

using Kind = InboxListModel::Kind;

struct Recorded {
  std::vector<QUrl> opened;
  std::vector<PullRequest> hidden;
  QStringList restored;
  int refreshes = 0, settings = 0, quits = 0, clears = 0, feedbacks = 0;
};

InboxPopoverActions recordingActions(Recorded &r) {
  InboxPopoverActions a;
  a.onRefresh = [&r] { ++r.refreshes; };
  a.onSettings = [&r] { ++r.settings; };
  a.onQuit = [&r] { ++r.quits; };
  a.onHidePullRequest = [&r](const PullRequest &pr) { r.hidden.push_back(pr); };
  a.onRestoreHiddenPullRequest = [&r](const QString &id) { r.restored << id; };
  a.onClearHiddenPullRequests = [&r] { ++r.clears; };
  a.onOpenPullRequest = [&r](const QUrl &url) { r.opened.push_back(url); };
  a.onFeedback = [&r] { ++r.feedbacks; };
  return a;
}

InboxPopoverContent contentFor(GitHubInbox inbox) {
  InboxPopoverContent content;
  content.inbox = std::move(inbox);
  content.showsMyTeam = true;
  content.sectionOptions[QStringLiteral("following")].enabled = true;
  return content;
}

// The rows of the list as short strings: "h:my-prs:2", "c:acme/app#42", "p", "m:Show 2 more".
QStringList rowsOf(const InboxPopoverView &view) {
  QStringList rows;
  const InboxListModel *model = view.listModel();
  for (int i = 0; i < model->rowCount(); ++i) {
    const InboxListModel::Row &r = model->row(i);
    switch (r.kind) {
    case Kind::header:
      rows << QStringLiteral("h:%1:%2%3").arg(r.sectionId).arg(r.count).arg(r.collapsed ? ":collapsed" : "");
      break;
    case Kind::card:
      rows << QStringLiteral("c:%1#%2").arg(r.pr->repo).arg(r.pr->number);
      break;
    case Kind::placeholder:
      rows << QStringLiteral("p");
      break;
    case Kind::showMore:
      rows << QStringLiteral("m:") + r.text;
      break;
    }
  }
  return rows;
}

int rowIndex(const InboxPopoverView &view, const QString &text) {
  return int(rowsOf(view).indexOf(text));
}

class InboxPopoverViewTest : public ::testing::Test {
protected:
  void SetUp() override { test::applyColorScheme(test::ColorScheme::Light); }

  test::FakeClock clock;
  test::FakeClipboard clipboard;
  Recorded recorded;
};

TEST_F(InboxPopoverViewTest, RichInboxScreenshots) {
  test::LoopbackHttpServer server;
  server.on("GET", R"(/avatars/([\w.-]+)\.png)", [](const httplib::Request &request, httplib::Response &response) {
    const QString login = QString::fromStdString(request.matches[1]);
    const QByteArray png = test::avatarPng(login);
    response.set_content(png.constData(), size_t(png.size()), "image/png");
  });
  server.start();
  QTemporaryDir cache;
  AvatarCache avatars(cache.path());
  InboxPopoverView view(recordingActions(recorded), &avatars, clipboard, clock);
  InboxPopoverContent content = contentFor(test::richInbox(server.url().toString()));
  content.isLoading = true;
  content.error = QStringLiteral("GitHub rate limit reached. Try again in a few minutes.");
  content.hiddenPullRequests = {
      {"acme/app#5", "Hidden one", "acme/app", 5, "https://github.com/acme/app/pull/5", "zoe"}};
  view.setContent(content);
  view.show();
  view.listView()->setFocus();
  QSet<QUrl> loaded;
  QObject::connect(&avatars, &AvatarCache::avatarLoaded, [&](const QUrl &url) { loaded.insert(url); });
  // Visible cards ask for their authors' pictures; a picture two cards share is fetched once.
  auto settled = [&] {
    return QTest::qWaitFor(
        [&] {
          QSet<QUrl> shown;
          const InboxListView *list = view.listView();
          for (int row = 0; row < view.listModel()->rowCount(); ++row) {
            const InboxListModel::Row &r = view.listModel()->row(row);
            if (r.kind == Kind::card && r.pr->authorAvatarURL &&
                list->viewport()->rect().intersects(list->visualRect(list->model()->index(row, 0))))
              shown.insert(*r.pr->authorAvatarURL);
          }
          return !shown.isEmpty() && loaded.contains(shown);
        },
        test::patience);
  };
  ASSERT_TRUE(settled());
  std::set<std::string> paths;
  for (const auto &request : server.received())
    EXPECT_TRUE(paths.insert(request.path).second) << request.path;
  EXPECT_GE(paths.size(), 2u);
  test::saveScreenshots(view, QStringLiteral("popover-rich"));
  view.listView()->verticalScrollBar()->setValue(view.listView()->verticalScrollBar()->maximum());
  ASSERT_TRUE(settled());
  test::saveScreenshots(view, QStringLiteral("popover-rich-end"));
  view.setShowingHiddenManager(true);
  test::saveScreenshots(view, QStringLiteral("popover-hidden-manager"));
  // As small as a Wayland output leaves it (488x360 with its edge, on 1024x768 at scale 2).
  view.setShowingHiddenManager(false);
  view.setFixedSize(486, 358);
  test::saveScreenshots(view, QStringLiteral("popover-rich-small"));
}

std::vector<SharedPullRequest> numbered(const QString &repo, int count) {
  std::vector<SharedPullRequest> prs;
  for (int i = 1; i <= count; ++i)
    prs.push_back(test::numberedPullRequest(repo, i, i)); // newest first under every sort
  return prs;
}

// The rich inbox with `count` more pull requests of a review queue waiting for review, titled by
// their numbers.
InboxPopoverContent withAReviewQueue(int count) {
  InboxPopoverContent content = contentFor(test::richInbox());
  for (SharedPullRequest &pr : numbered("acme/review", count)) {
    pr.edit().title = QStringLiteral("Review queue item %1").arg(pr->number);
    content.inbox.needsYourReview.push_back(pr);
  }
  return content;
}

// What a widget it watches has painted, as an event filter on it.
struct PaintedRegion : QObject {
  QRegion painted;
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::Paint)
      painted += static_cast<QPaintEvent *>(event)->region();
    return false;
  }
};

TEST(InboxPopoverSections, OrderVisibilityAndRows) {
  GitHubInbox inbox = test::richInbox();
  inbox.needsYourAttention.push_back(inbox.yourDrafts[0]);
  InboxPopoverContent content;
  content.inbox = inbox;
  content.sectionOrder = {Config::InboxSection::bots, Config::InboxSection::myPRs};
  content.showsMyTeam = false;
  std::vector<QString> ids;
  for (const auto &section : inboxPopoverSections(content, {}, test::fixtureNow()))
    ids.push_back(section.id);
  // Missing sections follow in the default order; My Team needs a team; Following is off by default.
  EXPECT_EQ(ids, (std::vector<QString>{"bots", "my-prs", "my-attention", "team-attention"}));

  content.showsMyTeam = true;
  content.sectionOptions["following"].enabled = true;
  content.sectionOptions["bots"].enabled = false;
  const auto sections = inboxPopoverSections(content, {}, test::fixtureNow());
  ids.clear();
  for (const auto &section : sections)
    ids.push_back(section.id);
  EXPECT_EQ(ids, (std::vector<QString>{"my-prs", "my-team", "my-attention", "team-attention", "following"}));
  EXPECT_EQ(sections[0].title, "My PRs");
  EXPECT_EQ(sections[0].color, ZorvaneTheme::Color::primary);
  // A pull request in drafts and in attention shows once.
  ASSERT_EQ(sections[0].rows.pullRequests.size(), 2u);
  EXPECT_NE(sections[0].rows.pullRequests[0]->number, sections[0].rows.pullRequests[1]->number);
}

TEST(InboxPopoverSections, MyTeamKeepsTheInboxOrderUnlessItHasASortOfItsOwn) {
  InboxPopoverContent content;
  content.showsMyTeam = true;
  content.inbox.myTeam = numbered("acme/app", 3);
  std::reverse(content.inbox.myTeam.begin(), content.inbox.myTeam.end()); // oldest first
  content.sharedSort = Config::Sort::newest;
  auto numbersOf = [&] {
    std::vector<qint64> numbers;
    const auto sections = inboxPopoverSections(content, {}, test::fixtureNow());
    for (const PullRequest &pr : sections[0].rows.pullRequests)
      numbers.push_back(pr.number);
    return numbers;
  };
  EXPECT_EQ(numbersOf(), (std::vector<qint64>{3, 2, 1}));
  content.sectionOptions["my-team"].sort = Config::Sort::newest;
  EXPECT_EQ(numbersOf(), (std::vector<qint64>{1, 2, 3}));
}

TEST(InboxPopoverSections, LimitsAndHiddenCounts) {
  InboxPopoverContent content;
  content.inbox.botPRs = numbered("acme/bots", 12);
  content.sectionLimits = {{"bots", 10}, {"my-prs", 0}};
  auto bots = [&](const QSet<QString> &expanded) {
    for (const auto &section : inboxPopoverSections(content, expanded, test::fixtureNow()))
      if (section.id == "bots")
        return section.rows;
    return InboxSectionRows{};
  };
  EXPECT_EQ(bots({}).hiddenCount(), 2);
  EXPECT_EQ(bots({"bots"}).hiddenCount(), 0);
  EXPECT_TRUE(bots({"bots"}).expanded);
  content.showMoreRow = false;
  EXPECT_FALSE(bots({"bots"}).expanded) << "without the show-more row every section stays capped";
  // A limit of 0 behaves as 1; no entry means no cap.
  for (const auto &section : inboxPopoverSections(content, {}, test::fixtureNow())) {
    if (section.id == "my-prs" || section.id == "my-attention") {
      EXPECT_EQ(section.rows.limit, 1) << section.id.toStdString();
    }
  }
}

TEST_F(InboxPopoverViewTest, CapsShowMoreAndCollapse) {
  InboxPopoverView view(recordingActions(recorded), nullptr, clipboard, clock);
  InboxPopoverContent content;
  content.inbox.botPRs = numbered("acme/bots", 12);
  content.sectionOrder = {Config::InboxSection::bots};
  content.sectionLimits = {{"bots", 10}};
  view.setContent(content);
  view.resize(560, 620);
  view.show();
  QStringList rows = rowsOf(view);
  EXPECT_EQ(rows.first(), "h:bots:12");
  EXPECT_EQ(rows.filter(QRegularExpression("^c:acme/bots")).size(), 10);
  EXPECT_TRUE(rows.contains("m:Show 2 more"));
  // Empty sections: their header and "Nothing here".
  EXPECT_EQ(rows.mid(rows.indexOf("h:my-prs:0"), 2), QStringList({"h:my-prs:0", "p"}));

  view.listView()->scrollTo(view.listModel()->index(rowIndex(view, "m:Show 2 more")));
  QTest::mouseClick(view.listView()->viewport(), Qt::LeftButton, {},
                    view.listView()->contentRect(rowIndex(view, "m:Show 2 more")).center());
  rows = rowsOf(view);
  EXPECT_EQ(rows.filter(QRegularExpression("^c:acme/bots")).size(), 12);
  EXPECT_TRUE(rows.contains("m:Show fewer"));
  EXPECT_EQ(rows.first(), "h:bots:12");

  // Collapsing keeps the header and its full count; the state survives a new content.
  view.listView()->scrollToTop();
  QTest::mouseClick(view.listView()->viewport(), Qt::LeftButton, {}, view.listView()->contentRect(0).center());
  EXPECT_EQ(rowsOf(view).mid(0, 2), QStringList({"h:bots:12:collapsed", "h:my-prs:0"}));
  view.setContent(content);
  EXPECT_EQ(rowsOf(view).first(), "h:bots:12:collapsed");
  EXPECT_TRUE(view.expandedSections().contains("bots"));

  // Without the show-more row no section offers it.
  view.toggle("bots");
  content.showMoreRow = false;
  view.setContent(content);
  EXPECT_FALSE(rowsOf(view).join(' ').contains("m:"));
  EXPECT_EQ(rowsOf(view).filter(QRegularExpression("^c:acme/bots")).size(), 10);
}

TEST_F(InboxPopoverViewTest, ClickingACardOpensItAndItsMenuCopiesAndHides) {
  InboxPopoverView view(recordingActions(recorded), nullptr, clipboard, clock);
  view.setContent(contentFor(test::richInbox()));
  view.show();
  const int row = rowIndex(view, "c:acme/app#42");
  ASSERT_GE(row, 0);
  view.listView()->scrollTo(view.listModel()->index(row));
  QTest::mouseClick(view.listView()->viewport(), Qt::LeftButton, {}, view.listView()->contentRect(row).center());
  ASSERT_EQ(recorded.opened.size(), 1u);
  EXPECT_EQ(recorded.opened[0], QUrl("https://github.com/acme/app/pull/42"));

  QMenu *menu = view.cardMenu(row);
  ASSERT_NE(menu, nullptr);
  for (QAction *action : menu->actions())
    if (action->text() == "Copy branch name" || action->text() == "Hide pull request")
      action->trigger();
  EXPECT_EQ(clipboard.written, QStringList{"alice/settings-window"});
  ASSERT_EQ(recorded.hidden.size(), 1u);
  EXPECT_EQ(recorded.hidden[0].number, 42);
  EXPECT_EQ(view.cardMenu(0), nullptr) << "headers have no card menu";

  // A click is a press and a release on the same row: pressing one card (or a header) and letting
  // go over another opens nothing.
  QWidget *viewport = view.listView()->viewport();
  const int next = rowIndex(view, "c:acme/app#57");
  const QPoint pressed = view.listView()->contentRect(row).center();
  const QPoint released = view.listView()->contentRect(next).center();
  ASSERT_TRUE(viewport->rect().contains(released));
  for (const QPoint &start : {pressed, view.listView()->contentRect(rowIndex(view, "h:my-prs:2")).center()}) {
    QTest::mousePress(viewport, Qt::LeftButton, {}, start);
    QTest::mouseMove(viewport, released);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, released);
  }
  EXPECT_EQ(recorded.opened.size(), 1u);
}

TEST_F(InboxPopoverViewTest, ToolbarButtonsAndFeedback) {
  InboxPopoverView view(recordingActions(recorded), nullptr, clipboard, clock);
  view.setContent(contentFor(test::richInbox()));
  std::map<QString, QAbstractButton *> buttons;
  for (QAbstractButton *button : view.findChildren<QAbstractButton *>())
    buttons[button->accessibleName().isEmpty() ? button->text() : button->accessibleName()] = button;
  for (const char *help : {"Refresh", "Settings", "Quit Zorvane", "Send feedback"}) {
    ASSERT_TRUE(buttons.count(help)) << help;
    EXPECT_EQ(buttons[help]->toolTip(), help);
    buttons[help]->click();
  }
  EXPECT_EQ(recorded.refreshes, 1);
  EXPECT_EQ(recorded.settings, 1);
  EXPECT_EQ(recorded.quits, 1);
  EXPECT_EQ(recorded.feedbacks, 1);
}

TEST_F(InboxPopoverViewTest, LoadingEmptyAndFailedStates) {
  InboxPopoverView view(recordingActions(recorded), nullptr, clipboard, clock);
  view.show();
  auto visibleTexts = [&] {
    QStringList texts;
    for (ElidedLabel *label : view.findChildren<ElidedLabel *>())
      if (label->isVisibleTo(&view))
        texts << label->text();
    return texts;
  };
  // First load.
  EXPECT_EQ(view.page(), InboxPopoverView::Page::loading);
  EXPECT_TRUE(visibleTexts().contains(QStringLiteral("GitHub · 0 open items")));
  EXPECT_TRUE(visibleTexts().contains(QStringLiteral("Loading your GitHub inbox…")));

  // Loading with pull requests keeps the sections.
  InboxPopoverContent content = contentFor(test::richInbox());
  content.isLoading = true;
  view.setContent(content);
  EXPECT_EQ(view.page(), InboxPopoverView::Page::sections);

  // Empty, with an empty error text: not failed.
  content = InboxPopoverContent();
  content.error = QString();
  view.setContent(content);
  EXPECT_EQ(view.page(), InboxPopoverView::Page::empty);
  EXPECT_TRUE(visibleTexts().contains("No matching pull requests"));
  EXPECT_FALSE(view.findChild<ElidedLabel *>("errorLine")->isVisibleTo(&view));
  EXPECT_FALSE(view.findChild<QPushButton *>("manageHidden")->isVisibleTo(&view));
  test::saveScreenshots(view, "popover-empty");

  content.error = QStringLiteral("GitHub could not be reached.");
  content.hiddenPullRequests = {{"a/b#1", "Hidden", "a/b", 1, "https://github.com/a/b/pull/1", "zoe"}};
  view.setContent(content);
  EXPECT_TRUE(visibleTexts().contains("Couldn't load your inbox"));
  EXPECT_TRUE(visibleTexts().contains("GitHub could not be reached."));
  EXPECT_TRUE(view.findChild<QPushButton *>("manageHidden")->isVisibleTo(&view));
  for (auto scheme : {test::ColorScheme::Dark, test::ColorScheme::Light}) {
    test::applyColorScheme(scheme);
    EXPECT_EQ(view.findChild<QPushButton *>("manageHidden")->palette().color(QPalette::ButtonText),
              ZorvaneTheme::primaryColor())
        << "tinted in the accent colour";
  }
  view.findChild<QPushButton *>("openSettings")->click();
  EXPECT_EQ(recorded.settings, 1);
  test::saveScreenshots(view, "popover-failed");
  view.findChild<QPushButton *>("manageHidden")->click();
  EXPECT_TRUE(view.showingHiddenManager());
}

// The parts of a laid-out text in the theme's code font for `base`, spaces as typed. Which face
// that font resolves to (and whether the machine calls it fixed-pitch) depends on the fonts installed.
QString codeText(const QString &text, const QList<QTextLayout::FormatRange> &formats, const QFont &base) {
  const QFont code = ZorvaneTheme::codeFont(base);
  QString shown;
  for (const QTextLayout::FormatRange &range : formats)
    if (range.format.font() == code)
      shown += text.mid(range.start, range.length);
  return shown.replace(QChar::Nbsp, QLatin1Char(' '));
}

TEST_F(InboxPopoverViewTest, ErrorLineShowsCommandsInTheCodeFace) {
  InboxPopoverView view(recordingActions(recorded), nullptr, clipboard, clock);
  view.show();
  auto *line = view.findChild<ElidedLabel *>("errorLine");
  ASSERT_NE(line, nullptr);
  // The code face must be another face than the line's for the pictures below to tell them apart.
  ASSERT_NE(QFontInfo(ZorvaneTheme::codeFont(line->font())).family(), QFontInfo(line->font()).family());
  const struct {
    const char *error;
    const char *shown;
    const char *code;
  } cases[] = {
      {"GitHub CLI is not authenticated. Run `gh auth login` in a terminal.",
       "GitHub CLI is not authenticated. Run gh auth login in a terminal.", "gh auth login"},
      {"GitHub CLI is not installed. Install it from cli.github.com and run `gh auth login`.",
       "GitHub CLI is not installed. Install it from cli.github.com and run gh auth login.", "gh auth login"},
      {"A lone ` stays", "A lone ` stays", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.error);
    InboxPopoverContent content;
    content.error = QString::fromUtf8(c.error);
    view.setContent(content);
    QApplication::processEvents();
    EXPECT_EQ(line->text(), QString::fromUtf8(c.shown));
    EXPECT_EQ(line->accessibleName(), QString::fromUtf8(c.shown));
    const TextFitting::Lines lines = line->lines();
    EXPECT_FALSE(lines.elided);
    EXPECT_LE(lines.count, 2);
    EXPECT_EQ(codeText(lines.text, lines.formats, line->font()), QString::fromUtf8(c.code));
    // What is painted: the same words all in the label's face look different.
    const QImage painted = line->grab().toImage();
    line->setText(line->text());
    EXPECT_EQ(line->grab().toImage() != painted, *c.code != 0);
  }

  InboxPopoverContent content;
  content.error = QStringLiteral("GitHub CLI is not authenticated. Run `gh auth login` in a terminal.");
  view.setContent(content);
  test::saveScreenshots(view, QStringLiteral("popover-failed-code"));

  // Too long for two lines: cut with an ellipsis, the whole text in the tooltip, commands still in
  // the code face.
  const QString words = QStringLiteral("The connection to GitHub failed again and again. ");
  const QString error = words.repeated(2) +
                        QStringLiteral("Run `gh auth refresh --hostname github.com --scopes notifications` and "
                                       "`gh auth status`, then try again. ") +
                        words.repeated(3);
  content.error = error;
  view.setContent(content);
  const TextFitting::Lines lines = line->lines();
  EXPECT_TRUE(lines.elided);
  EXPECT_EQ(lines.count, 2);
  EXPECT_TRUE(lines.text.endsWith(QChar(0x2026)));
  EXPECT_TRUE(codeText(lines.text, lines.formats, line->font()).startsWith(QStringLiteral("gh auth refresh")));
  EXPECT_EQ(line->heightForWidth(line->width()), lines.height);
  // The popover's nested layouts take a few passes of the event loop to grow the line.
  EXPECT_TRUE(QTest::qWaitFor([&] { return line->height() == lines.height; }, test::patience)) << line->height();
  QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), line->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(line, &help);
  QTextDocument tip;
  tip.setHtml(QToolTip::text());
  EXPECT_EQ(tip.toPlainText().replace(QChar::Nbsp, QLatin1Char(' ')), QString(error).remove(QLatin1Char('`')));
  EXPECT_TRUE(tip.toHtml().contains(QStringLiteral("monospace"))) << tip.toHtml().toStdString();
  QToolTip::hideText();
  test::saveScreenshots(view, QStringLiteral("popover-failed-code-long"));
}

TEST_F(InboxPopoverViewTest, HiddenManagerRestoresClearsAndCloses) {
  InboxPopoverView view(recordingActions(recorded), nullptr, clipboard, clock);
  InboxPopoverContent content = contentFor(test::richInbox());
  content.hiddenPullRequests = {
      {"acme/app#5",
       "Fix <b>bold</b> <img src=x> in hidden titles, and a title long enough to need cutting at the "
       "end of the row",
       "acme/app", 5, "https://github.com/acme/app/pull/5", "zoe"},
      {"acme/app#6", "Second", "acme/app", 6, "https://github.com/acme/app/pull/6", "yan"}};
  view.setContent(content);
  view.show();
  view.setShowingHiddenManager(true);
  HiddenPullRequestManager *manager = view.hiddenManager();
  ASSERT_TRUE(manager->isVisible());
  QList<QPushButton *> restore;
  for (QPushButton *button : manager->findChildren<QPushButton *>())
    if (button->text() == "Restore")
      restore << button;
  ASSERT_EQ(restore.size(), 2);
  restore[0]->click();
  EXPECT_EQ(recorded.restored, QStringList{"acme/app#5"});
  // The title is shown as written, on one line, cut.
  QStringList texts;
  for (ElidedLabel *label : manager->findChildren<ElidedLabel *>())
    texts << label->text();
  EXPECT_TRUE(texts.contains(content.hiddenPullRequests[0].title));
  EXPECT_TRUE(texts.contains(QStringLiteral("acme/app#5 · zoe")));
  test::saveScreenshots(view, "hidden-manager-list");

  manager->findChild<QPushButton *>("clearAll")->click();
  EXPECT_EQ(recorded.clears, 1);
  // The core rebuilds with the new list: the manager stays open on its empty state.
  content.hiddenPullRequests.clear();
  view.setContent(content);
  EXPECT_TRUE(manager->isVisible());
  EXPECT_FALSE(manager->findChild<QPushButton *>("clearAll")->isVisibleTo(manager));
  manager->findChild<QPushButton *>("done")->click();
  EXPECT_FALSE(view.showingHiddenManager());
  EXPECT_FALSE(manager->isVisible());
}

// The manager covers the popover: the keyboard must not reach the cards and buttons beneath it.
TEST_F(InboxPopoverViewTest, KeysReachOnlyTheHiddenManagerWhileItShows) {
  InboxPopoverView view(recordingActions(recorded), nullptr, clipboard, clock);
  InboxPopoverContent content = contentFor(test::richInbox());
  content.hiddenPullRequests = {{"a/b#1", "Hidden", "a/b", 1, "https://github.com/a/b/pull/1", "zoe"}};
  view.setContent(content);
  view.show();
  view.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  view.listView()->setFocus();
  view.listView()->setCurrentIndex(view.listModel()->index(rowIndex(view, "c:acme/platform#1812")));
  view.setShowingHiddenManager(true);
  for (int i = 0; i < 8; ++i) {
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(view.hiddenManager()->isAncestorOf(focused)) << focused->metaObject()->className();
    QTest::keyClick(focused, Qt::Key_Tab);
  }
  QTest::keyClick(view.listView(), Qt::Key_Space);
  EXPECT_TRUE(recorded.opened.empty()) << "a card under the manager opened";
  EXPECT_EQ(recorded.refreshes + recorded.settings + recorded.quits, 0);

  // Done hands the keyboard back to the list.
  view.hiddenManager()->findChild<QPushButton *>("done")->click();
  EXPECT_EQ(QApplication::focusWidget(), view.listView());
  QTest::keyClick(view.listView(), Qt::Key_Space);
  EXPECT_EQ(recorded.opened.size(), 1u);
}

// Refreshes rebuild the popover while the user works through a long hidden list.
TEST_F(InboxPopoverViewTest, HiddenManagerKeepsItsPlaceAcrossRefreshes) {
  InboxPopoverView view(recordingActions(recorded), nullptr, clipboard, clock);
  InboxPopoverContent content = contentFor(test::richInbox());
  for (int i = 1; i <= 30; ++i)
    content.hiddenPullRequests.push_back({QStringLiteral("a/b#%1").arg(i), QStringLiteral("Hidden %1").arg(i), "a/b", i,
                                          QStringLiteral("https://github.com/a/b/pull/%1").arg(i), "zoe"});
  view.setContent(content);
  view.show();
  view.setShowingHiddenManager(true);
  QApplication::processEvents();
  QScrollBar *scroll = view.hiddenManager()->findChild<QScrollArea *>()->verticalScrollBar();
  ASSERT_GT(scroll->maximum(), 400);
  scroll->setValue(300);
  QPushButton *focused = nullptr;
  for (QPushButton *button : view.hiddenManager()->findChildren<QPushButton *>())
    if (button->accessibleDescription() == "Hidden 12")
      focused = button;
  ASSERT_NE(focused, nullptr);
  focused->setFocus();

  view.setContent(content); // a refresh that leaves the list as it is
  QApplication::processEvents();
  EXPECT_EQ(scroll->value(), 300);
  EXPECT_EQ(view.hiddenManager()->focusWidget(), focused);

  content.hiddenPullRequests.erase(content.hiddenPullRequests.begin() + 20); // one restored
  view.setContent(content);
  QApplication::processEvents();
  EXPECT_EQ(scroll->value(), 300);
}

TEST_F(InboxPopoverViewTest, ARefreshThatChangesOneCardUpdatesOneRow) {
  InboxPopoverView view(recordingActions(recorded), nullptr, clipboard, clock);
  InboxPopoverContent content = contentFor(test::richInbox());
  view.setContent(content);
  QSignalSpy resets(view.listModel(), &QAbstractItemModel::modelReset);
  QSignalSpy changes(view.listModel(), &QAbstractItemModel::dataChanged);
  content.inbox.botPRs[0].edit().commentCount = 5;
  view.setContent(content);
  EXPECT_EQ(resets.count(), 0);
  ASSERT_EQ(changes.count(), 1);
  const QModelIndex changed = changes[0][0].value<QModelIndex>();
  EXPECT_EQ(view.listModel()->row(changed.row()).pr->commentCount, 5);

  // Every card holds the very record the refresh brought, the changed one too: no pull request
  // is copied on its way to a row.
  std::set<const PullRequest *> brought;
  const GitHubInbox::SectionLists lists = content.inbox.sectionLists();
  for (const auto *list : {&lists.myTeam, &lists.myPRs, &lists.myAttention, &lists.teamAttention, &lists.bots,
                           &lists.following})
    for (const SharedPullRequest &pr : *list)
      brought.insert(&*pr);
  for (int row = 0; row < view.listModel()->rowCount(); ++row)
    if (view.listModel()->row(row).kind == Kind::card) {
      EXPECT_TRUE(brought.count(&*view.listModel()->row(row).pr)) << rowsOf(view)[row].toStdString();
    }
}

// A new comment moves a card to the top of its section while another pull request arrives and one
// leaves: the other cards keep their measurements, and the card the keyboard is on keeps it.
TEST_F(InboxPopoverViewTest, ARefreshThatMovesCardsKeepsTheOtherRows) {
  InboxPopoverView view(recordingActions(recorded), nullptr, clipboard, clock);
  InboxPopoverContent content = withAReviewQueue(8);
  view.setContent(content);
  view.show();
  InboxListView *list = view.listView();
  auto laidOut = [&](const QString &row) {
    return QTest::qWaitFor([&] { return !list->visualRect(list->model()->index(rowIndex(view, row), 0)).isEmpty(); });
  };
  ASSERT_TRUE(laidOut("c:acme/review#8"));
  const int current = rowIndex(view, "c:acme/review#5");
  list->setCurrentIndex(list->model()->index(current, 0));
  const int measured = list->cardMeasurements();
  QSignalSpy resets(view.listModel(), &QAbstractItemModel::modelReset);

  PullRequest &commented = content.inbox.needsYourReview[7].edit(); // acme/review#7
  commented.commentCount = 2;
  commented.updatedAt = test::fixtureNow().addSecs(-20);
  content.inbox.needsYourReview.erase(content.inbox.needsYourReview.begin() + 2); // acme/review#2 leaves
  PullRequest arrived = test::card("acme/review", 9, "Review queue item 9, just requested", "gina");
  arrived.updatedAt = test::fixtureNow().addSecs(-45);
  content.inbox.needsYourReview.push_back(arrived);
  view.setContent(content);
  ASSERT_TRUE(laidOut("c:acme/review#9"));
  QApplication::processEvents();

  EXPECT_EQ(resets.count(), 0);
  const QStringList rows = rowsOf(view);
  const qsizetype header = rows.indexOf(QRegularExpression("h:my-attention:\\d+"));
  EXPECT_EQ(rows.mid(header, 4),
            QStringList({"h:my-attention:10", "c:acme/review#7", "c:acme/review#9", "c:acme/review#1"}));
  EXPECT_FALSE(rows.contains("c:acme/review#2"));
  // Measured: the new card, nothing else; a comment leaves the commented card as tall as it was.
  EXPECT_EQ(list->cardMeasurements() - measured, 1);
  EXPECT_EQ(list->currentIndex().row(), rowIndex(view, "c:acme/review#5"));

  list->scrollTo(list->model()->index(header, 0), QAbstractItemView::PositionAtTop);
  test::saveScreenshots(view, QStringLiteral("popover-after-moving-refresh"));
}

// A refresh between a press and its release that brings another card under the pointer opens
// nothing: the user pressed the card that moved or left, not the one now there.
TEST_F(InboxPopoverViewTest, ACardARefreshBringsUnderThePointerIsNotOpened) {
  InboxPopoverView view(recordingActions(recorded), nullptr, clipboard, clock);
  InboxPopoverContent before = contentFor(test::richInbox());
  for (const SharedPullRequest &pr : numbered("acme/review", 8))
    before.inbox.needsYourReview.push_back(pr);
  InboxPopoverContent moved = before, left = before;
  PullRequest &commented = moved.inbox.needsYourReview[before.inbox.needsYourReview.size() - 4].edit(); // acme/review#5
  commented.updatedAt = test::fixtureNow().addSecs(-5);
  left.inbox.needsYourReview.erase(left.inbox.needsYourReview.end() - 4);

  for (const InboxPopoverContent *refreshed : {&moved, &left}) {
    view.setContent(before);
    view.show();
    InboxListView *list = view.listView();
    const int row = rowIndex(view, "c:acme/review#5");
    ASSERT_GE(row, 0);
    list->scrollTo(list->model()->index(row, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->viewport()->rect().contains(list->contentRect(row).center()); },
                                test::patience));
    const QPoint point = list->contentRect(row).center();
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, point);
    view.setContent(*refreshed);
    QApplication::processEvents();
    ASSERT_NE(rowsOf(view).value(row), "c:acme/review#5") << "another card is under the pointer now";
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, point);
  }
  EXPECT_TRUE(recorded.opened.empty());
}

int cardRows(const InboxPopoverView &view) {
  int cards = 0;
  for (int row = 0; row < view.listModel()->rowCount(); ++row)
    cards += view.listModel()->row(row).kind == Kind::card;
  return cards;
}

// Titles from short to long: at any width, some wrap to a second line and some just do not.
InboxPopoverContent titlesOfEveryLength() {
  InboxPopoverContent content = contentFor({});
  for (int i = 1; i <= 40; ++i) {
    PullRequest pr = test::makePullRequest("acme/titles", i);
    pr.title = QStringLiteral("Title ") + QString(24 + i, QLatin1Char('m'));
    pr.updatedAt = test::fixtureNow().addSecs(-60 * i);
    content.inbox.needsYourReview.push_back(pr);
  }
  return content;
}

// The first click on the tray icon shows the popover without measuring every card first.
TEST_F(InboxPopoverViewTest, AHiddenPopoverMeasuresItsCardsBeforeItOpens) {
  InboxPopoverView view(recordingActions(recorded), nullptr, clipboard, clock);
  view.setContent(titlesOfEveryLength());
  InboxListView *list = view.listView();
  const int cards = cardRows(view);
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->cardMeasurements() >= cards; }, test::patience));
  const int measured = list->cardMeasurements();
  view.show();
  const QModelIndex last = list->model()->index(list->model()->rowCount() - 1, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !list->visualRect(last).isEmpty(); }, test::patience));
  EXPECT_EQ(list->cardMeasurements(), measured);
}

// `count` pull requests waiting for the viewer's review, the newest first.
InboxPopoverContent reviewQueue(int count) {
  InboxPopoverContent content = contentFor({});
  content.inbox.needsYourReview = numbered("acme/many", count);
  return content;
}

// Measuring a thousand cards while the popover is hidden takes many turns of the event loop, each
// short; a refresh meanwhile does not start it over from nothing, and it ends with every card
// measured once.
TEST_F(InboxPopoverViewTest, AHiddenPopoverMeasuresItsCardsInSlices) {
  InboxPopoverView view(recordingActions(recorded), nullptr, clipboard, clock);
  InboxPopoverContent content = reviewQueue(1000);
  view.setContent(content);
  InboxListView *list = view.listView();
  ASSERT_TRUE(list->measuringCards());
  bool partway = false; // a turn of the loop between two slices
  QTimer turn;
  turn.setInterval(0);
  QObject::connect(&turn, &QTimer::timeout, [&] {
    partway = partway || (list->cardMeasurements() > 0 && list->cardMeasurements() < cardRows(view));
  });
  turn.start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return partway; }, test::patience));

  content.inbox.needsYourReview.push_back(test::numberedPullRequest("acme/many", 1001, 1001));
  view.setContent(content);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !list->measuringCards(); }, test::patience));
  EXPECT_EQ(list->cardMeasurements(), 1001);
  view.show();
  const QModelIndex last = list->model()->index(list->model()->rowCount() - 1, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !list->visualRect(last).isEmpty(); }, test::patience));
  EXPECT_EQ(list->cardMeasurements(), 1001);
}

// A refresh that changes cards in view without changing their heights repaints them where they are:
// one card for a new comment; when the clock moved on, the state row of every card in view, and the
// window then shows what a whole new frame would.
TEST_F(InboxPopoverViewTest, ARefreshRepaintsTheChangedCardsInView) {
  // QRegion::contains() tells an overlap.
  const auto covers = [](const QRegion &region, const QRect &rect) { return (QRegion(rect) - region).isEmpty(); };
  test::FakeClock moving;
  InboxPopoverView view(recordingActions(recorded), nullptr, clipboard, moving);
  InboxPopoverContent content = titlesOfEveryLength();
  view.setContent(content);
  view.show();
  InboxListView *list = view.listView();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !list->visualRect(list->model()->index(1, 0)).isEmpty(); }));
  QApplication::processEvents();
  std::vector<int> inView;
  for (int row = 0; row < list->model()->rowCount(); ++row)
    if (view.listModel()->row(row).kind == Kind::card && list->viewport()->rect().contains(list->contentRect(row)))
      inView.push_back(row);
  ASSERT_GE(inView.size(), 3u);
  PaintedRegion watch;
  list->viewport()->installEventFilter(&watch);

  content.inbox.needsYourReview[1].edit().commentCount = 3;
  view.setContent(content);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !watch.painted.isEmpty(); }, test::patience));
  EXPECT_TRUE(covers(watch.painted, list->contentRect(inView[1])));
  EXPECT_FALSE(watch.painted.intersects(list->contentRect(inView[2]))) << "only the changed card";

  watch.painted = {};
  moving.advance(60);
  view.setContent(content);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !watch.painted.isEmpty(); }, test::patience));
  for (const int row : inView) {
    const QRect card = list->contentRect(row);
    const QRect time =
        InboxPRCard::layout(view.listModel()->card(row), card.width()).updated.translated(card.topLeft());
    EXPECT_TRUE(covers(watch.painted, time)) << row;
    EXPECT_FALSE(covers(watch.painted, card)) << row;
  }
  const QImage shown = view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(shown, view.grab().toImage().convertToFormat(QImage::Format_RGB32));
}

// A refresh whose cards move, arrive and leave out of sight repaints none of the rows in view; one
// that shifts the rows in view repaints them, and the window then shows what a whole new frame would.
TEST_F(InboxPopoverViewTest, ARefreshThatMovesCardsOutOfSightRepaintsNoRowInView) {
  InboxPopoverView view(recordingActions(recorded), nullptr, clipboard, clock);
  InboxPopoverContent content = withAReviewQueue(30);
  view.setContent(content);
  view.show();
  InboxListView *list = view.listView();
  const auto settled = [&] {
    return QTest::qWaitFor([&] { return !list->layoutPending(); }, test::patience);
  };
  ASSERT_TRUE(settled());
  QApplication::processEvents();
  const auto sameAsANewFrame = [&] {
    const QImage shown = view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    return shown == view.grab().toImage().convertToFormat(QImage::Format_RGB32);
  };
  const int last = rowIndex(view, "c:acme/review#30");
  ASSERT_FALSE(list->viewport()->rect().intersects(list->visualRect(list->model()->index(last, 0))));
  PaintedRegion watch;
  list->viewport()->installEventFilter(&watch);

  auto &review = content.inbox.needsYourReview;
  review[review.size() - 3].edit().title += QStringLiteral(" (rebased)");
  review.back().edit().updatedAt = review[review.size() - 2]->updatedAt.addSecs(1); // acme/review#30 moves up
  review.erase(review.end() - 4);                                   // acme/review#27 leaves
  review.push_back(test::card("acme/review", 31, "Review queue item 31", "gina"));
  view.setContent(content);
  ASSERT_TRUE(settled());
  QApplication::processEvents();
  ASSERT_LT(rowIndex(view, "c:acme/review#30"), rowIndex(view, "c:acme/review#29"));
  EXPECT_TRUE(watch.painted.isEmpty()) << "nothing in view changed";
  EXPECT_TRUE(sameAsANewFrame());

  // Scrolled to the end, the same kind of refresh shifts the rows in view.
  list->scrollToBottom();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !watch.painted.isEmpty(); }, test::patience));
  QApplication::processEvents();
  watch.painted = {};
  review.erase(review.end() - 3);
  view.setContent(content);
  ASSERT_TRUE(settled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !watch.painted.isEmpty(); }, test::patience));
  QApplication::processEvents();
  EXPECT_TRUE(sameAsANewFrame());
}

// Every refresh moves the cards' update times on; a time text never changes a card's height, so a
// refresh where only the clock moved measures no card again, shown or closed. A new title, new
// following reasons or a first activity do, for that card alone.
TEST_F(InboxPopoverViewTest, ARefreshWhereOnlyTheClockMovedMeasuresNoCard) {
  struct Change {
    const char *label;
    std::function<void(PullRequest &)> apply;
  };
  const Change changes[] = {
      {"a new title", [](PullRequest &pr) { pr.title += QStringLiteral(" (rebased)"); }},
      {"new following reasons", [](PullRequest &pr) { pr.followingReasons = QStringList{"Code owners"}; }},
      {"a first activity",
       [](PullRequest &pr) {
         pr.viewerActivity = PullRequestViewerActivity{std::nullopt, true};
       }},
  };
  for (const bool shown : {true, false}) {
    for (const Change &change : changes) {
      SCOPED_TRACE(std::string(shown ? "shown, " : "closed, ") + change.label);
      test::FakeClock moving;
      InboxPopoverView view(recordingActions(recorded), nullptr, clipboard, moving);
      InboxPopoverContent content = titlesOfEveryLength();
      view.setContent(content);
      InboxListView *list = view.listView();
      if (shown) {
        view.show();
        const QModelIndex last = list->model()->index(list->model()->rowCount() - 1, 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !list->visualRect(last).isEmpty(); }, test::patience));
      } else {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !list->measuringCards(); }, test::patience));
      }
      const int measured = list->cardMeasurements();
      QSignalSpy changed(view.listModel(), &QAbstractItemModel::dataChanged);

      const int first = rowIndex(view, "c:acme/titles#1");
      EXPECT_EQ(view.listModel()->card(first).updated, QStringLiteral("Updated 1 minute ago"));
      moving.advance(60);
      view.setContent(content);
      ASSERT_TRUE(QTest::qWaitFor([&] { return !list->measuringCards(); }, test::patience));
      QApplication::processEvents();
      ASSERT_FALSE(changed.isEmpty()) << "every update time reads one minute later";
      EXPECT_EQ(view.listModel()->card(first).updated, QStringLiteral("Updated 2 minutes ago"));
      EXPECT_EQ(list->cardMeasurements(), measured);

      change.apply(content.inbox.needsYourReview[7].edit());
      view.setContent(content);
      ASSERT_TRUE(QTest::qWaitFor([&] { return !list->measuringCards(); }, test::patience));
      QApplication::processEvents();
      EXPECT_EQ(list->cardMeasurements(), measured + 1);
    }
  }
}

// A change too large to tell step by step (here a new sort order) comes as a reset: the list keeps
// its scroll position and the keyboard stays on its card.
TEST_F(InboxPopoverViewTest, ABigChangeKeepsTheScrollPositionAndTheKeyboardsCard) {
  InboxPopoverView view(recordingActions(recorded), nullptr, clipboard, clock);
  InboxPopoverContent content = reviewQueue(60);
  view.setContent(content);
  view.show();
  InboxListView *list = view.listView();
  const QModelIndex last = list->model()->index(list->model()->rowCount() - 1, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !list->visualRect(last).isEmpty(); }, test::patience));
  const int current = rowIndex(view, "c:acme/many#50");
  list->setCurrentIndex(list->model()->index(current, 0));
  list->verticalScrollBar()->setValue(600);
  QSignalSpy resets(view.listModel(), &QAbstractItemModel::modelReset);

  content.sharedSort = Config::Sort::oldest;
  view.setContent(content);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !list->visualRect(list->model()->index(current, 0)).isEmpty(); }, test::patience));
  QApplication::processEvents();
  EXPECT_EQ(resets.count(), 1);
  EXPECT_NE(rowIndex(view, "c:acme/many#50"), current);
  EXPECT_EQ(list->currentIndex().row(), rowIndex(view, "c:acme/many#50"));
  EXPECT_EQ(list->verticalScrollBar()->value(), 600);
}

TEST_F(InboxPopoverViewTest, AnotherApplicationFontMeasuresTheCardsAgain) {
  InboxPopoverView view(recordingActions(recorded), nullptr, clipboard, clock);
  view.setContent(titlesOfEveryLength());
  view.show();
  InboxListView *list = view.listView();
  const QModelIndex last = list->model()->index(list->model()->rowCount() - 1, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !list->visualRect(last).isEmpty(); }, test::patience));
  const QFont before = QApplication::font();
  QFont mono(QStringLiteral("DejaVu Sans Mono"));
  mono.setPointSizeF(before.pointSizeF());
  QApplication::setFont(mono);
  const int width = list->contentRect(1).width();
  // Every card as tall as it measures in the new font, once the list is laid out again.
  auto fits = [&] {
    for (int row = 0; row < list->model()->rowCount(); ++row) {
      if (view.listModel()->row(row).kind == Kind::card &&
          list->contentRect(row).height() != InboxPRCard::height(view.listModel()->card(row), width))
        return false;
    }
    return true;
  };
  const bool refitted = QTest::qWaitFor(fits, test::patience);
  QApplication::setFont(before);
  EXPECT_TRUE(refitted);
}

} // namespace
} // namespace zorvane
