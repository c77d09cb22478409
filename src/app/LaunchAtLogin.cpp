#include "app/LaunchAtLogin.h"

#include "platform/AppFolder.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace zorvane::LaunchAtLogin {

namespace {

// One argument of an Exec line: always quoted, with the characters that are special inside quotes
// escaped, then escaped once more as a desktop-entry string value; "%" introduces field codes.
QString execArgument(const QString &argument) {
  QString quoted;
  for (const QChar c : argument) {
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
      quoted += QLatin1Char('\\');
    quoted += c;
  }
  quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
  quoted.replace(QLatin1Char('\n'), QLatin1String("\\n"));
  quoted.replace(QLatin1Char('\t'), QLatin1String("\\t"));
  quoted.replace(QLatin1Char('\r'), QLatin1String("\\r"));
  quoted.replace(QLatin1Char('%'), QLatin1String("%%"));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Registered means our entry is there, starts this executable and is not switched off.
bool isEnabled(const QString &entryPath, const QString &executable) {
  QFile file(entryPath);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  return file.readAll() == desktopEntry(executable);
}

void report(const char *operation, const QString &error) {
  std::printf("LaunchAtLogin: failed to %s: %s\n", operation, error.toLocal8Bit().constData());
  std::fflush(stdout);
}

} // namespace

QString defaultEntryPath() {
  return userConfigFolder() + QStringLiteral("/autostart/zorvane.desktop");
}

QByteArray desktopEntry(const QString &executable) {
  QString entry = QStringLiteral("[Desktop Entry]\n"
                                 "Type=Application\n"
                                 "Name=Zorvane\n"
                                 "Comment=Your open GitHub pull requests in the system tray\n");
  entry += QStringLiteral("Exec=") + execArgument(executable) + QLatin1Char('\n');
  entry += QStringLiteral("Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n");
  return entry.toUtf8();
}

void set(bool enabled) {
  set(enabled, defaultEntryPath(), QCoreApplication::applicationFilePath());
}

void set(bool enabled, const QString &entryPath, const QString &executable) {
  if (enabled) {
    if (isEnabled(entryPath, executable))
      return;
    const QString error = writeFileAtomically(entryPath, desktopEntry(executable));
    if (!error.isEmpty())
      report("register", error);
    return;
  }
  // Our file name is ours alone: an entry there that starts another path is a stale registration
  // of this application, and turning the switch off removes it too.
  QFile file(entryPath);
  if (!file.exists())
    return;
  if (!file.remove())
    report("unregister", file.errorString());
}

} // namespace zorvane::LaunchAtLogin
