/*
 * Starts and stops tray hosts through an external script and observes them from outside: by a
 * process id in a file, by the watcher's D-Bus property and by pixels on the screen. Nothing is
 * kept here between calls; the script and the id file are located through environment variables
 * read on each call.
 */
#include "TrayHosts.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>

#include <cstdlib>

namespace zorvane::test::TrayHosts {

namespace {

QString kindName(Kind kind) {
  switch (kind) {
  case Kind::xembed:
    return QStringLiteral("xembed");
  case Kind::sni:
    return QStringLiteral("sni");
  case Kind::sniWatcher:
    break;
  }
  return QStringLiteral("sni-watcher");
}

bool run(const QString &command, Kind kind) {
  const QString script = qEnvironmentVariable("ZORVANE_TRAY_HOST");
  if (script.isEmpty())
    return false;
  QProcess process;
  // The script's error output goes straight to this process's own, so the reason for a failure
  // shows in the test's output.
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(script, {command, kindName(kind)});
  // The script gives each step a minute on a loaded machine.
  return process.waitForFinished(150000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The icon's tile, a mid-blue the panel's own drawing does not use.
bool isTileColour(QRgb pixel) {
  // Each channel may be off by 12: red 19 to 43, green 99 to 123, blue 223 to 247.
  return std::abs(qRed(pixel) - 31) <= 12 && std::abs(qGreen(pixel) - 111) <= 12 && std::abs(qBlue(pixel) - 235) <= 12;
}

} // namespace

bool start(Kind kind) { return run(QStringLiteral("start"), kind); }
bool stop(Kind kind) { return run(QStringLiteral("stop"), kind); }

qint64 sniHostProcess() {
  QFile pid(qEnvironmentVariable("ZORVANE_TRAY_HOST_STATE") + QStringLiteral("/sni-host.pid"));
  // A missing file gives 0, and so does content that is not a number.
  return pid.open(QIODevice::ReadOnly) ? pid.readAll().trimmed().toLongLong() : 0;
}

QStringList registeredItems() {
  QDBusMessage get = QDBusMessage::createMethodCall(
      QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << QStringLiteral("org.kde.StatusNotifierWatcher") << QStringLiteral("RegisteredStatusNotifierItems");
  const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 5000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
    return {};
  // Properties.Get wraps its value in a variant, which is unpacked before the list can be read.
  return reply.arguments().constFirst().value<QDBusVariant>().variant().toStringList();
}

std::optional<QRect> sniIconPlace() {
  QScreen *screen = QGuiApplication::primaryScreen();
  // The bar is 30 pixels high (tray-host's --size).
  const QImage bar = screen->grabWindow(0, 0, 0, screen->geometry().width(), 30).toImage();
  // Grows into the bounding box of the matching pixels: matches from x 100 to 121 give a width of
  // 22. With no match it stays null, with width 0, and is turned down below.
  QRect found;
  for (int y = 0; y < bar.height(); ++y) {
    for (int x = 0; x < bar.width(); ++x) {
      if (isTileColour(bar.pixel(x, y)))
        found |= QRect(x, y, 1, 1);
    }
  }
  // A few stray pixels are no icon.
  if (found.width() < 8 || found.height() < 8)
    return std::nullopt;
  return found;
}

} // namespace zorvane::test::TrayHosts
