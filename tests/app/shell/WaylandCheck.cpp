#include "config/Config.h"
#include "menubar/ZorvaneTheme.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <vector>

#include "DesktopPanel.h"
#include "RunningApplication.h"
#include "support/FakeCommand.h"
#include "support/FakeGitHub.h"
#include "support/Patience.h"
#include "support/QtPrinters.h"
#include "support/Screenshots.h"

// The real application on a Wayland compositor that decorates windows itself (sway, headless).
namespace zorvane::test {
namespace {

// A window of the application as the compositor lists it: "con" when tiled, "floating_con" when it
// floats; the border "normal" is the compositor's own title bar, "csd" the window's own look. Its
// place is in the compositor's layout, where each output has an area of its own.
struct ShownWindow {
  qint64 id = 0;
  QString type;
  QRect rect;
  QString border;
  QString output;
  QRect outputRect;
  bool focused = false; // it has the keyboard

  QSize size() const { return rect.size(); }
};

std::ostream &operator<<(std::ostream &out, const ShownWindow &window) {
  const auto rect = [&](const QRect &r) -> std::ostream & {
    return out << r.width() << 'x' << r.height() << '+' << r.x() << '+' << r.y();
  };
  out << window.type.toStdString() << ' ';
  rect(window.rect) << " border " << window.border.toStdString() << (window.focused ? " focused" : "") << " on "
                    << window.output.toStdString() << ' ';
  return rect(window.outputRect);
}

QString swaymsg(const QStringList &arguments) {
  QProcess swaymsg;
  swaymsg.start(QStringLiteral("swaymsg"), arguments);
  swaymsg.waitForFinished(10000);
  return QString::fromUtf8(swaymsg.readAllStandardOutput());
}

// The compositor's window events from the moment it has subscribed to them: which windows of a
// process were mapped, in order.
class WindowMaps {
public:
  ~WindowMaps() {
    m_subscription.kill();
    m_subscription.waitForFinished();
  }

  bool start() {
    // A subscription to ticks begins with one: the subscription is in place.
    m_subscription.start(QStringLiteral("swaymsg"),
                         {QStringLiteral("-t"), QStringLiteral("subscribe"), QStringLiteral("-m"), QStringLiteral("-r"),
                          QStringLiteral(R"(["window", "tick"])")});
    QObject::connect(&m_subscription, &QProcess::readyReadStandardOutput, [this] { read(); });
    return QTest::qWaitFor([this] { return m_subscribed; }, test::patience);
  }
  // How often windows of `processId` other than `except` were mapped, up to the mapping of
  // `window`; waits until the compositor has told of that one. None when it never did.
  std::optional<qsizetype> countUpTo(qint64 window, qint64 processId, qint64 except) {
    const auto map = [&] { return std::find(m_maps.begin(), m_maps.end(), std::pair(processId, window)); };
    if (!QTest::qWaitFor([&] { return map() != m_maps.end(); }, test::patience))
      return std::nullopt;
    return std::count_if(m_maps.begin(), map() + 1, [&](const std::pair<qint64, qint64> &other) {
      return other.first == processId && other.second != except;
    });
  }

private:
  void read() {
    m_pending += m_subscription.readAllStandardOutput();
    for (qsizetype end; (end = m_pending.indexOf('\n')) >= 0; m_pending.remove(0, end + 1)) {
      const QJsonObject event = QJsonDocument::fromJson(m_pending.left(end)).object();
      const QJsonObject window = event.value(QLatin1String("container")).toObject();
      if (event.contains(QLatin1String("first")))
        m_subscribed = true;
      else if (event.value(QLatin1String("change")).toString() == QLatin1String("new"))
        m_maps.emplace_back(window.value(QLatin1String("pid")).toInteger(),
                            window.value(QLatin1String("id")).toInteger());
    }
  }

