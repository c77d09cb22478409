#include "auth/GitHubCredentials.h"
#include "auth/KeychainTokenStore.h"
#include "config/Config.h"
#include "platform/KeychainSecretStore.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <thread>

#include "DesktopPanel.h"
#include "RunningApplication.h"
#include "TrayHosts.h"
#include "support/ClickStream.h"
#include "support/FakeCommand.h"
#include "support/FakeGitHub.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackWebSocketServer.h"
#include "support/OtherApplication.h"
#include "support/Patience.h"
#include "support/QtPrinters.h"
#include "support/RunTask.h"
#include "support/Screenshots.h"
#include "support/XTestInput.h"

// The real application in a private desktop session (a Secret Service, an X server, a notification
// server, a tray host), in command-line-tool mode with a fake `gh` on PATH, against GitHub on the
// loopback interface. The test is the desktop panel the tray icon talks to.
namespace zorvane::test {
namespace {

using namespace std::chrono_literals;

const QString token = QStringLiteral("gho_endtoend");
const QString ownRepo = QStringLiteral("acme/web");

std::vector<FakeGitHub::PullRequest> smallInbox(const QString &viewer, const QDateTime &now) {
  FakeGitHub::PullRequest own;
  own.repo = ownRepo;
  own.number = 12;
  own.title = QStringLiteral("Cache the avatars on disk");
  own.author = viewer;
  own.createdAt = now.addDays(-2);
  own.updatedAt = now.addSecs(-3600);
  own.labels = {QStringLiteral("performance")};

  FakeGitHub::PullRequest review;
  review.repo = QStringLiteral("acme/api");
  review.number = 87;
  review.title = QStringLiteral("Paginate the search endpoint");
  review.author = QStringLiteral("alice");
  review.createdAt = now.addDays(-1);
  review.updatedAt = now.addSecs(-600);
  review.reviewRequests = {viewer};

  FakeGitHub::PullRequest mention;
  mention.repo = QStringLiteral("tools/build");
  mention.number = 5;
  mention.title = QStringLiteral("Build the docs in CI");
  mention.author = QStringLiteral("bob");
  mention.createdAt = now.addDays(-3);
  mention.updatedAt = now.addSecs(-7200);
  mention.comments = {{QStringLiteral("c1"), QStringLiteral("bob"), QStringLiteral("@") + viewer + " could you look?",
                       now.addSecs(-7200)}};
  return {own, review, mention};
}

// The X server's windows of the application: id, title, size, place on the screen, whether shown.
struct Window {
  QString id;
  QString title;
  QRect geometry;
  bool viewable = false;
};

QString run(const QString &program, const QStringList &arguments) {
  QProcess process;
  process.start(program, arguments);
  process.waitForFinished(10000);
  return QString::fromLocal8Bit(process.readAllStandardOutput());
}

std::vector<Window> applicationWindows(const QString &under = QString()) {
  static const QRegularExpression line(QStringLiteral(
      R"re(^\s*(0x[0-9a-f]+) (?:"(.*)"|\(has no name\)): \("zorvane" "[^"]*"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))re"));
  std::vector<Window> windows;
  const QStringList arguments = under.isEmpty() ? QStringList{QStringLiteral("-root"), QStringLiteral("-tree")}
                                                : QStringList{QStringLiteral("-id"), under, QStringLiteral("-tree")};
  for (const QString &text : run(QStringLiteral("xwininfo"), arguments).split(QLatin1Char('\n'))) {
    const QRegularExpressionMatch m = line.match(text);
    if (!m.hasMatch())
      continue;
    Window window{m.captured(1), m.captured(2),
                  QRect(m.captured(5).toInt(), m.captured(6).toInt(), m.captured(3).toInt(), m.captured(4).toInt())};
    window.viewable =
        run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window.id}).contains(QLatin1String("IsViewable"));
    windows.push_back(window);
  }
  return windows;
}

// The shown window that is the popover: the application's largest untitled one on the screen (X
// names it after the application; the settings window and its sheets have titles of their own).
std::optional<Window> shownPopover() {
  for (const Window &window : applicationWindows()) {
    if (window.viewable && window.title == QLatin1String("zorvane") && window.geometry.width() >= 400 &&
        window.geometry.height() >= 400)
      return window;
  }
  return std::nullopt;
}

std::optional<Window> shownSettings() {
  for (const Window &window : applicationWindows()) {
    if (window.viewable && window.title == QLatin1String("Zorvane Settings"))
      return window;
  }
  return std::nullopt;
}

// Watches the session bus for notifications posted to the notification server (or, with another
// match rule, for what it answers).
class NotificationWatch {
public:
  explicit NotificationWatch(const QString &match = QStringLiteral(
                                 "type='method_call',interface='org.freedesktop.Notifications',member='Notify'")) {
    m_monitor.start(QStringLiteral("dbus-monitor"), {QStringLiteral("--session"), match});
    // dbus-monitor prints its own connection's signals first; then it is listening. A monitor that
    // never got there shows in the checks that read it.
    m_monitor.waitForStarted(test::patience);
    (void)QTest::qWaitFor([this] { return !text().isEmpty(); }, test::patience);
  }
  ~NotificationWatch() {
    m_monitor.kill();
    m_monitor.waitForFinished(5000);
  }
  QString text() {
    m_seen += m_monitor.readAllStandardOutput();
    return QString::fromUtf8(m_seen);
  }
  int count() { return int(text().count(QLatin1String("member=Notify"))); }
  // Whether the calls seen so far carry every one of `texts`.
  bool hasPosted(const QStringList &texts) {
    const QString seen = text();
    return std::all_of(texts.begin(), texts.end(), [&](const QString &t) { return seen.contains(t); });
  }

private:
  QProcess m_monitor;
  QByteArray m_seen;
};

// The notification server's shown bubble (its window is first mapped one pixel high, then sized).
std::optional<QRect> shownBubble() {
  static const QRegularExpression line(QStringLiteral(
      R"re(^\s*(0x[0-9a-f]+) .*\("[^"]*" "Dunst"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))re"));
  for (const QString &text :
       run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}).split(QLatin1Char('\n'))) {
    const QRegularExpressionMatch m = line.match(text);
    if (m.hasMatch() && m.captured(3).toInt() > 10 &&
        run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), m.captured(1)}).contains(QLatin1String("IsViewable")))
      return QRect(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  }
  return std::nullopt;
}

// Where the test's own panel at the top right shows the icon.
QPoint panelIcon() {
  return {QGuiApplication::primaryScreen()->geometry().right() - 20, 12};
}

// The bar of the test's own panel, along the top right where it shows the item's icon: a press on
// the icon lands in a window of the panel's process, which is the host, as with a real panel.
class PanelBar : public QWidget {
public:
  PanelBar()
      : QWidget(nullptr,
                Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus) {
    // Left of trayer's empty panel in the corner.
    setGeometry(QGuiApplication::primaryScreen()->geometry().right() - 200, 0, 190, 24);
    show();
  }
  // Whether a click at `at` lands in it.
  bool isAt(QPoint at) const { return XTestInput().windowAt(at) == winId(); }
};

