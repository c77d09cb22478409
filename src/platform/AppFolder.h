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

// Creates `folder` and its missing parents, each readable by the user alone (0700); when it
// exists already, belongs to the user and others may enter it, closes it to them. For the
// application folder, whose files hold text from private repositories. Returns an error text,
// empty on success.
QString makePrivateFolder(const QString &folder);

// Writes bytes so that the file is either the old one or the whole new one, readable by the user
// alone (0600) from its creation on; missing folders are made 0700. A symbolic
// link is followed, and its target replaced. Safe on any thread. Returns an error text that says
// what failed with the system's reason, empty on success.
QString writeFileAtomically(const QString &path, const QByteArray &bytes);

// Removes the temporaries that writes killed before their end left in `folder`, the
// application's own. Only while no write into it can run: the application calls it once it holds
// the instance lock, before it writes anything.
void removeStaleTemporaries(const QString &folder);
// The same for the file at `path` alone, where its writes make their temporaries: beside a
// symbolic link's target, among the user's own files, so only temporaries whose names no one but
// a write of that file makes go.
void removeStaleTemporariesOf(const QString &path);

// Moves a file that could not be used to "<path>.invalid", replacing an older one, so that the
// next write cannot destroy it. Returns what happened, for a log line.
QString keepInvalidFile(const QString &path);

} // namespace zorvane