  QProcess m_subscription;
  QByteArray m_pending;
  bool m_subscribed = false;
  std::vector<std::pair<qint64, qint64>> m_maps; // process and window
};

QRect rectOf(const QJsonObject &node) {
  const QJsonObject rect = node.value(QLatin1String("rect")).toObject();
  return {rect.value(QLatin1String("x")).toInt(), rect.value(QLatin1String("y")).toInt(),
          rect.value(QLatin1String("width")).toInt(), rect.value(QLatin1String("height")).toInt()};
}

// The shown windows of the application's process.
QList<ShownWindow> shownWindows(qint64 processId) {
  QList<ShownWindow> windows;
  // Each window with the output it is on.
  const std::function<void(const QJsonObject &, QJsonObject)> visit = [&](const QJsonObject &node, QJsonObject output) {
    if (node.value(QLatin1String("type")).toString() == QLatin1String("output"))
      output = node;
    if (node.value(QLatin1String("pid")).toInteger() == processId && node.value(QLatin1String("visible")).toBool()) {
      windows << ShownWindow{node.value(QLatin1String("id")).toInteger(),
                             node.value(QLatin1String("type")).toString(),
                             rectOf(node),
                             node.value(QLatin1String("border")).toString(),
                             output.value(QLatin1String("name")).toString(),
                             rectOf(output),
                             node.value(QLatin1String("focused")).toBool()};
    }
    for (const char *children : {"nodes", "floating_nodes"}) {
      for (const QJsonValue &child : node.value(QLatin1String(children)).toArray())
        visit(child.toObject(), output);
    }
  };
  const QString tree = swaymsg({QStringLiteral("-t"), QStringLiteral("get_tree"), QStringLiteral("--raw")});
  visit(QJsonDocument::fromJson(tree.toUtf8()).object(), {});
  return windows;
}

QStringList shownWindowBorders(qint64 processId) {
  QStringList borders;
  for (const ShownWindow &window : shownWindows(processId))
    borders << window.border;
  return borders;
}

// The application's environment on the compositor; nothing answers at its GitHub addresses: it only
// needs to start.
QProcessEnvironment waylandEnvironment() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
  environment.remove(QStringLiteral("DISPLAY"));
  for (const char *endpoint : {"ZORVANE_GITHUB_API_URL", "ZORVANE_GITHUB_WEB_URL", "ZORVANE_EVENTS_URL"})
    environment.insert(QLatin1String(endpoint), QStringLiteral("http://127.0.0.1:9"));
  return environment;
}

// The libraries of the GL stack (Mesa's EGL and drivers, LLVM) that the process has mapped.
QStringList glLibraries(qint64 pid) {
  QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
  if (!maps.open(QIODevice::ReadOnly))
    return {QStringLiteral("(no maps)")};
  QStringList found;
  for (const QByteArray &line : maps.readAll().split('\n')) {
    const QString path = QString::fromLocal8Bit(line.mid(line.indexOf('/')));
    if (line.contains('/') && !found.contains(path) &&
        (path.contains(QLatin1String("libEGL_mesa")) || path.contains(QLatin1String("libLLVM")) ||
         path.contains(QLatin1String("/dri/")) || path.contains(QLatin1String("libgallium"))))
      found << path;
  }
  return found;
}

// The settings window shows decorated by the compositor and drawn in software: the GL stack stays
// out of the process. A user's own choice of Qt's Wayland settings is kept.
TEST(Wayland, TheFirstWindowLeavesTheGLStackOutUnlessTheUserAsksForIt) {
  struct Case {
    const char *label;
    QStringList variables;
    bool loadsGL;
  };
  const Case cases[] = {
      {"Qt's Wayland settings left as they are", {}, false},
      {"the user picks the GL buffer integration", {"QT_WAYLAND_CLIENT_BUFFER_INTEGRATION=wayland-egl"}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    QProcessEnvironment environment = waylandEnvironment();
    for (const QString &variable : c.variables)
      environment.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    RunningApplication app({QStringLiteral("--background-settings")}, environment);
    ASSERT_TRUE(app.start());

    // A window is listed as soon as it maps, and decorated once it and the compositor agree.
    QStringList borders;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return (borders = shownWindowBorders(app.processId())) == QStringList{QStringLiteral("normal")}; }, test::patience))
        << "the settings window shows with the compositor's title bar; borders: "
        << borders.join(QLatin1Char(' ')).toStdString() << "\n"
        << app.standardError().toStdString();
    const QStringList gl = glLibraries(app.processId());
    if (c.loadsGL)
      EXPECT_FALSE(gl.isEmpty());
    else
      EXPECT_TRUE(gl.isEmpty()) << gl.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(app.standardError(), QString()) << "nothing is written to standard error";
  }
}