class EndToEnd : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(bin.isValid());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    github.setPullRequests(smallInbox(github.viewer(), now));
    github.expectToken(token);
    github.start();

    ASSERT_TRUE(writeFakeGh(bin.filePath(QStringLiteral("gh")), token));

    // The desktop's link opener, which notes what it is asked to open.
    ASSERT_TRUE(writeFakeCommand(bin.filePath(QStringLiteral("xdg-open")),
                                 "#!/bin/sh\necho \"$*\" >>'" + openedLinksPath().toUtf8() + "'\n"));

    // Command-line-tool mode (the default), with approvals of the viewer's own pull requests notifying.
    Config config;
    config.authenticationMode = Config::AuthenticationMode::githubCLI;
    config.notifications.rules[QStringLiteral("approved")] =
        Config::NotificationRule{true, {Config::NotificationScope::own}};
    ASSERT_TRUE(config.save(Config::filePath()));
  }

  QProcessEnvironment environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"),
                       bin.path() + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("ZORVANE_GITHUB_API_URL"), github.url().toString());
    environment.insert(QStringLiteral("ZORVANE_GITHUB_WEB_URL"), github.url().toString());
    environment.insert(QStringLiteral("ZORVANE_EVENTS_URL"), github.url().toString());
    return environment;
  }

  QString openedLinksPath() const { return bin.filePath(QStringLiteral("opened-links")); }
  QString openedLinks() const {
    QFile file(openedLinksPath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  // A click on the icon in the panel: the press reaches the panel, which then activates the item.
  // The popover once it shows.
  std::optional<Window> openPopover(DesktopPanel &panel, RunningApplication &app) {
    if (!QTest::qWaitFor([&] { return panel.item().has_value(); }, test::patience)) {
      ADD_FAILURE() << "the tray icon registers with the panel\n" << app.standardError().toStdString();
      return std::nullopt;
    }
    XTestInput().click(panelIcon());
    if (!panel.activate(*panel.item(), panelIcon()))
      return std::nullopt;
    std::optional<Window> popover;
    (void)QTest::qWaitFor([&] { return (popover = shownPopover()).has_value(); }, 10000);
    return popover;
  }

  FakeGitHub github;
  QTemporaryDir bin;
};

TEST_F(EndToEnd, TrayInboxPopoverNotificationAndQuit) {
  DesktopPanel panel;
  ASSERT_TRUE(panel.start());
  NotificationWatch notifications;
  RunningApplication app({}, environment());
  ASSERT_TRUE(app.start());

  ASSERT_TRUE(QTest::qWaitFor([&] { return panel.item().has_value(); }, test::patience))
      << "the tray icon registers with the panel\n"
      << app.standardError().toStdString();
  const QString item = *panel.item();

  // The first refresh ran through the fake gh's token against the loopback GitHub.
  const QString expected = QStringLiteral("Pull request inbox: 3 open items");
  EXPECT_TRUE(QTest::qWaitFor([&] { return panel.toolTip(item) == expected; }, test::patience))
      << "tooltip: " << panel.toolTip(item).value_or(QStringLiteral("(none)")).toStdString();
  EXPECT_EQ(github.unauthorizedCount(), 0);

  // The pointer is where a click on a panel at the top right would leave it.
  const QPoint click(QGuiApplication::primaryScreen()->geometry().right() - 20, 12);
  QCursor::setPos(click);
  ASSERT_TRUE(panel.activate(item, click));
  std::optional<Window> popover;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (popover = shownPopover()).has_value(); }, 10000))
      << "the popover opens on activation";
  // Time for the avatars to arrive from the loopback GitHub.
  QTest::qWait(1500);
  QScreen *screen = QGuiApplication::primaryScreen();
  screen->grabWindow(0).save(screenshotFolder() + QStringLiteral("/end-to-end-desktop.png"));
  screen
      ->grabWindow(0, popover->geometry.x(), popover->geometry.y(), popover->geometry.width(),
                   popover->geometry.height())
      .save(screenshotFolder() + QStringLiteral("/end-to-end-popover.png"));

  // The first activity scan sets the baseline and raises nothing.
  ASSERT_TRUE(QTest::qWaitFor([&] { return github.activityScanCount() > 0; }, test::patience));
  QTest::qWait(500);
  EXPECT_EQ(notifications.count(), 0) << notifications.text().toStdString();

  // A review arrives; the next refresh, asked for from the tray menu, notifies about it.
  ASSERT_TRUE(github.addReview(ownRepo, 12,
                               {QStringLiteral("r1"), QStringLiteral("alice"), QStringLiteral("APPROVED"),
                                QStringLiteral("Looks good"), QDateTime::currentDateTimeUtc()}));
  ASSERT_TRUE(panel.clickMenuEntry(item, QStringLiteral("Refresh")));
  // The monitor prints a call's header before its arguments: wait for the texts themselves.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return notifications.hasPosted({"alice - Approved", "web #12"});
      },
      test::patience))
      << "the approval is posted\n"
      << notifications.text().toStdString();
  EXPECT_EQ(notifications.count(), 1) << "the first scan raised nothing";

  ASSERT_TRUE(panel.clickMenuEntry(item, QStringLiteral("Quit Zorvane")));
  ASSERT_TRUE(app.waitForExit(15s)) << "the application quits";
  EXPECT_EQ(app.exitCode(), 0) << app.standardError().toStdString();
}

// Where trayer shows its panel, once it runs.
std::optional<QString> trayerPanel() {
  static const QRegularExpression panel(QStringLiteral(R"(^\s*(0x[0-9a-f]+) "panel")"),
                                        QRegularExpression::MultilineOption);
  const QRegularExpressionMatch m =
      panel.match(run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}));
  return m.hasMatch() ? std::optional(m.captured(1)) : std::nullopt;
}

// Where trayer's panel shows the application's icon, once it is docked where a click lands (trayer
// docks in its own time).
std::optional<QRect> xembedIconPlace() {
  const std::optional<QString> panel = trayerPanel();
  if (!panel)
    return std::nullopt;
  XTestInput input;
  for (const Window &window : applicationWindows(*panel)) {
    if (window.viewable && input.windowAt(window.geometry.center()) == window.id.toUInt(nullptr, 0))
      return window.geometry;
  }
  return std::nullopt;
}

// Posts a notification with a default action from this process; its id.
uint postNotification() {
  QDBusMessage notify = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  notify << QStringLiteral("build") << uint(0) << QString() << QStringLiteral("Deploy finished")
         << QStringLiteral("web is live") << QStringList{QStringLiteral("default"), QStringLiteral("Open")}
         << QVariantMap() << 0;
  const QDBusMessage reply = QDBusConnection::sessionBus().call(notify, QDBus::Block, 5000);
  EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  return reply.arguments().value(0).toUInt();
}

enum class Tray { statusNotifierItem, xembed };
enum class Click {
  held,         // the button stays down until the popover has closed
  quick,        // down and up 12 ms apart, as a quick hand clicks
  whileStopped, // the application's event loop does not run around the click
};
struct BubbleClick {
  Tray tray;
  Click click;
  const char *name;
};

void PrintTo(const BubbleClick &click, std::ostream *os) {
  *os << click.name;
}

class BubbleOverThePopover : public EndToEnd, public ::testing::WithParamInterface<BubbleClick> {
protected:
  // A click on the icon docked in trayer's panel. The popover once it shows.
  std::optional<Window> openPopoverInXEmbedTray(RunningApplication &app) {
    std::optional<QRect> icon;
    if (!QTest::qWaitFor([&] { return (icon = xembedIconPlace()).has_value(); }, test::patience)) {
      ADD_FAILURE() << "the icon docks in trayer's panel\n" << app.standardError().toStdString();
      return std::nullopt;
    }
    XTestInput().click(icon->center());
    std::optional<Window> popover;
    (void)QTest::qWaitFor([&] { return (popover = shownPopover()).has_value(); }, 10000);
    return popover;
  }
};

