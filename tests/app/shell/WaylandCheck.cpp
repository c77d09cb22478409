#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>

#include "RunningApplication.h"
#include "support/Patience.h"
#include "support/QtPrinters.h"

// The real application on a Wayland compositor that decorates windows itself (sway, headless).
namespace zorvane::test {
namespace {

// The borders of the application's shown windows, as the compositor lists them: "normal" is the
// compositor's own title bar, "csd" the window's own decorations.
QStringList shownWindowBorders() {
  QProcess swaymsg;
  swaymsg.start(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree"), QStringLiteral("--raw")});
  swaymsg.waitForFinished(10000);
  QStringList borders;
  const std::function<void(const QJsonObject &)> visit = [&](const QJsonObject &node) {
    if (node.value(QLatin1String("app_id")).toString() == QLatin1String("zorvane") &&
        node.value(QLatin1String("visible")).toBool())
      borders << node.value(QLatin1String("border")).toString();
    for (const char *children : {"nodes", "floating_nodes"}) {
      for (const QJsonValue &child : node.value(QLatin1String(children)).toArray())
        visit(child.toObject());
    }
  };
  visit(QJsonDocument::fromJson(swaymsg.readAllStandardOutput()).object());
  return borders;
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
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    environment.remove(QStringLiteral("DISPLAY"));
    // Nothing answers there: the application only needs to start.
    for (const char *endpoint : {"ZORVANE_GITHUB_API_URL", "ZORVANE_GITHUB_WEB_URL", "ZORVANE_EVENTS_URL"})
      environment.insert(QLatin1String(endpoint), QStringLiteral("http://127.0.0.1:9"));
    for (const QString &variable : c.variables)
      environment.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    RunningApplication app({QStringLiteral("--background-settings")}, environment);
    ASSERT_TRUE(app.start());

    // A window is listed as soon as it maps, and decorated once it and the compositor agree.
    QStringList borders;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return (borders = shownWindowBorders()) == QStringList{QStringLiteral("normal")}; }, test::patience))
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

} // namespace
} // namespace zorvane::test