// Starts the application, waits for its settings window and its tray icon, and clicks the icon in
// the panel. The settings window's id; none when something did not come (reported as a failure).
std::optional<qint64> startAndClickTheIcon(DesktopPanel &panel, RunningApplication &app) {
  const qsizetype itemsBefore = panel.registeredItems().size();
  if (!app.start()) {
    ADD_FAILURE() << "the application starts";
    return std::nullopt;
  }
  if (!QTest::qWaitFor([&] { return shownWindows(app.processId()).size() == 1; }, test::patience)) {
    ADD_FAILURE() << "the settings window shows\n" << app.standardError().toStdString();
    return std::nullopt;
  }
  const qint64 settings = shownWindows(app.processId()).constFirst().id;
  if (!QTest::qWaitFor([&] { return panel.registeredItems().size() > itemsBefore; }, test::patience)) {
    ADD_FAILURE() << "the tray icon registers with the panel\n" << app.standardError().toStdString();
    return std::nullopt;
  }
  if (!panel.activate(panel.registeredItems().constLast(), QPoint(1260, 12))) {
    ADD_FAILURE() << "the tray icon takes the click";
    return std::nullopt;
  }
  return settings;
}

// Waits until the application's window other than `settings` (the popover) floats without a title
// bar and `holds`: listed as soon as it maps, it floats once the compositor has read its size, and
// the compositor leaves its look to it ("csd") once it has seen that it asks for no decorations.
// The popover as last seen, when it never did; in `shown` when it did.
::testing::AssertionResult popoverFloats(const RunningApplication &app, qint64 settings,
                                         const std::function<bool(const ShownWindow &)> &holds,
                                         ShownWindow *shown = nullptr) {
  std::optional<ShownWindow> popover;
  const auto floatsAndHolds = [&] {
    popover.reset();
    for (const ShownWindow &window : shownWindows(app.processId())) {
      if (window.id != settings)
        popover = window;
    }
    return popover && popover->type == QLatin1String("floating_con") && popover->border == QLatin1String("csd") &&
           holds(*popover);
  };
  if (!QTest::qWaitFor(floatsAndHolds, test::patience))
    return ::testing::AssertionFailure() << "shown: "
                                         << (popover ? ::testing::PrintToString(*popover) : std::string("nothing"));
  if (shown)
    *shown = *popover;
  return ::testing::AssertionSuccess();
}

// A tiling compositor floats a window that asks for a fixed size: the popover opens over the tiled
// settings window at its own size, fitted to a screen too low for it, and with its own frameless
// look (the compositor draws no title bar).
TEST(Wayland, ThePopoverFloatsAtItsOwnSizeWithoutATitleBar) {
  struct Case {
    const char *label;
    const char *output;
    QSize size;
  };
  // The popover's content and a 1-pixel edge, within the screen inset by 12 on each side.
  const Case cases[] = {
      {"a screen with room", "1280x800", {562, 622}},
      {"a screen lower than the popover", "800x500", {562, 476}},
  };
  DesktopPanel panel;
  ASSERT_TRUE(panel.start());
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    swaymsg({QStringLiteral("output"), QStringLiteral("*"), QStringLiteral("resolution"), QLatin1String(c.output)});
    RunningApplication app({QStringLiteral("--background-settings")}, waylandEnvironment());
    const std::optional<qint64> settings = startAndClickTheIcon(panel, app);
    ASSERT_TRUE(settings);
    EXPECT_TRUE(popoverFloats(app, *settings, [&](const ShownWindow &popover) { return popover.size() == c.size; }))
        << "the popover floats at " << c.size.width() << 'x' << c.size.height() << " without a title bar\n"
        << app.standardError().toStdString();
  }
}