// A notification bubble over the popover's header takes its own click, in both kinds of tray and
// however the click comes: its action is invoked, the popover closes, and the popover's button under
// it does nothing. The press must be judged when it happened: by the time the application reads a
// quick click, or one made while its loop was busy, the bubble has gone and the popover lies under
// the pointer.
TEST_P(BubbleOverThePopover, TakesItsClickAndClosesThePopover) {
  const BubbleClick &param = GetParam();
  std::optional<DesktopPanel> panel;
  if (param.tray == Tray::statusNotifierItem) {
    panel.emplace();
    ASSERT_TRUE(panel->start());
  }
  NotificationWatch answers(QStringLiteral("type='signal',interface='org.freedesktop.Notifications'"));
  RunningApplication app({}, environment());
  ASSERT_TRUE(app.start());
  std::optional<Window> popover = panel ? openPopover(*panel, app) : openPopoverInXEmbedTray(app);
  ASSERT_TRUE(popover) << "the popover opens on a click on the icon";
  ASSERT_TRUE(QTest::qWaitFor([&] { return github.activityScanCount() > 0; }, test::patience))
      << "the first refresh and its activity scan end";
  QTest::qWait(500); // past the guard for the second click of a double click on the icon

  const uint id = postNotification();
  std::optional<QRect> bubble;
  QPoint click;
  // The server may map its bubble before it has its final size and place, and a window manager
  // may show the popover before it has its place.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        if (std::optional<Window> now = shownPopover())
          popover = now;
        bubble = shownBubble();
        // Where the header's buttons are: the middle of its height.
        click = bubble ? QPoint(bubble->center().x(), popover->geometry.top() + 32) : QPoint();
        return bubble && bubble->contains(click);
      },
      10000))
      << "the bubble lies over the popover's header: bubble "
      << (bubble ? QStringLiteral("%1x%2+%3+%4")
                       .arg(bubble->width())
                       .arg(bubble->height())
                       .arg(bubble->x())
                       .arg(bubble->y())
                       .toStdString()
                 : std::string("not shown"))
      << ", popover top " << popover->geometry.top();
  QGuiApplication::primaryScreen()->grabWindow(0).save(screenshotFolder() +
                                                       QStringLiteral("/end-to-end-bubble-over-popover-%1.png")
                                                           .arg(QLatin1String(param.name)));

  const int searches = github.searchCount();
  XTestInput input;
  switch (param.click) {
  case Click::held:
    input.press(click);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shownPopover().has_value(); }, 10000))
        << "the popover closes while the button is down";
    input.release();
    break;
  case Click::quick:
    input.press(click);
    std::this_thread::sleep_for(12ms);
    input.release();
    break;
  case Click::whileStopped:
    app.stop();
    input.press(click);
    std::this_thread::sleep_for(12ms);
    input.release();
    // The notification server closes its bubble on the release, before the application looks.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shownBubble().has_value(); }, 10000)) << "the bubble closes";
    app.resume();
    break;
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return !shownPopover().has_value(); }, 10000)) << "the popover closes";
  const QString invoked = QStringLiteral("member=ActionInvoked");
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        const QString text = answers.text();
        const qsizetype at = text.indexOf(invoked);
        return at >= 0 && text.indexOf(QStringLiteral("uint32 %1\n   string \"default\"").arg(id), at) > at;
      },
      10000))
      << "the bubble's action is invoked\n"
      << answers.text().toStdString();

  // Nothing the popover's header holds acted: no link opened, no refresh, no settings, no quit.
  QTest::qWait(1000);
  EXPECT_FALSE(shownPopover().has_value()) << "the popover stays closed";
  EXPECT_TRUE(openedLinks().isEmpty()) << "opened: " << openedLinks().toStdString();
  EXPECT_EQ(github.searchCount(), searches);
  EXPECT_FALSE(app.waitForExit(0ms)) << "the application still runs\n" << app.standardError().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, BubbleOverThePopover,
    ::testing::Values(BubbleClick{Tray::statusNotifierItem, Click::held, "StatusNotifierItemHeld"},
                      BubbleClick{Tray::statusNotifierItem, Click::quick, "StatusNotifierItemQuick"},
                      BubbleClick{Tray::statusNotifierItem, Click::whileStopped, "StatusNotifierItemWhileStopped"},
                      BubbleClick{Tray::xembed, Click::quick, "XEmbedQuick"},
                      BubbleClick{Tray::xembed, Click::whileStopped, "XEmbedWhileStopped"}),
    [](const ::testing::TestParamInfo<BubbleClick> &info) { return std::string(info.param.name); });

// Without a grab the popover still has the keyboard; a click inside it keeps it open, a click
// elsewhere closes it, and a click on the panel's icon while it is open closes it for good.
TEST_F(EndToEnd, ThePopoverKeepsTheKeyboardAndClosesOnClicksElsewhere) {
  DesktopPanel panel;
  ASSERT_TRUE(panel.start());
  RunningApplication app({}, environment());
  ASSERT_TRUE(app.start());
  std::optional<Window> popover = openPopover(panel, app);
  ASSERT_TRUE(popover) << "the popover opens on activation";

  XTestInput input;
  // A key goes where the X server's focus is, and the popover asks for it only once it is shown.
  ASSERT_TRUE(QTest::qWaitFor([&] { return input.focus() == popover->id.toUInt(nullptr, 0); }, test::patience))
      << "the popover takes the keyboard focus";
  input.key(0xff1b); // Escape
  EXPECT_TRUE(QTest::qWaitFor([&] { return !shownPopover().has_value(); }, 10000)) << "Escape closes it";

  QTest::qWait(500); // past the guard against reopening right after a close
  ASSERT_TRUE(popover = openPopover(panel, app));
  // The header's title, a place without a button.
  input.click(popover->geometry.topLeft() + QPoint(40, 24));
  QTest::qWait(500);
  EXPECT_TRUE(shownPopover().has_value()) << "a click inside keeps it open";
  input.click(QPoint(100, 600));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !shownPopover().has_value(); }, 10000))
      << "a click on the desktop closes it";

  QTest::qWait(500);
  ASSERT_TRUE(popover = openPopover(panel, app));
  QTest::qWait(500); // past the guard for the second click of a double click
  // A click on the icon: the press reaches the panel's bar, then the panel activates the item.
  const PanelBar bar;
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar.isAt(panelIcon()); }, test::patience)) << "the panel's bar shows";
  input.click(panelIcon());
  ASSERT_TRUE(panel.activate(*panel.item(), panelIcon()));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !shownPopover().has_value(); }, 10000));
  QTest::qWait(1000);
  EXPECT_FALSE(shownPopover().has_value()) << "a click on the icon while open closes it";
  EXPECT_TRUE(openedLinks().isEmpty()) << "opened: " << openedLinks().toStdString();
}

TEST_F(EndToEnd, TheIconDocksInAnXEmbedTray) {
  // No panel of the StatusNotifierItem kind: the icon goes to trayer.
  RunningApplication app({}, environment());
  ASSERT_TRUE(app.start());
  const std::optional<QString> panelWindow = trayerPanel();
  ASSERT_TRUE(panelWindow) << "trayer runs";
  EXPECT_TRUE(QTest::qWaitFor([&] { return !applicationWindows(*panelWindow).empty(); }, test::patience))
      << "an application window inside the tray";
  app.terminate();
  ASSERT_TRUE(app.waitForExit(15s));
  EXPECT_EQ(app.exitCode(), 0) << "a terminated application shuts down cleanly\n" << app.standardError().toStdString();
}

// On a desktop without a tray the settings window is the way in: starting the application again
// brings the running copy's settings window forward, and the second start ends there.
TEST_F(EndToEnd, ASecondLaunchBringsTheSettingsOfTheRunningCopyForward) {
  DesktopPanel panel;
  ASSERT_TRUE(panel.start());
  RunningApplication first({}, environment());
  ASSERT_TRUE(first.start());
  ASSERT_TRUE(QTest::qWaitFor([&] { return github.searchCount() > 0; }, test::patience)) << "the first copy runs";
  ASSERT_FALSE(shownSettings()) << "signed in: no settings at start";

  XTestInput input;
  for (const QStringList &arguments : {QStringList{}, QStringList{QStringLiteral("--background-settings")}}) {
    SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
    // The popover has the keyboard: the settings window must come in front of it.
    const std::optional<Window> popover = openPopover(panel, first);
    ASSERT_TRUE(popover) << "the popover opens on activation";
    ASSERT_TRUE(QTest::qWaitFor([&] { return input.focus() == popover->id.toUInt(nullptr, 0); }, test::patience));

    RunningApplication second(arguments, environment());
    ASSERT_TRUE(second.start());
    ASSERT_TRUE(second.waitForExit(30s));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.standardError(), QString());
    std::optional<Window> settings;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          settings = shownSettings();
          return settings && input.focus() == settings->id.toUInt(nullptr, 0);
        },
        test::patience))
        << "the first copy's settings window shows, with the keyboard";
    EXPECT_FALSE(first.waitForExit(0ms)) << "the first copy runs on";
    QTest::qWait(500); // past the guard against reopening the popover right after a close
  }

  first.terminate();
  ASSERT_TRUE(first.waitForExit(15s));
  EXPECT_EQ(first.exitCode(), 0);
}

