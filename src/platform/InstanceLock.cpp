#include "platform/InstanceLock.h"

#include "platform/AppFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace zorvane {

namespace {

// Why no file can be made in `folder`, when the system says so; QLockFile tells no reason.
QString whyNoFileCanBeMade(const QString &folder) {
  if (::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK | X_OK, AT_EACCESS) == 0)
    return QString();
  return QStringLiteral("cannot create files in folder %1: %2").arg(folder, qt_error_string(errno));
}

} // namespace

InstanceLock::InstanceLock(QString path, QStringList files)
    : m_file(std::make_unique<QLockFile>(path)), m_path(std::move(path)), m_files(std::move(files)) {
  // Held for the whole run, so it never counts as stale while its owner lives.
  m_file->setStaleLockTime(0);
}

InstanceLock::~InstanceLock() = default;

QString InstanceLock::defaultPath() {
  return applicationSupportFolder() + QStringLiteral("/zorvane.lock");
}

bool InstanceLock::tryLock() {
  if (m_file->isLocked())
    return true;
  // The lock opens the application folder at start-up: made private here, before anything is
  // written into it. A failure shows as a lock that cannot be taken, and is its reason.
  const QString folder = QFileInfo(m_path).absolutePath();
  const QString folderError = makePrivateFolder(folder);
  m_heldByAnotherCopy = false;
  if (m_file->tryLock(0)) {
    m_error.clear();
    // No other copy writes now, and this one has not begun: a temporary is a killed write's.
    removeStaleTemporaries(folder);
    for (const QString &file : std::as_const(m_files))
      removeStaleTemporariesOf(file);
    return true;
  }
  switch (m_file->error()) {
  case QLockFile::LockFailedError: {
    m_heldByAnotherCopy = true;
    qint64 pid = 0;
    QString host, app;
    m_file->getLockInfo(&pid, &host, &app);
    m_error = QStringLiteral("Zorvane is already running (process %1).").arg(pid);
    break;
  }
  default: {
    const QString reason = folderError.isEmpty() ? whyNoFileCanBeMade(folder) : folderError;
    m_error = QStringLiteral("Zorvane could not create its lock file %1").arg(m_path) +
              (reason.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + reason + QLatin1Char('.'));
    break;
  }
  }
  return false;
}

} // namespace zorvane