// The compositor opens the popover on the focused output, which need not be the first, and may change
// that output's size or scale while it is open: the popover fits it whole each time, at the largest
// size it can have there, and still floats at that size. The compositor, not the application, places
// it, so the whole window has to land on the output, the header with the popover's buttons included.
TEST(Wayland, ThePopoverFitsTheOutputItIsShownOn) {
  // Where the popover is, at what size, and how often it was mapped at most to get there: the
  // compositor chooses the output, so a popover fitted to another one is mapped once more.
  struct Fit {
    const char *output;
    QSize size;
    qsizetype maps;
  };
  struct Change {
    const char *label;
    QStringList command;
    Fit fit;
  };
  struct Case {
    const char *label;
    QList<QStringList> setup;
    Fit opened;
    QList<Change> whileOpen;
  };
  const auto words = [](const char *command) { return QString::fromLatin1(command).split(QLatin1Char(' ')); };
  // The cases run in order on one compositor: the second adds an output to the first.
  const Case cases[] = {
      {"one output with room",
       {},
       {"HEADLESS-1", {562, 622}, 1},
       {{"its scale goes to 2, a 640x400 area", words("output HEADLESS-1 scale 2"), {"HEADLESS-1", {562, 376}, 1}},
        {"and back to 1", words("output HEADLESS-1 scale 1"), {"HEADLESS-1", {562, 622}, 1}}}},
      {"a smaller second output focused",
       {words("create_output"), words("output HEADLESS-2 resolution 800x500"), words("focus output HEADLESS-2")},
       {"HEADLESS-2", {562, 476}, 2},
       {{"it grows to 1024x768", words("output HEADLESS-2 resolution 1024x768"), {"HEADLESS-2", {562, 622}, 1}},
        {"its scale goes to 2, a 512x384 area", words("output HEADLESS-2 scale 2"), {"HEADLESS-2", {488, 360}, 1}}}},
  };
  DesktopPanel panel;
  ASSERT_TRUE(panel.start());
  WindowMaps mapped;
  ASSERT_TRUE(mapped.start());
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    for (const QStringList &command : c.setup)
      swaymsg(command);
    RunningApplication app({QStringLiteral("--background-settings")}, waylandEnvironment());
    const std::optional<qint64> settings = startAndClickTheIcon(panel, app);
    ASSERT_TRUE(settings);
    qsizetype mapsBefore = 0;
    const auto fitsWhole = [&](const Fit &fit) {
      ShownWindow popover;
      ::testing::AssertionResult fits = popoverFloats(
          app, *settings,
          [&fit](const ShownWindow &window) {
            return window.output == QLatin1String(fit.output) && window.size() == fit.size &&
                   window.outputRect.contains(window.rect);
          },
          &popover);
      if (fits) {
        const std::optional<qsizetype> maps = mapped.countUpTo(popover.id, app.processId(), *settings);
        EXPECT_TRUE(maps && *maps - mapsBefore <= fit.maps)
            << "the popover settles at once; mapped " << (maps ? *maps - mapsBefore : -1) << " times\n"
            << app.standardError().toStdString();
        mapsBefore = maps.value_or(mapsBefore);
      }
      return fits;
    };
    EXPECT_TRUE(fitsWhole(c.opened)) << "the popover opens whole on " << c.opened.output << " at "
                                     << c.opened.size.width() << 'x' << c.opened.size.height() << "\n"
                                     << app.standardError().toStdString();
    for (const Change &change : c.whileOpen) {
      SCOPED_TRACE(change.label);
      swaymsg(change.command);
      EXPECT_TRUE(fitsWhole(change.fit)) << "the open popover fits " << change.fit.output << " again at "
                                         << change.fit.size.width() << 'x' << change.fit.size.height() << "\n"
                                         << app.standardError().toStdString();
    }
  }
}

// A keyboard on the compositor's seat, which has no input devices of its own, for as long as it
// lives. Typing on a keyboard that comes only for the keys would not do: the seat's keyboard coming
// and going takes the keyboard from the application's windows, and so their activation.
class SeatKeyboard {
public:
  ~SeatKeyboard() {
    m_held.kill();
    m_held.waitForFinished();
  }

  // False when the seat has no keyboard in time.
  bool start() {
    m_held.start(QStringLiteral("wtype"), {QStringLiteral("-s"), QStringLiteral("3600000")});
    return m_held.waitForStarted() &&
           QTest::qWaitFor(
               [] {
                 return swaymsg({QStringLiteral("-t"), QStringLiteral("get_inputs"), QStringLiteral("--raw")})
                     .contains(QLatin1String("\"keyboard\""));
               },
               test::patience);
  }
  // Keys pressed and let go in turn, by their names (Tab, Down, Menu): they go to the window that has
  // the keyboard, in this order.
  bool type(const QStringList &keys) const {
    QStringList arguments;
    for (const QString &key : keys)
      arguments << QStringLiteral("-k") << key;
    QProcess wtype;
    wtype.start(QStringLiteral("wtype"), arguments);
    return wtype.waitForFinished(10000) && wtype.exitStatus() == QProcess::NormalExit && wtype.exitCode() == 0;
  }

private:
  QProcess m_held;
};

