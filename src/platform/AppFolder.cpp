#include "platform/AppFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvane {

namespace {

// Between a file's name and mkstemp's six characters: what marks a temporary of ours.
constexpr char temporaryMark[] = ".tmp-";

bool isFolder(const QByteArray &path) {
  struct stat info {};
  return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// mkdir -p with mode 0700; on failure `failed` names the folder that could not be made.
int makeFolders(const QByteArray &path, QByteArray &failed) {
  if (::mkdir(path.constData(), 0700) == 0)
    return 0;
  int error = errno;
  if (error == EEXIST) {
    if (isFolder(path))
      return 0;
    failed = path;
    return ENOTDIR;
  }
  const qsizetype slash = path.lastIndexOf('/');
  if (error != ENOENT || slash <= 0) {
    failed = path;
    return error;
  }
  if (const int parentError = makeFolders(path.left(slash), failed))
    return parentError;
  if (::mkdir(path.constData(), 0700) == 0 || (errno == EEXIST && isFolder(path)))
    return 0;
  error = errno;
  failed = path;
  return error;
}

// Creates `folder` and its missing parents, each readable by the user alone (0700); folders
// that exist are left as they are. Returns an error text naming what failed, empty on success.
QString createFolders(const QString &folder) {
  QByteArray failed;
  const QByteArray path = QFile::encodeName(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
  if (const int error = makeFolders(path, failed))
    return QStringLiteral("cannot create folder %1: %2").arg(QFile::decodeName(failed), qt_error_string(error));
  return QString();
}

// The file a write to `path` replaces: a link (a configuration kept with other dotfiles) stays a
// link, and its target is replaced.
QFileInfo replacedFile(const QString &path) {
  QFileInfo target(path);
  for (int depth = 0; target.isSymLink() && depth < 32; ++depth)
    target = QFileInfo(target.symLinkTarget());
  return target;
}

// Removes from `folder` the temporaries of ours, of any file or of the file `name` alone: named
// "<name>.tmp-" and six letters or digits, the user's and 0600, as mkostemp made them.
void removeTemporaries(const QString &folder, const QString &name = QString()) {
  const QString mark = QLatin1String(temporaryMark);
  const QFileInfoList entries =
      QDir(folder).entryInfoList({QStringLiteral("*") + mark + QStringLiteral("??????")},
                                 QDir::Files | QDir::Hidden | QDir::System | QDir::CaseSensitive);
  for (const QFileInfo &entry : entries) {
    const QString entryName = entry.fileName();
    const QStringView suffix = QStringView(entryName).right(6);
    if (!name.isEmpty() && (entryName.size() != name.size() + mark.size() + 6 || !entryName.startsWith(name + mark)))
      continue;
    if (!std::all_of(suffix.begin(), suffix.end(),
                     [](QChar c) { return c.unicode() < 0x80 && std::isalnum(c.unicode()); }))
      continue;
    struct stat info {};
    const QByteArray file = QFile::encodeName(entry.absoluteFilePath());
    if (::lstat(file.constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        (info.st_mode & 07777) == 0600)
      ::unlink(file.constData());
  }
}

} // namespace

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

QString makePrivateFolder(const QString &folder) {
  const QByteArray path = QFile::encodeName(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
  struct stat info {};
  if (::stat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
    return createFolders(folder);
  // A folder of someone else's is not ours to change.
  if (info.st_uid != ::geteuid() || (info.st_mode & 077) == 0)
    return QString();
  // Only the others' bits go: a folder the user made read-only stays so, and then stops the start.
  if (::chmod(path.constData(), info.st_mode & 07700) != 0)
    return QStringLiteral("cannot close folder %1 to other users: %2").arg(folder, qt_error_string(errno));
  return QString();
}

QString writeFileAtomically(const QString &path, const QByteArray &bytes) {
  const QFileInfo target = replacedFile(path);
  const QString finalPath = target.absoluteFilePath();
  if (const QString error = createFolders(target.absolutePath()); !error.isEmpty())
    return error;

  // mkstemp makes the file 0600, so the bytes are never readable by others, not even for a moment.
  QByteArray temporary = QFile::encodeName(finalPath) + temporaryMark + "XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0)
    return QStringLiteral("cannot create a temporary file beside %1: %2").arg(finalPath, qt_error_string(errno));
  auto fail = [&](const char *what, int error) {
    ::unlink(temporary.constData());
    return QStringLiteral("cannot %1 %2: %3").arg(QLatin1String(what), finalPath, qt_error_string(error));
  };
  const char *data = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, size_t(left));
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0) {
      const int error = written < 0 ? errno : ENOSPC;
      ::close(fd);
      return fail("write", error);
    }
    data += written;
    left -= written;
  }
  // A full disk may only show here, when the blocks are finally given out.
  if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP) {
    const int error = errno;
    ::close(fd);
    return fail("write", error);
  }
  if (::close(fd) != 0 && errno != EINTR)
    return fail("write", errno);
  if (::rename(temporary.constData(), QFile::encodeName(finalPath).constData()) != 0)
    return fail("replace", errno);
  return QString();
}

void removeStaleTemporaries(const QString &folder) {
  removeTemporaries(folder);
}

void removeStaleTemporariesOf(const QString &path) {
  const QFileInfo target = replacedFile(path);
  removeTemporaries(target.absolutePath(), target.fileName());
}

QString keepInvalidFile(const QString &path) {
  const QString kept = path + QStringLiteral(".invalid");
  // rename() replaces an older kept copy in one step.
  if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(kept).constData()) != 0)
    return QStringLiteral("could not keep it as %1 (%2)").arg(kept, qt_error_string(errno));
  return QStringLiteral("kept it as %1").arg(kept);
}

} // namespace zorvane