// When the running copy cannot be reached, the second start says so and ends: the lock still keeps
// one copy.
TEST_F(EndToEnd, ASecondLaunchThatCannotReachTheRunningCopySaysSo) {
  RunningApplication first({}, environment());
  ASSERT_TRUE(first.start());
  ASSERT_TRUE(QTest::qWaitFor([&] { return github.searchCount() > 0; }, test::patience)) << "the first copy runs";

  const QString message = QStringLiteral("Zorvane is already running (process %1).\n").arg(first.processId());
  {
    SCOPED_TRACE("no session bus");
    QProcessEnvironment noBus = environment();
    noBus.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/zorvane-bus"));
    RunningApplication second({}, noBus);
    ASSERT_TRUE(second.start());
    ASSERT_TRUE(second.waitForExit(30s));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_EQ(second.standardError(), message);
  }
  {
    SCOPED_TRACE("the running copy does not answer");
    first.signal(SIGSTOP);
    RunningApplication second({}, environment());
    ASSERT_TRUE(second.start());
    ASSERT_TRUE(second.waitForExit(30s));
    first.signal(SIGCONT);
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_EQ(second.standardError(), message);
  }

  first.terminate();
  ASSERT_TRUE(first.waitForExit(15s));
  EXPECT_EQ(first.exitCode(), 0);
}

TEST_F(EndToEnd, TheSmokeTestReportsADeliveredNotificationAndNothingElse) {
  for (const bool everyLogLine : {false, true}) {
    SCOPED_TRACE(everyLogLine ? "every log line on" : "default logging");
    NotificationWatch notifications;
    EXPECT_EQ(RunningApplication::smokeTestOutput(environment(), everyLogLine),
              QStringLiteral("notification delivered; attachments=0\n"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return notifications.count() == 1; }, test::patience))
        << notifications.text().toStdString();
  }
  EXPECT_EQ(github.requestCount(), 0) << "nothing else runs";
}

// How the application is told to end, and what it shows then.
struct Ending {
  enum class Shown { nothing, settingsAndPopover, sheetWithAnEditAndPopover, sectionDrag };
  const char *label;
  int signal; // 0: the tray menu's Quit
  Shown shown;
};

void PrintTo(const Ending &ending, std::ostream *out) {
  *out << ending.label;
}

// Signed in with the event service connected, so the shutdown shows from outside: the event socket
// closes with "going away". The settings window answers a close by hiding, the popover is no popup,
// and a section sheet or a drag runs over the settings window: ending may wait on none of them.
class EndToEndEnding : public EndToEnd, public ::testing::WithParamInterface<Ending> {
protected:
  void SetUp() override {
    EndToEnd::SetUp();
    tickets.on("POST", "/session", [](const httplib::Request &, httplib::Response &response) {
      response.set_content(R"({"ticket":"ticket-1"})", "application/json");
    });
    tickets.start();
    events.forwardHttpTo(tickets.port());
    events.start();

    Config config = Config::load(Config::filePath());
    config.authenticationMode = Config::AuthenticationMode::githubApp;
    ASSERT_TRUE(config.save(Config::filePath()));
    KeychainTokenStore store(std::make_shared<KeychainSecretStore>());
    runTask(store.save(GitHubCredentials{token}));
  }

  QProcessEnvironment environment() const {
    QProcessEnvironment environment = EndToEnd::environment();
    environment.insert(QStringLiteral("ZORVANE_EVENTS_URL"), events.url().toString());
    return environment;
  }

  // The settings window once it shows, with a click on its Inbox tab on the way.
  static std::optional<Window> openInboxTab() {
    std::optional<Window> settings;
    if (!QTest::qWaitFor([&] { return (settings = shownSettings()).has_value(); }, test::patience))
      return std::nullopt;
    XTestInput().click(settings->geometry.topLeft() + QPoint(567, 25));
    return settings;
  }

  LoopbackHttpServer tickets;
  LoopbackWebSocketServer events;
};

TEST_P(EndToEndEnding, EndsTheApplicationThroughItsShutdownWhateverIsOpen) {
  using Shown = Ending::Shown;
  const Ending &ending = GetParam();
  DesktopPanel panel;
  ASSERT_TRUE(panel.start());
  RunningApplication app(ending.shown == Shown::nothing ? QStringList{}
                                                        : QStringList{QStringLiteral("--background-settings")},
                         environment());
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(QTest::qWaitFor([&] { return events.connectionCount() > 0 && !events.connection(0).texts.empty(); },
                              test::patience))
      << "the event connection subscribes\n"
      << app.standardError().toStdString();

  XTestInput input;
  switch (ending.shown) {
  case Shown::nothing:
    break;
  case Shown::settingsAndPopover:
    ASSERT_TRUE(QTest::qWaitFor([] { return shownSettings().has_value(); }, test::patience)) << "settings shows";
    ASSERT_TRUE(openPopover(panel, app)) << "the popover opens on activation";
    break;
  case Shown::sheetWithAnEditAndPopover: {
    const std::optional<Window> settings = openInboxTab();
    ASSERT_TRUE(settings) << "settings shows";
    std::optional<Window> sheet;
    const auto shownSheet = [&] {
      sheet.reset();
      for (const Window &window : applicationWindows()) {
        if (window.viewable && window.title == QLatin1String("Customize My PRs"))
          sheet = window;
      }
      return sheet.has_value();
    };
    // Clicked until the tab has laid out its rows and the sheet shows.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          input.click(settings->geometry.topLeft() + QPoint(915, 266)); // My PRs' "Customize"
          return shownSheet();
        },
        test::patience))
        << "the section sheet shows";
    // The sheet is mapped where the server puts it and only then moved over the middle of the
    // settings window; a click before that lands beside its button.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return shownSheet() && std::abs(sheet->geometry.center().x() - settings->geometry.center().x()) < 40;
        },
        test::patience))
        << "the section sheet sits over the settings window";
    input.click(sheet->geometry.topLeft() + QPoint(626, 117)); // the PR limit's "+"
    ASSERT_TRUE(openPopover(panel, app)) << "the popover opens on activation";
    break;
  }
  case Shown::sectionDrag: {
    const std::optional<Window> settings = openInboxTab();
    ASSERT_TRUE(settings) << "settings shows";
    const QPoint handle = settings->geometry.topLeft() + QPoint(51, 267); // My PRs' drag handle
    // Tried until the tab has laid out its rows and the drag's own window, the row, shows.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          input.press(handle);
          input.move(handle + QPoint(0, 40));
          const std::vector<Window> windows = applicationWindows();
          if (std::any_of(windows.begin(), windows.end(), [](const Window &window) {
                return window.viewable && window.geometry.width() > 400 && window.geometry.height() < 100;
              }))
            return true;
          input.release();
          return false;
        },
        test::patience))
        << "the section is dragged";
    break;
  }
  }
  if (ending.shown != Shown::nothing && ending.shown != Shown::sectionDrag) {
    ASSERT_TRUE(shownSettings()) << "settings still shows";
  }

  if (ending.signal != 0) {
    app.signal(ending.signal);
  } else {
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.item().has_value(); }, test::patience));
    ASSERT_TRUE(panel.clickMenuEntry(*panel.item(), QStringLiteral("Quit Zorvane")));
  }
  ASSERT_TRUE(app.waitForExit(15s)) << "the application ends\n" << app.standardError().toStdString();
  if (ending.shown == Shown::sectionDrag)
    input.release();
  EXPECT_EQ(app.exitCode(), 0) << app.standardError().toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return events.connection(0).closeCode.has_value(); }, test::patience));
  EXPECT_EQ(events.connection(0).closeCode, std::optional<quint16>(1001)) << "the event socket closes going away";
  if (ending.shown == Shown::sheetWithAnEditAndPopover) {
    EXPECT_EQ(Config::load(Config::filePath()).sections.myOpen.maxRows, 11) << "the sheet's edit is saved";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Endings, EndToEndEnding,
    ::testing::Values(Ending{"SIGTERM with nothing open", SIGTERM, Ending::Shown::nothing},
                      Ending{"SIGTERM with settings and the popover open", SIGTERM, Ending::Shown::settingsAndPopover},
                      Ending{"SIGINT with settings and the popover open", SIGINT, Ending::Shown::settingsAndPopover},
                      Ending{"SIGHUP with settings and the popover open", SIGHUP, Ending::Shown::settingsAndPopover},
                      Ending{"Quit with settings and the popover open", 0, Ending::Shown::settingsAndPopover},
                      Ending{"SIGTERM with an edit in a section sheet and the popover open", SIGTERM,
                             Ending::Shown::sheetWithAnEditAndPopover},
                      Ending{"SIGTERM while a section is dragged", SIGTERM, Ending::Shown::sectionDrag}),
    [](const ::testing::TestParamInfo<Ending> &info) {
      QString name = QString::fromLatin1(info.param.label);
      name.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")));
      return name.toStdString();
    });

