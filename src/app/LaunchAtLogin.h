#pragma once

#include <QString>

namespace zorvane::LaunchAtLogin {

// Brings the login-item registration (an XDG autostart entry) in line with the wanted state. Never
// throws; a failure is printed to standard output and changes nothing else.
void set(bool enabled);

// The same, for a given entry file and executable.
void set(bool enabled, const QString &entryPath, const QString &executable);

// $XDG_CONFIG_HOME/autostart/zorvane.desktop
QString defaultEntryPath();

// The autostart entry that starts `executable` at login.
QByteArray desktopEntry(const QString &executable);

} // namespace zorvane::LaunchAtLogin
