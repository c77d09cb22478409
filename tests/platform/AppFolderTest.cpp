/*
 * Checks where the application's folder lies, how files are replaced atomically and which
 * permissions files and folders end up with. The tests work on real files in temporary folders.
 * The functions that write or create return an empty string on success and the error text
 * otherwise. Some tests change state of the whole process, namely the environment, the umask or
 * the file-size limit, so each has to confine that change to its own run.
 */
#include "platform/AppFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "support/FileSizeLimit.h"
#include "support/QtPrinters.h"

using namespace zorvane;

namespace {

// The permission bits of a file or folder.
mode_t modeOf(const QString &path) {
  struct stat info {};
  // If stat fails, the structure is still zeroed, so the returned mode is 0 and the caller's
  // comparison fails too.
  EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
  // Drops the file type bits: a regular file's 0100600 becomes 0600.
  return info.st_mode & 07777;
}

// Lets the process create files open to everyone, as a careless umask would.
class OpenUmask {
public:
  // umask returns the mask it replaces, which the destructor puts back. A copy would restore it a
  // second time, so copying is ruled out.
  OpenUmask() : m_old(::umask(0)) {}
  ~OpenUmask() { ::umask(m_old); }
  OpenUmask(const OpenUmask &) = delete;
  OpenUmask &operator=(const OpenUmask &) = delete;

private:
  mode_t m_old;
};

} // namespace

TEST(AppFolder, FollowsXdgConfigHome) {
  const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", "/tmp/xdg-here");
  EXPECT_EQ(applicationSupportFolder(), QStringLiteral("/tmp/xdg-here/zorvane-app"));
  // A relative path in the variable is ignored, and the result is the same as when the variable is
  // unset.
  qputenv("XDG_CONFIG_HOME", "relative/ignored");
  EXPECT_EQ(applicationSupportFolder(), QDir::homePath() + QStringLiteral("/.config/zorvane-app"));
  qunsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(applicationSupportFolder(), QDir::homePath() + QStringLiteral("/.config/zorvane-app"));
  // A null value means the variable was unset at the start, and the test has already left it
  // unset.
  if (!saved.isNull())
    qputenv("XDG_CONFIG_HOME", saved);
}

TEST(AppFolder, AtomicWriteCreatesFoldersAndReplaces) {
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/a/b/file.json");
  // Neither "a" nor "b" exists yet, so the first write must create both; the second meets an
  // existing file.
  EXPECT_EQ(writeFileAtomically(path, "one"), QString());
  EXPECT_EQ(writeFileAtomically(path, "two"), QString());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("two"));
}

TEST(AppFolder, FailedWriteKeepsTheOldFile) {
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/file.json");
  ASSERT_EQ(writeFileAtomically(path, "old"), QString());
  // A file-size limit makes the write fail even for root, who ignores permissions.
  {
    test::FileSizeLimit limit(4);
    EXPECT_FALSE(writeFileAtomically(path, QByteArray(4096, 'x')).isEmpty());
  }
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("old"));
  // Hidden files are listed as well, so a temporary file left behind by the failed write would be
  // noticed.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("file.json")});
}

TEST(AppFolder, AFullDiskSaysWhatFailedAndWhy) {
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/file.json");
  QString error;
  {
    test::FileSizeLimit limit(4);
    error = writeFileAtomically(path, QByteArray(4096, 'x'));
  }
  // The message must name the path the caller passed and give the system's reason, here EFBIG
  // because of the limit.
  EXPECT_EQ(error, QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(EFBIG))));
}

TEST(AppFolder, FilesAreTheUsersAloneFromTheirCreationOn) {
  // With the umask cleared, nothing is masked out, so the modes 0600 and 0700 must come from the
  // writing code itself.
  OpenUmask open;
  QTemporaryDir dir;
  const QString folder = dir.path() + QStringLiteral("/a/b");
  const QString path = folder + QStringLiteral("/file.json");
  ASSERT_EQ(writeFileAtomically(path, "one"), QString());
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(modeOf(dir.path() + QStringLiteral("/a")), 0700u) << "missing parents too";

  // A file an older version left open to others is closed by the next write; the folder that
  // was there already is not changed by a write.
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
  ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
  ASSERT_EQ(writeFileAtomically(path, "two"), QString());
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(modeOf(folder), 0755u);
}

TEST(AppFolder, APrivateFolderIsCreatedOrClosedToOthers) {
  OpenUmask open;
  QTemporaryDir dir;
  const QString created = dir.path() + QStringLiteral("/new/app");
  EXPECT_EQ(makePrivateFolder(created), QString());
  EXPECT_EQ(modeOf(created), 0700u);
  // An existing folder loses the others' bits only: what the user may do in it stays as it was.
  const struct {
    // The result is the old mode without the group's and others' bits: 0750 becomes 0700, and 0555
    // becomes 0500 because the user had no write permission to keep.
    mode_t before;
    mode_t after;
  } existing[] = {{0755, 0700}, {0750, 0700}, {0711, 0700}, {0555, 0500}, {0500, 0500}, {0700, 0700}};
  for (const auto &c : existing) {
    // The mode is printed in octal, as in "old-755", which gives each row its own folder.
    const QString folder = dir.path() + QStringLiteral("/old-%1").arg(c.before, 0, 8);
    SCOPED_TRACE(folder.toStdString());
    ASSERT_TRUE(QDir().mkpath(folder));
    // Sets the exact starting mode, whatever mode the folder was created with.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.before), 0);
    EXPECT_EQ(makePrivateFolder(folder), QString());
    EXPECT_EQ(modeOf(folder), c.after);
  }

  const QString file = dir.path() + QStringLiteral("/plain");
  ASSERT_EQ(writeFileAtomically(file, "x"), QString());
  // A plain file stands where a parent folder is needed, which fails with ENOTDIR even for root.
  EXPECT_EQ(makePrivateFolder(file + QStringLiteral("/app")),
            QStringLiteral("cannot create folder %1/app: %2").arg(file, QString::fromLocal8Bit(std::strerror(ENOTDIR))));
}

TEST(AppFolder, ALinkStaysALinkAndItsTargetIsReplaced) {
  QTemporaryDir dir;
  const QString target = dir.path() + QStringLiteral("/dotfiles/config.json");
  const QString link = dir.path() + QStringLiteral("/app/config.json");
  ASSERT_EQ(writeFileAtomically(target, "old"), QString());
  // The link's folder must exist first, since QFile::link doesn't create it.
  ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/app")));
  ASSERT_TRUE(QFile::link(target, link));
  ASSERT_EQ(writeFileAtomically(link, "new"), QString());
  // Renaming a new file over the link itself would turn it into a plain file and leave the target
  // with its old content, so both are checked.
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  QFile file(target);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("new"));
}