// Terminated (as at logout) while another application's window is clicked as fast as a stuck
// button or a test tool does: the application ends cleanly each time. The presses still on their
// way to it when it ends are read or dropped, never handled with half the application gone.
TEST_F(EndToEnd, EndsCleanlyOnSIGTERMWhileAnotherWindowIsClickedFast) {
  XTestInput input;
  OtherApplication other(QRect(300, 450, 300, 200));
  ASSERT_TRUE(QTest::qWaitFor([&] { return other.isShown(input); }, test::patience))
      << "another application shows its window";
  ClickStream clicks({other.center()}, 2000);
  for (int round = 0; round < 16; ++round) {
    SCOPED_TRACE(round);
    const int searches = github.searchCount();
    RunningApplication app({}, environment());
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return github.searchCount() > searches; }, test::patience))
        << "the application runs\n"
        << app.standardError().toStdString();
    // Clicks that reach it, judged or still on their way.
    const int clicked = clicks.count();
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicks.count() >= clicked + 50; }, test::patience));
    app.terminate();
    ASSERT_TRUE(app.waitForExit(15s)) << "the application ends\n" << app.standardError().toStdString();
    const QString errors = app.standardError();
    EXPECT_EQ(app.exitCode(), 0) << errors.toStdString();
    EXPECT_FALSE(errors.contains(QLatin1String("Sanitizer")) || errors.contains(QLatin1String("runtime error")))
        << errors.toStdString();
  }
}

// The icon as the user meets it in a tray: where it shows, and what the tray's host does once a
// click's button comes up.
struct ClickableIcon {
  std::function<std::optional<QRect>()> place;
  // A panel that activates the item on the release does it here, without waiting for the answer.
  std::function<void(QPoint)> released = [](QPoint) {};
  // The host activates the item over the session bus (a StatusNotifierItem host).
  bool activatesOverTheBus = true;
  // The item's name on the bus, which the keyboard or a script may activate without a press; unset
  // for an XEmbed icon.
  std::function<std::optional<QString>()> item;
  // Hold the host still, as a busy or stopped panel, and let it go on; unset where the icon is a
  // window of the application's own.
  std::function<void()> stopHost, resumeHost;
};

// The kinds of tray the icon is clicked in: a panel of the test's own that activates the item when
// the button comes up (as KDE's does), the session's StatusNotifierItem host (GNOME's kind: its bar
// activates the item on the press), and an XEmbed tray (the press reaches the icon's own window).
enum class IconTray { panelOnRelease, statusNotifierItemHost, xembed };

// A tray of one kind and the icon in it, for clicks, as long as it lives.
class TrayWithTheIcon {
public:
  // Starts the tray, before the application.
  void start(IconTray kind) {
    switch (kind) {
    case IconTray::panelOnRelease:
      m_panel.emplace();
      ASSERT_TRUE(m_panel->start());
      m_bar = std::make_unique<PanelBar>();
      icon.place = [this]() -> std::optional<QRect> {
        const QRect place(panelIcon() - QPoint(8, 8), QSize(16, 16));
        if (!m_panel->item() || !m_bar->isAt(place.center()))
          return std::nullopt;
        return place;
      };
      icon.released = [this](QPoint at) {
        if (m_held)
          m_heldBack.push_back(at);
        else
          activate(at);
      };
      icon.item = [this] { return m_panel->item(); };
      icon.stopHost = [this] { m_held = true; };
      icon.resumeHost = [this] {
        m_held = false;
        for (const QPoint at : std::exchange(m_heldBack, {}))
          activate(at);
      };
      break;
    case IconTray::statusNotifierItemHost:
      ASSERT_TRUE(TrayHosts::stop(TrayHosts::Kind::xembed));
      ASSERT_TRUE(TrayHosts::start(TrayHosts::Kind::sni));
      icon.place = TrayHosts::sniIconPlace;
      icon.item = []() -> std::optional<QString> {
        const QStringList items = TrayHosts::registeredItems();
        return items.isEmpty() ? std::nullopt : std::optional(items.constFirst());
      };
      icon.stopHost = [] { ::kill(pid_t(TrayHosts::sniHostProcess()), SIGSTOP); };
      icon.resumeHost = [] { ::kill(pid_t(TrayHosts::sniHostProcess()), SIGCONT); };
      break;
    case IconTray::xembed:
      icon.place = xembedIconPlace;
      icon.activatesOverTheBus = false;
      break;
    }
  }

  ClickableIcon icon;

private:
  // What the panel does on the release: no waiting for the answer.
  void activate(QPoint at) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(*m_panel->item(), QStringLiteral("/StatusNotifierItem"),
                                       QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
    call << at.x() << at.y();
    QDBusConnection::sessionBus().send(call);
  }

  std::optional<DesktopPanel> m_panel;
  std::unique_ptr<PanelBar> m_bar;
  bool m_held = false;
  std::vector<QPoint> m_heldBack;
};

// Clicks on the icon and where it appears.
struct IconClicks {
  explicit IconClicks(const ClickableIcon &icon, RunningApplication &app) : icon(icon) {
    std::optional<QRect> place;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (place = icon.place()).has_value(); }, test::patience))
        << "the icon shows\n"
        << app.standardError().toStdString();
    at = place.value_or(QRect()).center();
  }
  void click() {
    input.click(at);
    icon.released(at);
  }
  // Opened, and still open past the guard for the second click of a double click.
  static bool staysOpen() {
    if (!QTest::qWaitFor([&] { return shownPopover().has_value(); }, test::patience))
      return false;
    QTest::qWait(500);
    return shownPopover().has_value();
  }
  bool openWithAClick() {
    click();
    return staysOpen();
  }
  bool closeWithAClickOn(QPoint elsewhere, uint8_t button = XCB_BUTTON_INDEX_1) {
    input.click(elsewhere, button);
    return QTest::qWaitFor([&] { return !shownPopover().has_value(); }, test::patience);
  }

  const ClickableIcon &icon;
  QPoint at;
  XTestInput input;
};

// Below wherever the popover opens: at the pointer, for an activation with no press.
const QPoint desktop(100, 780);

