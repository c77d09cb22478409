#pragma once

#include <QByteArray>
#include <QString>

namespace zorvane {

// The per-user application folder, where the configuration and the
// notification history live side by side.
QString applicationSupportFolder();

// The user's configuration folder ($XDG_CONFIG_HOME, else ~/.config), where desktop-wide settings
// such as autostart entries live.
QString userConfigFolder();

// Writes bytes so that the file is either the old one or the whole new one;
// creates missing folders. Returns an error text, empty on success.
QString writeFileAtomically(const QString &path, const QByteArray &bytes);

// Moves a file that could not be used to "<path>.invalid", replacing an older one, so that the
// next write cannot destroy it. Returns what happened, for a log line.
QString keepInvalidFile(const QString &path);

} // namespace zorvane