// The compositor's output as shown now; a null image when it could not be taken.
QImage outputShot() {
  QProcess grim;
  grim.start(QStringLiteral("grim"), {QStringLiteral("-t"), QStringLiteral("ppm"), QStringLiteral("-")});
  if (!grim.waitForFinished(10000) || grim.exitCode() != 0)
    return {};
  return QImage::fromData(grim.readAllStandardOutput(), "PPM");
}

// Whether a card in `popover` shows the focus ring: a line of the accent colour across the card.
bool showsAFocusRing(const QImage &shot, const QRect &popover) {
  const QRgb accent = ZorvaneTheme::color(ZorvaneTheme::Color::primary, ZorvaneTheme::Scheme::light).rgb();
  const QRect area = popover.intersected(shot.rect());
  for (int y = area.top(); y <= area.bottom(); ++y) {
    int run = 0;
    for (int x = area.left(); x <= area.right(); ++x) {
      run = shot.pixel(x, y) == accent ? run + 1 : 0;
      if (run > popover.width() / 2)
        return true;
    }
  }
  return false;
}

// An inbox of three pull requests of the viewer's own, one section of three cards, newest first:
// the application reads it with the token of a fake `gh` from GitHub on the loopback interface.
class ThreeOwnPullRequests {
public:
  ThreeOwnPullRequests() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::vector<FakeGitHub::PullRequest> pullRequests;
    for (qint64 number : {1, 2, 3}) {
      FakeGitHub::PullRequest pr;
      pr.repo = QStringLiteral("acme/web");
      pr.number = number;
      pr.title = QStringLiteral("Change number %1").arg(number);
      pr.author = m_github.viewer();
      pr.createdAt = now.addDays(-1);
      pr.updatedAt = now.addSecs(-600 * number);
      pullRequests.push_back(pr);
    }
    m_github.setPullRequests(std::move(pullRequests));
    m_github.expectToken(token());
    m_github.start();
  }

  static QString token() { return QStringLiteral("gho_wayland"); }
  // Where the application finds it: on top of the compositor's environment.
  QProcessEnvironment environment() const {
    QProcessEnvironment environment = waylandEnvironment();
    environment.insert(QStringLiteral("PATH"),
                       m_bin.path() + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("ZORVANE_GITHUB_API_URL"), m_github.url().toString());
    environment.insert(QStringLiteral("ZORVANE_GITHUB_WEB_URL"), m_github.url().toString());
    return environment;
  }
  // Writes `gh` and the configuration that reads through it; false when they could not be written.
  bool install() const {
    Config config;
    config.authenticationMode = Config::AuthenticationMode::githubCLI;
    return m_bin.isValid() && config.save(Config::filePath()) &&
           writeFakeGh(m_bin.filePath(QStringLiteral("gh")), token());
  }

private:
  FakeGitHub m_github;
  QTemporaryDir m_bin;
};