// One click on the icon while the popover is open closes it for good, however long the button
// stays down and however long the host or the application are held still around it; a click while
// it is closed opens it.
void expectClicksOnTheIconToToggle(const ClickableIcon &icon, RunningApplication &app) {
  IconClicks clicks(icon, app);
  ASSERT_FALSE(clicks.at.isNull());
  NotificationWatch activations(
      QStringLiteral("type='method_call',interface='org.kde.StatusNotifierItem',member='Activate'"));
  const auto activationCount = [&] { return int(activations.text().count(QLatin1String("member=Activate"))); };
  enum class Stopped { nobody, application, host };
  struct Row {
    const char *label;
    std::chrono::milliseconds hold;
    Stopped stopped;
    // From just before the press.
    std::chrono::milliseconds stoppedFor;
  };
  const Row rows[] = {{"held 1 s", 1000ms, Stopped::nobody, 0ms},
                      {"held 3 s", 3000ms, Stopped::nobody, 0ms},
                      {"the application stopped through it", 100ms, Stopped::application, 100ms},
                      {"the host stopped 0.2 s", 50ms, Stopped::host, 200ms},
                      {"the host stopped 0.6 s", 50ms, Stopped::host, 600ms},
                      {"the host stopped 1 s", 50ms, Stopped::host, 1000ms},
                      {"the host stopped 3 s", 50ms, Stopped::host, 3000ms},
                      {"held 1 s, the host stopped through it", 1000ms, Stopped::host, 1000ms}};
  for (const Row &row : rows) {
    if (row.stopped == Stopped::host && !icon.stopHost)
      continue;
    SCOPED_TRACE(row.label);
    int seen = activationCount();
    clicks.click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownPopover().has_value(); }, test::patience)) << "a click opens it";
    if (icon.activatesOverTheBus) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return activationCount() > seen; }, test::patience));
    }
    QTest::qWait(500); // past the guard for the second click of a double click
    seen = activationCount();

    QElapsedTimer stopped;
    stopped.start();
    if (row.stopped == Stopped::host)
      icon.stopHost();
    else if (row.stopped == Stopped::application)
      app.stop();
    clicks.input.press(clicks.at);
    if (row.stopped != Stopped::application) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return !shownPopover().has_value(); }, test::patience)) << "the press closes it";
    }
    QTest::qWait(int(row.hold.count()));
    clicks.input.release();
    icon.released(clicks.at);
    if (const qint64 left = row.stoppedFor.count() - stopped.elapsed(); left > 0)
      QTest::qWait(int(left));
    if (row.stopped == Stopped::host)
      icon.resumeHost();
    else if (row.stopped == Stopped::application)
      app.resume();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shownPopover().has_value(); }, test::patience)) << "the click closes it";
    if (icon.activatesOverTheBus) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return activationCount() > seen; }, test::patience)) << "the host activated it";
    }
    // Time for the activation to act, were it to open the popover again.
    QTest::qWait(2000);
    EXPECT_FALSE(shownPopover().has_value()) << "the popover stays closed";
  }

  // A click elsewhere closes the popover; the next click on the icon opens it, even when the
  // application gets to the icon's activation before it has judged that click's press.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(clicks.openWithAClick()) << "a click opens it";
    ASSERT_TRUE(clicks.closeWithAClickOn(desktop)) << "it closes";
    app.stop();
    const int seen = activationCount();
    clicks.click();
    if (icon.activatesOverTheBus) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return activationCount() > seen; }, test::patience)) << "the host activated it";
    }
    app.resume();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownPopover().has_value(); }, test::patience)) << "the click opens it";
    QTest::qWait(500);
    ASSERT_TRUE(clicks.closeWithAClickOn(desktop)) << "it closes";
  }
}

// A click elsewhere closes the popover, whatever the button (but the wheel) and however soon after
// it opened; the next click on the icon opens it again, as does an activation with no press (the
// keyboard of a panel, an assistive tool, a script), even when the application was stopped through
// the click that closed it. The second click of a double click on the icon leaves it open.
void expectOtherClicksAndActivationsToToggle(const ClickableIcon &icon, RunningApplication &app) {
  IconClicks clicks(icon, app);
  ASSERT_FALSE(clicks.at.isNull());
  XTestInput &input = clicks.input;
  OtherApplication other(QRect(300, 450, 300, 200));
  ASSERT_TRUE(QTest::qWaitFor([&] { return other.isShown(input); }, test::patience))
      << "another application shows its window";
  const auto activateWithoutAPress = [&] {
    const std::optional<QString> item = icon.item();
    return item && PanelItem(*item).activate(QPoint(0, 0));
  };

  ASSERT_TRUE(clicks.openWithAClick()) << "a click opens it";
  const std::optional<Window> popover = shownPopover();
  ASSERT_TRUE(popover);
  ASSERT_TRUE(clicks.closeWithAClickOn(desktop)) << "it closes";
  {
    SCOPED_TRACE("a double click on the icon");
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
    clicks.click();
    clicks.click();
    EXPECT_TRUE(clicks.staysOpen()) << "the second click leaves open what the first opened";
    ASSERT_TRUE(clicks.closeWithAClickOn(desktop)) << "it closes";
  }
  // Middle, right, and a side button.
  for (const uint8_t button : {uint8_t(2), uint8_t(3), uint8_t(8)}) {
    SCOPED_TRACE(testing::Message() << "a click of button " << int(button) << " on another application's window");
    ASSERT_TRUE(clicks.openWithAClick()) << "a click opens it";
    EXPECT_TRUE(clicks.closeWithAClickOn(other.center(), button)) << "it closes";
  }
  {
    SCOPED_TRACE("a click on another application's window right after the popover opens");
    clicks.click();
    // The popover takes the keyboard once it is open for clicks elsewhere to close it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return input.focus() == popover->id.toUInt(nullptr, 0); }, test::patience))
        << "it opens";
    EXPECT_TRUE(clicks.closeWithAClickOn(other.center())) << "it closes";
    QTest::qWait(1000);
    EXPECT_FALSE(shownPopover().has_value()) << "and stays closed";
  }

  // A click on another application's window or on a notification bubble closes it, and a click on
  // the icon a second later opens it again: that click is not the end of the one that closed it.
  for (const bool bubble : {false, true}) {
    for (int round = 0; round < 4; ++round) {
      SCOPED_TRACE(testing::Message() << (bubble ? "a bubble, round " : "another window, round ") << round);
      ASSERT_TRUE(clicks.openWithAClick()) << "a click opens it";
      QPoint elsewhere = other.center();
      if (bubble) {
        postNotification();
        std::optional<QRect> shown;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (shown = shownBubble()).has_value(); }, test::patience));
        elsewhere = shown->center();
      }
      ASSERT_TRUE(clicks.closeWithAClickOn(elsewhere)) << "it closes";
      QTest::qWait(1000);
      EXPECT_TRUE(clicks.openWithAClick()) << "a click on the icon a second later opens it";
      ASSERT_TRUE(clicks.closeWithAClickOn(desktop)) << "it closes";
      if (bubble) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shownBubble().has_value(); }, test::patience));
      }
    }
  }

  {
    SCOPED_TRACE("the application stopped through a click on another application's window");
    ASSERT_TRUE(clicks.openWithAClick()) << "a click opens it";
    app.stop();
    input.click(other.center());
    QTest::qWait(1000);
    app.resume();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shownPopover().has_value(); }, test::patience)) << "it closes";
    if (icon.item) {
      ASSERT_TRUE(activateWithoutAPress());
    } else {
      clicks.click();
    }
    EXPECT_TRUE(clicks.staysOpen()) << "the next activation opens it";
    ASSERT_TRUE(clicks.closeWithAClickOn(desktop)) << "it closes";
  }

  if (icon.item) {
    SCOPED_TRACE("activations without a press");
    ASSERT_TRUE(clicks.openWithAClick()) << "a click opens it";
    ASSERT_TRUE(clicks.closeWithAClickOn(other.center())) << "it closes";
    QTest::qWait(1000);
    ASSERT_TRUE(activateWithoutAPress());
    EXPECT_TRUE(clicks.staysOpen()) << "one a second after a click on another window opens it";
    ASSERT_TRUE(activateWithoutAPress());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shownPopover().has_value(); }, test::patience)) << "the next closes it";
    QTest::qWait(500);
    ASSERT_TRUE(activateWithoutAPress());
    EXPECT_TRUE(clicks.staysOpen()) << "and the next opens it again";
    ASSERT_TRUE(clicks.closeWithAClickOn(desktop)) << "it closes";
  }
}

