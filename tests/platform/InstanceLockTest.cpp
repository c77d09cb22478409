#include "platform/InstanceLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/AppFolder.h"

using namespace zorvane;

TEST(InstanceLock, SecondHolderIsRefusedUntilTheFirstIsGone) {
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/app/zorvane.lock");
  auto first = std::make_unique<InstanceLock>(path);
  ASSERT_TRUE(first->tryLock());
  EXPECT_TRUE(first->tryLock());

  InstanceLock second(path);
  EXPECT_FALSE(second.tryLock());
  EXPECT_TRUE(second.isHeldByAnotherCopy());
  EXPECT_EQ(second.errorText(),
            QStringLiteral("Zorvane is already running (process %1).").arg(QCoreApplication::applicationPid()));

  first.reset();
  EXPECT_TRUE(second.tryLock());
  EXPECT_FALSE(second.isHeldByAnotherCopy());
}

TEST(InstanceLock, LockOfADeadProcessIsTakenOver) {
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/zorvane.lock");
  // Left behind by a process id beyond any the system hands out.
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray("2147483646\n") + QCoreApplication::applicationName().toUtf8() + "\n" +
             QSysInfo::machineHostName().toUtf8() + "\n");
  file.close();

  InstanceLock lock(path);
  EXPECT_TRUE(lock.tryLock()) << lock.errorText().toStdString();
}

// The lock is taken at start-up, before anything is written into the application folder: an
// older, open folder is closed to other users then.
TEST(InstanceLock, TheFolderOfTheLockIsTheUsersAlone) {
  QTemporaryDir dir;
  const QString open = dir.path() + QStringLiteral("/open");
  ASSERT_TRUE(QDir().mkpath(open));
  ASSERT_TRUE(QFile::setPermissions(open, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                              QFile::ExeOther));
  for (const QString &folder : {open, dir.path() + QStringLiteral("/new/app")}) {
    SCOPED_TRACE(folder.toStdString());
    InstanceLock lock(folder + QStringLiteral("/zorvane.lock"));
    ASSERT_TRUE(lock.tryLock());
    EXPECT_EQ(QFile::permissions(folder) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
}

namespace {

// Writes `path` again and again in a child process, killed once a write is under way, until one
// leaves its temporary in `folder`; returns what it left there. `before` is the folder as it was,
// sorted by name.
QStringList killWritesMidway(const QString &path, const QString &folder, const QStringList &before,
                             const QByteArray &bytes) {
  QStringList left;
  for (int attempt = 0; attempt < 20 && left.isEmpty(); ++attempt) {
    const pid_t writer = ::fork();
    if (writer < 0)
      break;
    if (writer == 0) {
      for (;;)
        (void)writeFileAtomically(path, bytes);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name) == before &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    left = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &name : before)
      left.removeOne(name);
  }
  return left;
}

void create(const QString &path, QFile::Permissions permissions) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  ASSERT_TRUE(file.setPermissions(permissions));
}

} // namespace

// A write killed before its end leaves its temporary beside the file it replaces: in the
// application folder, or beside the target of a link among the user's dotfiles. The next start,
// holding the lock, removes it and nothing else: not even names of the form older versions gave
// their temporaries, which a person may pick too.
TEST(InstanceLock, TakingTheFolderRemovesWhatKilledWritesLeft) {
  const QFile::Permissions userOnly = QFile::ReadOwner | QFile::WriteOwner;
  const struct {
    const char *label;
    const char *written;          // in the application folder
    const char *linkedTo;         // where that is a link to, if it is one
    const char *leftIn;           // the folder of the file replaced
    const char *userFiles;        // which of the user's files stay there, whatever their names
  } cases[] = {
      {"in the application folder", "history.json", nullptr, "app",
       "history.json.backup history.json.tmp-notes history.json.tmp-a1B2c3 config.json.tmp-2024v1"},
      {"through a link", "config.json", "../dotfiles/zorvane.json", "dotfiles",
       "zorvane.json.backup zorvane.json.tmp-notes config.json.tmp-abc123 notes.tmp-abc123 zorvane.json.tmp-abc123"},
      {"through a link to a file of the same name", "config.json", "../dotfiles/config.json", "dotfiles",
       "config.json.tmp-backup config.json.tmp-2024v1 config.json.zorvane-tmp-abcdefghijkmnpqr"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    QTemporaryDir dir;
    const QString app = dir.filePath(QStringLiteral("app"));
    const QString folder = dir.filePath(QString::fromLatin1(c.leftIn));
    const QString path = app + QLatin1Char('/') + QString::fromLatin1(c.written);
    ASSERT_TRUE(QDir().mkpath(app));
    ASSERT_TRUE(QDir().mkpath(folder));
    if (c.linkedTo) {
      ASSERT_EQ(::symlink(c.linkedTo, QFile::encodeName(path).constData()), 0);
    }
    ASSERT_EQ(writeFileAtomically(path, "old"), QString());
    for (const QString &name : QString::fromLatin1(c.userFiles).split(QLatin1Char(' ')))
      create(folder + QLatin1Char('/') + name, userOnly);
    const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);

    const QByteArray bytes(16 * 1024 * 1024, 'x');
    const QStringList present = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    ASSERT_FALSE(killWritesMidway(path, folder, present, bytes).isEmpty()) << "no write was killed midway";

    InstanceLock lock(app + QStringLiteral("/zorvane.lock"), {path});
    ASSERT_TRUE(lock.tryLock());
    QStringList expected = before;
    if (folder == app)
      expected.append(QStringLiteral("zorvane.lock"));
    expected.sort();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    EXPECT_EQ(QFileInfo(path).isSymLink(), c.linkedTo != nullptr);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray kept = file.readAll();
    EXPECT_TRUE(kept == "old" || kept == bytes) << "the file is the old one or a whole new one";
  }
}

