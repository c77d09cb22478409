#include "platform/AppFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvane {

namespace {

// A temporary of ours is named "<file>" + temporaryMark + random characters + check characters
// over the name before them: a name that nobody picks, and that only a write of ours makes.
constexpr char temporaryMark[] = ".zorvane-tmp-";
constexpr qsizetype markLength = sizeof temporaryMark - 1;
// 32 characters, 5 bits each.
constexpr char temporaryAlphabet[] = "abcdefghijkmnpqrstuvwxyz23456789";
constexpr int randomLength = 12;
constexpr int checkLength = 4;
constexpr qsizetype temporaryTail = markLength + randomLength + checkLength;

// Appends `count` characters of temporaryAlphabet, from the low bits of `bits` up.
void appendCharacters(QByteArray &to, quint64 bits, int count) {
  for (int i = 0; i < count; ++i, bits >>= 5)
    to += temporaryAlphabet[bits & 31];
}

// Appends the check characters of a temporary's name that ends with its random characters.
// FNV-1a: cheap, and fixed, so that what an older run left is still known.
void appendCheck(QByteArray &to, QByteArrayView named) {
  quint32 hash = 2166136261u;
  for (const char c : named)
    hash = (hash ^ uchar(c)) * 16777619u;
  appendCharacters(to, hash, checkLength);
}

// Whether `name` is that of a temporary of ours for the file `file`, or for any file when `file` is empty.
bool isTemporaryName(QByteArrayView name, QByteArrayView file) {
  if (name.size() <= temporaryTail ||
      (!file.isEmpty() && (name.size() != file.size() + temporaryTail || !name.startsWith(file))))
    return false;
  const QByteArrayView named = name.first(name.size() - checkLength);
  if (named.sliced(named.size() - randomLength - markLength, markLength) != QByteArrayView(temporaryMark))
    return false;
  QByteArray check;
  appendCheck(check, named);
  return check == name.last(checkLength);
}

// Creates the temporary a write of `finalPath` fills, the user's alone from its creation on.
// Returns its descriptor, or -1 with errno set.
int createTemporary(const QByteArray &finalPath, QByteArray &temporary) {
  temporary = finalPath + temporaryMark;
  const qsizetype nameAt = finalPath.lastIndexOf('/') + 1;
  const qsizetype randomAt = temporary.size();
  temporary.reserve(randomAt + randomLength + checkLength);
  // Sixty random bits: a name already taken is one someone made on purpose.
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary.truncate(randomAt);
    appendCharacters(temporary, QRandomGenerator::system()->generate64(), randomLength);
    appendCheck(temporary, QByteArrayView(temporary).sliced(nameAt));
    // 0600 from the start: the bytes are never readable by others, not even for a moment.
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST)
      return fd;
  }
  return -1;
}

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
  const int error = makeFolders(path, failed);
  if (error == 0)
    return QString();
  // Behind a folder that cannot be entered, the folder may well be there: say which one stops us.
  for (QByteArray closed = failed; error == EACCES && closed.lastIndexOf('/') > 0;) {
    closed.truncate(closed.lastIndexOf('/'));
    struct stat info {};
    if (::stat(closed.constData(), &info) == 0) {
      if (::faccessat(AT_FDCWD, closed.constData(), X_OK, AT_EACCESS) != 0)
        return QStringLiteral("cannot reach folder %1: cannot enter %2: %3")
            .arg(QFile::decodeName(failed), QFile::decodeName(closed), qt_error_string(errno));
      break;
    }
  }
  return QStringLiteral("cannot create folder %1: %2").arg(QFile::decodeName(failed), qt_error_string(error));
}

// The file a write to `path` replaces: a link (a configuration kept with other dotfiles) stays a
// link, and its target is replaced.
QFileInfo replacedFile(const QString &path) {
  QFileInfo target(path);
  for (int depth = 0; target.isSymLink() && depth < 32; ++depth)
    target = QFileInfo(target.symLinkTarget());
  return target;
}

// Removes from `folder` the files whose names `isTemporary` takes for temporaries of ours and that
// are regular files of the user's with mode 0600, as writes make them.
template <typename NameTest> void removeTemporaries(const QString &folder, NameTest isTemporary) {
  const QByteArray path = QFile::encodeName(folder);
  DIR *entries = ::opendir(path.constData());
  if (!entries)
    return;
  while (const dirent *entry = ::readdir(entries)) {
    const QByteArrayView name(entry->d_name);
    if (!isTemporary(name))
      continue;
    const QByteArray file = path + '/' + name.toByteArray();
    struct stat info {};
    if (::lstat(file.constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        (info.st_mode & 07777) == 0600)
      ::unlink(file.constData());
  }
  ::closedir(entries);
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

  QByteArray temporary;
  const int fd = createTemporary(QFile::encodeName(finalPath), temporary);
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
  // Not what older versions named "<file>.tmp-" and six characters: a person may name a copy so,
  // and one such leftover of a killed write is all there can be of each file.
  removeTemporaries(folder, [](QByteArrayView name) { return isTemporaryName(name, {}); });
}

void removeStaleTemporariesOf(const QString &path) {
  const QFileInfo target = replacedFile(path);
  const QByteArray file = QFile::encodeName(target.fileName());
  removeTemporaries(target.absolutePath(), [&file](QByteArrayView name) { return isTemporaryName(name, file); });
}

QString keepInvalidFile(const QString &path) {
  const QString kept = path + QStringLiteral(".invalid");
  // rename() replaces an older kept copy in one step.
  if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(kept).constData()) != 0)
    return QStringLiteral("could not keep it as %1 (%2)").arg(kept, qt_error_string(errno));
  return QStringLiteral("kept it as %1").arg(kept);
}

} // namespace zorvane