// Where the X server does not tell whose a window is (no X-Resource), a press is not known to be
// in the host's window: a click on the icon still closes the open popover for good, since the host
// answers it on the press (the button held or not) or on the release, and an activation a second
// after a click on another application's window opens it.
void expectClicksToToggleWhereNoPressIsKnownToBeTheHosts(const ClickableIcon &icon, RunningApplication &app) {
  ASSERT_FALSE(run(QStringLiteral("xdpyinfo"), {}).contains(QLatin1String("X-Resource")))
      << "the X server does not tell whose a window is";
  IconClicks clicks(icon, app);
  ASSERT_FALSE(clicks.at.isNull());
  NotificationWatch activations(
      QStringLiteral("type='method_call',interface='org.kde.StatusNotifierItem',member='Activate'"));
  const auto activationCount = [&] { return int(activations.text().count(QLatin1String("member=Activate"))); };
  OtherApplication other(QRect(300, 450, 300, 200));
  ASSERT_TRUE(QTest::qWaitFor([&] { return other.isShown(clicks.input); }, test::patience))
      << "another application shows its window";

  for (const std::chrono::milliseconds hold : {0ms, 1000ms}) {
    SCOPED_TRACE(hold == 0ms ? "a click" : "a click held 1 s");
    ASSERT_TRUE(clicks.openWithAClick()) << "a click opens it";
    const int seen = activationCount();
    clicks.input.press(clicks.at);
    QTest::qWait(int(hold.count()));
    clicks.input.release();
    icon.released(clicks.at);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shownPopover().has_value(); }, test::patience)) << "the click closes it";
    EXPECT_TRUE(QTest::qWaitFor([&] { return activationCount() > seen; }, test::patience)) << "the host activated it";
    // Time for the activation to act, were it to open the popover again.
    QTest::qWait(2000);
    EXPECT_FALSE(shownPopover().has_value()) << "the popover stays closed";
  }
  {
    SCOPED_TRACE("an activation a second after a click on another application's window");
    ASSERT_TRUE(clicks.openWithAClick()) << "a click opens it";
    ASSERT_TRUE(clicks.closeWithAClickOn(other.center())) << "it closes";
    QTest::qWait(1000);
    const std::optional<QString> item = icon.item();
    ASSERT_TRUE(item && PanelItem(*item).activate(QPoint(0, 0)));
    EXPECT_TRUE(clicks.staysOpen()) << "it opens";
    ASSERT_TRUE(clicks.closeWithAClickOn(desktop)) << "it closes";
  }
}

// The application with its icon in a tray of `kind`, through `check`; it still runs afterwards.
void checkTheIconIn(IconTray kind, const QProcessEnvironment &environment,
                    void (*check)(const ClickableIcon &, RunningApplication &)) {
  TrayWithTheIcon tray;
  ASSERT_NO_FATAL_FAILURE(tray.start(kind));
  RunningApplication app({}, environment);
  ASSERT_TRUE(app.start());
  check(tray.icon, app);
  EXPECT_FALSE(app.waitForExit(0ms)) << app.standardError().toStdString();
}

TEST_F(EndToEnd, AClickOnTheIconOfAPanelThatActivatesOnTheReleaseTogglesThePopover) {
  checkTheIconIn(IconTray::panelOnRelease, environment(), expectClicksOnTheIconToToggle);
}

TEST_F(EndToEnd, AClickOnTheIconInAStatusNotifierItemHostTogglesThePopover) {
  checkTheIconIn(IconTray::statusNotifierItemHost, environment(), expectClicksOnTheIconToToggle);
}

TEST_F(EndToEnd, AClickOnTheIconInAnXEmbedTrayTogglesThePopover) {
  checkTheIconIn(IconTray::xembed, environment(), expectClicksOnTheIconToToggle);
}

TEST_F(EndToEnd, ClicksElsewhereAndOtherActivationsOfTheIconOfAPanelThatActivatesOnTheRelease) {
  checkTheIconIn(IconTray::panelOnRelease, environment(), expectOtherClicksAndActivationsToToggle);
}

TEST_F(EndToEnd, ClicksElsewhereAndOtherActivationsOfTheIconInAStatusNotifierItemHost) {
  checkTheIconIn(IconTray::statusNotifierItemHost, environment(), expectOtherClicksAndActivationsToToggle);
}

TEST_F(EndToEnd, ClicksElsewhereAndOtherActivationsOfTheIconInAnXEmbedTray) {
  checkTheIconIn(IconTray::xembed, environment(), expectOtherClicksAndActivationsToToggle);
}

// Hosts the watcher names to no one, each coming after the application: one that registers with
// the watcher and takes its host name a second later, one that registers by its unique bus name and
// owns no host name (it reads the item, as a host that shows it does). The test is the host: its bar
// is the panel the icon is clicked in, and it activates the item once the button comes up. Every
// click on the icon while the popover is open closes it for good.
enum class UnnamedHost { takesItsNameLate, registersByUniqueName };

const char *nameOf(UnnamedHost host) {
  return host == UnnamedHost::takesItsNameLate ? "HostThatTakesItsNameLate" : "HostRegisteredByItsUniqueName";
}
void PrintTo(UnnamedHost host, std::ostream *os) { *os << nameOf(host); }

class EndToEndUnnamedHost : public EndToEnd, public ::testing::WithParamInterface<UnnamedHost> {};

TEST_P(EndToEndUnnamedHost, EveryClickOnTheIconClosesThePopover) {
  const bool late = GetParam() == UnnamedHost::takesItsNameLate;
  ASSERT_TRUE(TrayHosts::stop(TrayHosts::Kind::xembed));
  ASSERT_TRUE(TrayHosts::start(TrayHosts::Kind::sniWatcher));
  RunningApplication app({}, environment());
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(QTest::qWaitFor([&] { return github.searchCount() > 0; }, test::patience)) << "it is up";

  PanelBar bar;
  QDBusConnection bus = QDBusConnection::sessionBus();
  const QString hostName = QStringLiteral("org.kde.StatusNotifierHost-%1").arg(QCoreApplication::applicationPid());
  const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
  QDBusMessage registration = QDBusMessage::createMethodCall(watcher, QStringLiteral("/StatusNotifierWatcher"), watcher,
                                                             QStringLiteral("RegisterStatusNotifierHost"));
  registration << (late ? hostName : bus.baseService());
  ASSERT_EQ(bus.call(registration, QDBus::Block, test::patience).type(), QDBusMessage::ReplyMessage);
  QString item;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        item = TrayHosts::registeredItems().value(0);
        return !item.isEmpty();
      },
      test::patience))
      << "the icon registers with the watcher\n"
      << app.standardError().toStdString();
  if (late) {
    QTest::qWait(1000);
    ASSERT_TRUE(bus.registerService(hostName));
  } else {
    ASSERT_TRUE(PanelItem(item).toolTip().has_value()) << "the host reads the item";
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar.isAt(panelIcon()); }, test::patience)) << "the panel's bar shows";

  NotificationWatch activations(
      QStringLiteral("type='method_call',interface='org.kde.StatusNotifierItem',member='Activate'"));
  const auto activationCount = [&] { return int(activations.text().count(QLatin1String("member=Activate"))); };
  XTestInput input;
  const auto click = [&] {
    input.click(panelIcon());
    QDBusMessage activate = QDBusMessage::createMethodCall(item, QStringLiteral("/StatusNotifierItem"),
                                                           QStringLiteral("org.kde.StatusNotifierItem"),
                                                           QStringLiteral("Activate"));
    activate << panelIcon().x() << panelIcon().y();
    bus.send(activate);
  };
  int closed = 0;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    click();
    ASSERT_TRUE(IconClicks::staysOpen()) << "a click opens it";
    const int seen = activationCount();
    click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return activationCount() > seen; }, test::patience)) << "the host activated it";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shownPopover().has_value(); }, test::patience)) << "the click closes it";
    // Time for the activation to act, were it to open the popover again.
    QTest::qWait(2000);
    if (!shownPopover()) {
      ++closed;
      continue;
    }
    input.click(desktop);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shownPopover().has_value(); }, test::patience)) << "a click elsewhere closes it";
  }
  EXPECT_EQ(closed, 5) << "clicks on the icon that left the popover closed, of 5";
  EXPECT_FALSE(app.waitForExit(0ms)) << app.standardError().toStdString();
  if (late)
    bus.unregisterService(hostName);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, EndToEndUnnamedHost,
                         ::testing::Values(UnnamedHost::takesItsNameLate, UnnamedHost::registersByUniqueName),
                         [](const ::testing::TestParamInfo<UnnamedHost> &info) { return nameOf(info.param); });

