#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSize>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>

#include "DesktopPanel.h"
#include "RunningApplication.h"
#include "support/Patience.h"
#include "support/QtPrinters.h"

// The real application on a Wayland compositor that decorates windows itself (sway, headless).
namespace zorvane::test {
namespace {

// A window of the application as the compositor lists it: "con" when tiled, "floating_con" when it
// floats; the border "normal" is the compositor's own title bar, "csd" the window's own look.
struct ShownWindow {
  qint64 id = 0;
  QString type;
  QSize size;
  QString border;
};

std::ostream &operator<<(std::ostream &out, const ShownWindow &window) {
  return out << window.type.toStdString() << ' ' << window.size.width() << 'x' << window.size.height()
             << " border " << window.border.toStdString();
}

QString swaymsg(const QStringList &arguments) {
  QProcess swaymsg;
  swaymsg.start(QStringLiteral("swaymsg"), arguments);
  swaymsg.waitForFinished(10000);
  return QString::fromUtf8(swaymsg.readAllStandardOutput());
}

// The shown windows of the application's process.
QList<ShownWindow> shownWindows(qint64 processId) {
  QList<ShownWindow> windows;
  const std::function<void(const QJsonObject &)> visit = [&](const QJsonObject &node) {
    if (node.value(QLatin1String("pid")).toInteger() == processId && node.value(QLatin1String("visible")).toBool()) {
      const QJsonObject rect = node.value(QLatin1String("rect")).toObject();
      windows << ShownWindow{node.value(QLatin1String("id")).toInteger(), node.value(QLatin1String("type")).toString(),
                             QSize(rect.value(QLatin1String("width")).toInt(), rect.value(QLatin1String("height")).toInt()),
                             node.value(QLatin1String("border")).toString()};
    }
    for (const char *children : {"nodes", "floating_nodes"}) {
      for (const QJsonValue &child : node.value(QLatin1String(children)).toArray())
        visit(child.toObject());
    }
  };
  const QString tree = swaymsg({QStringLiteral("-t"), QStringLiteral("get_tree"), QStringLiteral("--raw")});
  visit(QJsonDocument::fromJson(tree.toUtf8()).object());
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
    const qsizetype itemsBefore = panel.registeredItems().size();
    RunningApplication app({QStringLiteral("--background-settings")}, waylandEnvironment());
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownWindows(app.processId()).size() == 1; }, test::patience))
        << "the settings window shows\n"
        << app.standardError().toStdString();
    const qint64 settings = shownWindows(app.processId()).constFirst().id;
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.registeredItems().size() > itemsBefore; }, test::patience))
        << "the tray icon registers with the panel\n"
        << app.standardError().toStdString();
    ASSERT_TRUE(panel.activate(panel.registeredItems().constLast(), QPoint(1260, 12)));

    // Listed as soon as it maps; it floats once the compositor has read its size, and the
    // compositor leaves its look to it ("csd") once it has seen that it asks for no decorations.
    std::optional<ShownWindow> popover;
    const auto floatsUndecorated = [&] {
      popover.reset();
      for (const ShownWindow &window : shownWindows(app.processId())) {
        if (window.id != settings)
          popover = window;
      }
      return popover && popover->type == QLatin1String("floating_con") && popover->size == c.size &&
             popover->border == QLatin1String("csd");
    };
    EXPECT_TRUE(QTest::qWaitFor(floatsUndecorated, test::patience))
        << "the popover floats at " << c.size.width() << 'x' << c.size.height() << " without a title bar; shown: "
        << (popover ? ::testing::PrintToString(*popover) : std::string("nothing")) << "\n"
        << app.standardError().toStdString();
  }
}

} // namespace
} // namespace zorvane::test