namespace {

// tryLock's error for `lockPath` in a child process of `uid` (when this one is root, who may
// write anywhere) or of this one.
QString lockErrorAs(uid_t uid, const QString &lockPath) {
  int pipe[2];
  if (::pipe(pipe) != 0)
    return QStringLiteral("<no pipe>");
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    if (::geteuid() != uid && (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0))
      ::_exit(2);
    InstanceLock lock(lockPath);
    const QByteArray error = lock.tryLock() ? QByteArray("<locked>") : lock.errorText().toUtf8();
    const bool sent = ::write(pipe[1], error.constData(), size_t(error.size())) == error.size();
    ::_exit(sent ? 0 : 3);
  }
  ::close(pipe[1]);
  QByteArray error;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
    error.append(buffer, n);
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return QStringLiteral("<child failed: %1>").arg(status);
  return QString::fromUtf8(error);
}

} // namespace

// A start that cannot make its lock file says why: the folder cannot be made or reached, or
// nothing can be written in it.
TEST(InstanceLock, ALockThatCannotBeMadeSaysWhy) {
  QTemporaryDir dir;
  // Another user's as root, the tests' own otherwise.
  const uid_t user = ::geteuid() == 0 ? 65534 : ::geteuid();
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
  const QString plain = dir.filePath(QStringLiteral("plain"));
  create(plain, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
  const QString readOnly = dir.filePath(QStringLiteral("read-only"));
  ASSERT_TRUE(QDir().mkpath(readOnly));
  ASSERT_EQ(::chown(QFile::encodeName(readOnly).constData(), user, gid_t(-1)), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0555), 0);
  // Like a configuration folder that cannot be entered: the application folder in it exists.
  const QString closed = dir.filePath(QStringLiteral("closed"));
  ASSERT_TRUE(QDir().mkpath(closed + QStringLiteral("/app")));
  ASSERT_EQ(::chown(QFile::encodeName(closed).constData(), user, gid_t(-1)), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(closed).constData(), 0600), 0);

  const struct {
    const char *label;
    QString folder;
    QString reason;
  } cases[] = {
      {"a file in the way", plain + QStringLiteral("/app"),
       QStringLiteral("cannot create folder %1/app: %2").arg(plain, QString::fromLocal8Bit(std::strerror(ENOTDIR)))},
      {"a read-only folder", readOnly,
       QStringLiteral("cannot create files in folder %1: %2")
           .arg(readOnly, QString::fromLocal8Bit(std::strerror(EACCES)))},
      {"a folder on the way that cannot be entered", closed + QStringLiteral("/app"),
       QStringLiteral("cannot reach folder %1/app: cannot enter %1: %2")
           .arg(closed, QString::fromLocal8Bit(std::strerror(EACCES)))},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const QString path = c.folder + QStringLiteral("/zorvane.lock");
    EXPECT_EQ(lockErrorAs(user, path),
              QStringLiteral("Zorvane could not create its lock file %1: %2.").arg(path, c.reason));
  }
  // So that the temporary folder can be removed by a user who is not root.
  ::chmod(QFile::encodeName(closed).constData(), 0700);
}