// On an X server without X-Resource (the session's Xvfb so started).
using EndToEndWithoutXResource = EndToEnd;

TEST_F(EndToEndWithoutXResource, ClicksOnTheIconOfAPanelThatActivatesOnTheRelease) {
  checkTheIconIn(IconTray::panelOnRelease, environment(), expectClicksToToggleWhereNoPressIsKnownToBeTheHosts);
}

TEST_F(EndToEndWithoutXResource, ClicksOnTheIconInAStatusNotifierItemHost) {
  checkTheIconIn(IconTray::statusNotifierItemHost, environment(), expectClicksToToggleWhereNoPressIsKnownToBeTheHosts);
}

// Whether the icon at `place` shows a count badge (the red of a count above zero).
bool showsCountBadge(const QRect &place) {
  const QRect around = place.adjusted(-4, -4, 4, 4);
  const QImage image =
      QGuiApplication::primaryScreen()->grabWindow(0, around.x(), around.y(), around.width(), around.height()).toImage();
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      if (std::abs(qRed(pixel) - 207) <= 12 && std::abs(qGreen(pixel) - 34) <= 12 && std::abs(qBlue(pixel) - 46) <= 12)
        return true;
    }
  }
  return false;
}

// The application's shown menu: a window of its own, smaller than the popover and larger than an icon.
std::optional<Window> shownMenu() {
  for (const Window &window : applicationWindows()) {
    if (window.viewable && window.geometry.width() > 60 && window.geometry.height() > 60 &&
        window.geometry.height() < 400)
      return window;
  }
  return std::nullopt;
}

// The application's windows and the one a click at `place` reaches, for a failure's message.
QString describeWindows(XTestInput &input, QPoint place) {
  QString text = QStringLiteral("a click at %1,%2 reaches 0x%3; the application's windows:")
                     .arg(place.x())
                     .arg(place.y())
                     .arg(input.windowAt(place), 0, 16);
  for (const Window &window : applicationWindows()) {
    text += QStringLiteral("\n  %1 \"%2\" %3x%4+%5+%6%7")
                .arg(window.id, window.title)
                .arg(window.geometry.width())
                .arg(window.geometry.height())
                .arg(window.geometry.x())
                .arg(window.geometry.y())
                .arg(window.viewable ? QString() : QStringLiteral(" (not shown)"));
  }
  return text;
}

// Within the last entry of a menu ("Quit Zorvane" in the icon's).
QPoint lastEntryOf(const Window &menu) { return {menu.geometry.center().x(), menu.geometry.bottom() - 10}; }

// "Launch at login" starts the application beside the panel, whose tray host often comes later, and
// a panel may restart: the icon shows in a tray there from the start or coming `lateBy` after the
// application is up, and again after the tray restarts, with its count, its tooltip, its
// activation and its menu.
void expectTheIconInATrayThatComesLateOrRestarts(TrayHosts::Kind kind, const QProcessEnvironment &environment,
                                                 FakeGitHub &github) {
  const bool sni = kind == TrayHosts::Kind::sni;
  ASSERT_TRUE(TrayHosts::stop(TrayHosts::Kind::xembed)); // the session's own
  for (const std::chrono::milliseconds lateBy : {0ms, 10000ms}) {
    SCOPED_TRACE(lateBy == 0ms ? "a tray there from the start" : "a tray that comes 10 s late");
    if (lateBy == 0ms) {
      ASSERT_TRUE(TrayHosts::start(kind));
    }
    const int searches = github.searchCount();
    RunningApplication app({}, environment);
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return github.searchCount() > searches; }, test::patience)) << "it is up";
    if (lateBy > 0ms) {
      QTest::qWait(int(lateBy.count()));
      ASSERT_TRUE(TrayHosts::start(kind));
    }

    XTestInput input;
    for (const bool restarted : {false, true}) {
      SCOPED_TRACE(restarted ? "the tray restarted" : "the tray as it came");
      if (restarted) {
        ASSERT_TRUE(TrayHosts::stop(kind));
        ASSERT_TRUE(TrayHosts::start(kind));
      }
      std::optional<QRect> icon;
      ASSERT_TRUE(QTest::qWaitFor(
          [&] { return (icon = sni ? TrayHosts::sniIconPlace() : xembedIconPlace()).has_value(); }, test::patience))
          << "the icon shows\n"
          << app.standardError().toStdString();
      EXPECT_TRUE(QTest::qWaitFor([&] { return showsCountBadge(*icon); }, test::patience)) << "with the count";
      QGuiApplication::primaryScreen()
          ->grabWindow(0, QGuiApplication::primaryScreen()->geometry().width() - 200, 0, 200, 40)
          .save(screenshotFolder() + QStringLiteral("/end-to-end-late-%1-tray.png").arg(sni ? "sni" : "xembed"));
      if (sni) {
        const QStringList items = TrayHosts::registeredItems();
        ASSERT_EQ(items.size(), 1) << items.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(PanelItem(items.constFirst()).toolTip(), QStringLiteral("Pull request inbox: 3 open items"));
      }
      input.click(icon->center());
      EXPECT_TRUE(QTest::qWaitFor([&] { return shownPopover().has_value(); }, test::patience)) << "a click opens it";
      QTest::qWait(500); // past the guard for the second click of a double click
      input.click(icon->center());
      EXPECT_TRUE(QTest::qWaitFor([&] { return !shownPopover().has_value(); }, test::patience)) << "the next closes it";
    }

    // Quit from the icon's menu.
    if (sni) {
      ASSERT_TRUE(PanelItem(TrayHosts::registeredItems().value(0)).clickMenuEntry(QStringLiteral("Quit Zorvane")));
    } else {
      std::optional<QRect> icon;
      ASSERT_TRUE(QTest::qWaitFor([&] { return (icon = xembedIconPlace()).has_value(); }, test::patience))
          << "the icon is where a click reaches it";
      // Past the double-click time of the left click that closed the popover, as a hand's next
      // click comes: a right press within it now and then saw its menu shut as it opened.
      QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
      input.click(icon->center(), XCB_BUTTON_INDEX_3);
      // The menu is mapped, then it may still be moved inside the screen: clicked once it is where
      // a click on its last entry lands in it.
      std::optional<Window> menu;
      ASSERT_TRUE(QTest::qWaitFor(
          [&] {
            menu = shownMenu();
            return menu && input.windowAt(lastEntryOf(*menu)) == menu->id.toUInt(nullptr, 0);
          },
          test::patience))
          << "the icon's menu shows\n"
          << describeWindows(input, icon->center()).toStdString() << '\n'
          << app.standardError().toStdString();
      input.click(lastEntryOf(*menu));
    }
    ASSERT_TRUE(app.waitForExit(15s)) << "the menu's Quit ends the application";
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_EQ(app.standardError(), QString()) << "nothing on standard error";
    ASSERT_TRUE(TrayHosts::stop(kind));
  }
}

TEST_F(EndToEnd, AStatusNotifierItemHostThatComesLateOrRestartsShowsTheIcon) {
  expectTheIconInATrayThatComesLateOrRestarts(TrayHosts::Kind::sni, environment(), github);
}

TEST_F(EndToEnd, AnXEmbedTrayThatComesLateOrRestartsShowsTheIcon) {
  expectTheIconInATrayThatComesLateOrRestarts(TrayHosts::Kind::xembed, environment(), github);
}

} // namespace
} // namespace zorvane::test
