#include "menubar/InboxPopoverView.h"

#include "InboxFixtures.h"
#include "menubar/AvatarCache.h"
#include "menubar/HiddenPullRequestManager.h"
#include "menubar/InboxListModel.h"
#include "menubar/InboxListView.h"
#include "support/FakeClock.h"
#include "support/FakeDesktop.h"
#include "support/LoopbackHttpServer.h"
#include "support/Screenshots.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

namespace zorvane {
namespace {

using Kind = InboxListModel::Kind;

struct Recorded {
  std::vector<QUrl> opened, links;
  std::vector<PullRequest> hidden;
  QStringList restored;
  int refreshes = 0, settings = 0, quits = 0, clears = 0;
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
  a.onOpenURL = [&r](const QUrl &url) { r.links.push_back(url); };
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
      rows << QStringLiteral("c:%1#%2").arg(r.pr.repo).arg(r.pr.number);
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

[[maybe_unused]] int rowIndex(const InboxPopoverView &view, const QString &text) {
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
  QSignalSpy loaded(&avatars, &AvatarCache::avatarLoaded);
  // Visible cards ask for their authors' pictures; a picture two cards share is fetched once.
  auto settled = [&] {
    QTest::qWait(150);
    return QTest::qWaitFor([&] { return loaded.count() == qsizetype(server.received().size()); }, 5000);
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
}

} // namespace
} // namespace zorvane
