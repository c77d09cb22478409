#include "platform/AppFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zorvane {

QString userConfigFolder() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  // The XDG rules ignore a relative value.
  if (base.isEmpty() || QDir::isRelativePath(base))
    base = QDir::homePath() + QStringLiteral("/.config");
  return base;
}

QString applicationSupportFolder() {
  const QString folderName = QStringLiteral("zorvane-app");
#ifdef Q_OS_MACOS
  return QDir::homePath() + QStringLiteral("/Library/Application Support/") + folderName;
#else
  return userConfigFolder() + QLatin1Char('/') + folderName;
#endif
}

QString writeFileAtomically(const QString &path, const QByteArray &bytes) {
  const QFileInfo info(path);
  if (!QDir().mkpath(info.absolutePath()))
    return QStringLiteral("cannot create folder ") + info.absolutePath();
  QSaveFile file(path);
  // Unbuffered, so a short write (a full disk) shows in the count here.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
    return file.errorString();
  if (file.write(bytes) != bytes.size()) {
    const QString error = file.errorString();
    file.cancelWriting();
    return error;
  }
  if (!file.commit())
    return file.errorString();
  return QString();
}

QString keepInvalidFile(const QString &path) {
  const QString kept = path + QStringLiteral(".invalid");
  // rename() replaces an older kept copy in one step.
  if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(kept).constData()) != 0)
    return QStringLiteral("could not keep it as %1 (%2)").arg(kept, QString::fromLocal8Bit(std::strerror(errno)));
  return QStringLiteral("kept it as %1").arg(kept);
}

} // namespace zorvane