// The popover is shown anew to fit its output (above); the keyboard goes back where it was in it. A
// card the keys were on is still theirs, so Down moves to the next one and the Menu key opens that
// card's menu, whose last entry hides it: the hidden pull request tells which card the keys were on.
// A card's menu open at the refit closes with the window, and the keys are back on its card. The
// card shows its focus ring again. Where the compositor gives a new window no keyboard, the popover
// is shown anew without it, and again while it has none: the keys find the card once it is given
// the keyboard.
TEST(Wayland, TheKeyboardStaysOnItsCardWhenThePopoverIsFittedAnew) {
  struct Case {
    const char *label;
    bool opensTheMenu;
    bool newWindowsGetTheKeyboard;
    const char *screenshot;
  };
  // Past the header's four buttons to the list, which starts at its first row, the section's header;
  // then down to the first card.
  const QStringList toTheFirstCard = QStringList(5, QStringLiteral("Tab")) << QStringLiteral("Down");
  // The last case keeps the keyboard from the application's floating windows for good.
  const Case cases[] = {
      {"a card focused", false, true, "wayland-refit-card"},
      {"the card's menu open", true, true, "wayland-refit-card-menu"},
      {"shown anew without the keyboard", false, false, "wayland-refit-card-given-the-keyboard"},
  };
  DesktopPanel panel;
  ASSERT_TRUE(panel.start());
  SeatKeyboard keyboard;
  ASSERT_TRUE(keyboard.start());
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    swaymsg({QStringLiteral("output"), QStringLiteral("HEADLESS-1"), QStringLiteral("resolution"),
             QStringLiteral("1280x800")});
    ThreeOwnPullRequests inbox;
    ASSERT_TRUE(inbox.install());
    RunningApplication app({QStringLiteral("--background-settings")}, inbox.environment());
    const std::optional<qint64> settings = startAndClickTheIcon(panel, app);
    ASSERT_TRUE(settings);
    const QString item = panel.registeredItems().constLast();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return panel.toolTip(item) == QLatin1String("Pull request inbox: 3 open items"); }, test::patience))
        << app.standardError().toStdString();
    ShownWindow opened;
    ASSERT_TRUE(popoverFloats(
        app, *settings, [](const ShownWindow &popover) { return popover.size() == QSize(562, 622) && popover.focused; },
        &opened))
        << "the popover opens with the keyboard\n"
        << app.standardError().toStdString();

    // On the first card (below its section's header), its menu open or not; then the output
    // shrinks: 600 high, less the insets of 12, leaves 576, and 560 leaves 536. The card's ring and
    // its menu are seen drawn first: Qt 6.4 can destroy a frame callback twice when a window is
    // hidden just as the compositor answers its last frame, and aborts, whatever the application does.
    ASSERT_TRUE(keyboard.type(toTheFirstCard));
    QImage shot;
    ASSERT_TRUE(QTest::qWaitFor([&] { return showsAFocusRing(shot = outputShot(), opened.rect); }, test::patience))
        << "the keys are on the first card";
    if (c.opensTheMenu) {
      const QImage withoutTheMenu = shot;
      ASSERT_TRUE(keyboard.type({QStringLiteral("Menu")}));
      ASSERT_TRUE(QTest::qWaitFor([&] { return (shot = outputShot()) != withoutTheMenu && !shot.isNull(); },
                                  test::patience))
          << "the card's menu is shown";
    }
    if (!c.newWindowsGetTheKeyboard)
      swaymsg({QStringLiteral("no_focus"), QStringLiteral("[pid=%1 floating]").arg(app.processId())});
    std::vector<std::pair<QString, QSize>> refits{{QStringLiteral("1024x600"), {562, 576}}};
    if (!c.newWindowsGetTheKeyboard)
      refits.emplace_back(QStringLiteral("1024x560"), QSize(562, 536));
    ShownWindow refitted = opened;
    for (const auto &[resolution, size] : refits) {
      const qint64 before = refitted.id;
      swaymsg({QStringLiteral("output"), QStringLiteral("HEADLESS-1"), QStringLiteral("resolution"), resolution});
      EXPECT_TRUE(popoverFloats(
          app, *settings,
          [&](const ShownWindow &popover) {
            return popover.id != before && popover.size() == size && popover.focused == c.newWindowsGetTheKeyboard;
          },
          &refitted))
          << "the popover is shown anew at " << size.width() << 'x' << size.height() << "\n"
          << app.standardError().toStdString();
    }
    if (!c.newWindowsGetTheKeyboard) {
      swaymsg({QStringLiteral("[con_id=%1]").arg(refitted.id), QStringLiteral("focus")});
      EXPECT_TRUE(popoverFloats(
          app, *settings, [&](const ShownWindow &popover) { return popover.id == refitted.id && popover.focused; }))
          << "the popover is given the keyboard\n"
          << app.standardError().toStdString();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return showsAFocusRing(shot = outputShot(), refitted.rect); }, test::patience))
        << "the first card shows its focus ring";
    shot.save(screenshotFolder() + QLatin1Char('/') + QLatin1String(c.screenshot) + QStringLiteral(".png"));

    ASSERT_TRUE(keyboard.type(
        {QStringLiteral("Down"), QStringLiteral("Menu"), QStringLiteral("Up"), QStringLiteral("Return")}));
    std::vector<qint64> hidden;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          hidden.clear();
          for (const Config::HiddenPullRequest &pr : Config::load().hiddenPullRequests)
            hidden.push_back(pr.number);
          return !hidden.empty() && panel.toolTip(item) == QLatin1String("Pull request inbox: 2 open items");
        },
        test::patience))
        << "a card's menu hid it\n"
        << app.standardError().toStdString();
    EXPECT_EQ(hidden, std::vector<qint64>{2}) << "the second card, next to the one the keys were on";
  }
}

} // namespace
} // namespace zorvane::test
