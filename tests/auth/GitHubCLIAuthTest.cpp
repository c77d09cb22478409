/*
 * Runs GitHubCLIAuth against throw-away shell scripts that play the `gh` tool, checking how the
 * tool is found, how its exit and output become a token or an error, and how long a run and its
 * result are kept. FakeGh logs its runs to files in its own temporary folder, so a test can count
 * the processes behind several accessToken() calls; that count is what makes caching and sharing
 * visible. outcome() waits for one call and turns its token or error into text. The scripts are
 * real processes with real deadlines, so the time limits leave room for slow machines.
 */
#include "auth/GitHubCLIAuth.h"
#include "auth/GitHubCLIAuthError.h"
#include "platform/TaskGroup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>

#include <signal.h>

#include <gtest/gtest.h>

#include "support/ProcessState.h"
#include "support/QtPrinters.h"
#include "support/RunTask.h"

using namespace zorvane;
using namespace zorvane::test;
using namespace std::chrono_literals;

namespace {

// A folder holding a fake `gh`: a shell script that notes each run in "runs" and its arguments in
// "arguments", then does what the test asks.
class FakeGh {
public:
  // Permissions are set last, once the script is written and closed: a read-only mode would
  // prevent the writing, and a file still open for writing may be refused execution.
  explicit FakeGh(const QString &body, QFileDevice::Permissions permissions = executable()) {
    m_path = m_folder.filePath(QStringLiteral("gh"));
    QFile script(m_path);
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n");
    // Both notes come before the test's body, so a script that hangs or kills itself is still
    // counted. Runs are appended, one line each, while the arguments are overwritten and show the
    // latest run.
    script.write(
        QStringLiteral("echo run >> '%1'\necho \"$@\" > '%2'\n").arg(file("runs"), file("arguments")).toUtf8());
    script.write(body.toUtf8());
    script.write("\n");
    script.close();
    EXPECT_TRUE(QFile::setPermissions(m_path, permissions));
  }

  // Read permission is needed besides execute, because /bin/sh has to open the script itself.
  static QFileDevice::Permissions executable() {
    return QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
  }

  QString folder() const { return m_folder.path(); }
  QString path() const { return m_path; }
  QString file(const char *name) const { return m_folder.filePath(QString::fromLatin1(name)); }
  // No "runs" file means the script never started, hence 0.
  int runs() const {
    QFile file(this->file("runs"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
  }
  QString arguments() const {
    QFile file(this->file("arguments"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
  }

private:
  QTemporaryDir m_folder;
  QString m_path;
};

// Holds nothing but PATH, so the lookup cannot pick up other settings of the machine running the
// test.
QProcessEnvironment withPath(const QString &path) {
  QProcessEnvironment environment;
  environment.insert(QStringLiteral("PATH"), path);
  return environment;
}

// Takes the object by reference so that a token it keeps carries over to the next call on it.
std::string outcome(GitHubCLIAuth &auth) {
  try {
    return "token:" + runTask(auth.accessToken()).toStdString();
  } catch (const GitHubCLIAuthError &e) {
    switch (e.value()) {
    case GitHubCLIAuthError::notInstalled:
      return "notInstalled";
    case GitHubCLIAuthError::notAuthenticated:
      return "notAuthenticated";
    case GitHubCLIAuthError::commandFailed:
      return "commandFailed";
    }
  }
  return "?";
}

} // namespace

TEST(GitHubCLIAuthLocate, SearchesAbsolutePathEntriesThenTheFixedFolders) {
  FakeGh first(QStringLiteral("exit 0"));
  FakeGh second(QStringLiteral("exit 0"));
  FakeGh notExecutable(QStringLiteral("exit 0"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  QTemporaryDir empty;

  EXPECT_EQ(GitHubCLIAuth::locateExecutable(withPath(first.folder())), first.path());
  // Empty pieces are dropped; a "gh" without execute permission is passed over.
  EXPECT_EQ(GitHubCLIAuth::locateExecutable(
                withPath(QStringLiteral("::%1::%2:").arg(notExecutable.folder(), second.folder()))),
            second.path());
  // A folder without "gh" is passed over; the first match wins.
  EXPECT_EQ(GitHubCLIAuth::locateExecutable(withPath(empty.path() + ':' + first.folder() + ':' + second.folder())),
            first.path());

  // A relative entry would run whatever "gh" the current folder holds.
  const QString previous = QDir::currentPath();
  // With the parent as current folder, the bare name of second's folder leads to a real,
  // executable "gh". If relative entries were accepted, second.path() would be found instead of
  // first.path().
  ASSERT_TRUE(QDir::setCurrent(QFileInfo(second.folder()).absolutePath()));
  const QString relative = QFileInfo(second.folder()).fileName();
  const auto found = GitHubCLIAuth::locateExecutable(withPath(relative + QStringLiteral(":.:") + first.folder()));
  // Restored before the check, since the current folder belongs to the whole process and later
  // tests would inherit it.
  QDir::setCurrent(previous);
  EXPECT_EQ(found, first.path());

  // Without PATH only the fixed folders are tried.
  const auto fixed = GitHubCLIAuth::locateExecutable(QProcessEnvironment());
  // Whether a real "gh" is installed depends on the machine, so finding none is accepted too.
  if (fixed) {
    EXPECT_TRUE(fixed->startsWith("/opt/homebrew/bin/") || fixed->startsWith("/usr/local/bin/") ||
                fixed->startsWith("/usr/bin/"));
  }
}

TEST(GitHubCLIAuth, ReadsTheTokenOnceAndAgainAfterInvalidate) {
  FakeGh gh(QStringLiteral("echo gho_abc123"));
  GitHubCLIAuth auth(GitHubCLIAuth::locateExecutable(withPath(gh.folder())));
  EXPECT_EQ(outcome(auth), "token:gho_abc123");
  EXPECT_EQ(gh.arguments(), "auth token --hostname github.com");
  EXPECT_EQ(outcome(auth), "token:gho_abc123");
  EXPECT_EQ(gh.runs(), 1);
  auth.invalidate();
  EXPECT_EQ(outcome(auth), "token:gho_abc123");
  EXPECT_EQ(gh.runs(), 2);
}

TEST(GitHubCLIAuth, WhatTheToolDoes) {
  struct Case {
    const char *label;
    QString script;
    std::string expected;
  };
  // A non-zero exit or a signal means notAuthenticated; a clean exit with unusable output means
  // commandFailed. One trailing newline is tolerated, a second is not. The octal escapes are for
  // the shell's printf: \377 is a byte that never occurs in UTF-8, and \342\200\213 is the
  // zero-width space U+200B, valid UTF-8 but invisible. `yes` never ends by itself, so that row
  // finishes only if the run is cut off.
  const Case cases[] = {
      {"token without newline", QStringLiteral("printf gho_x"), "token:gho_x"},
      {"not logged in", QStringLiteral("echo 'no oauth token' >&2; exit 1"), "notAuthenticated"},
      {"killed by a signal", QStringLiteral("kill -9 $$"), "notAuthenticated"},
      {"only white space", QStringLiteral("printf '  \\n'"), "commandFailed"},
      {"nothing", QStringLiteral("exit 0"), "commandFailed"},
      {"several lines", QStringLiteral("printf 'gho_a\\ngho_b\\n'"), "commandFailed"},
      {"two newlines", QStringLiteral("printf 'gho_a\\n\\n'"), "commandFailed"},
      {"leading space", QStringLiteral("printf ' gho_a\\n'"), "commandFailed"},
      {"control character", QStringLiteral("printf 'gho_\\033[0ma\\n'"), "commandFailed"},
      {"not UTF-8", QStringLiteral("printf 'gho_\\377\\n'"), "commandFailed"},
      {"format character", QStringLiteral("printf 'gho_\\342\\200\\213a\\n'"), "commandFailed"},
      {"longer than any token", QStringLiteral("head -c 5000 /dev/zero | tr '\\0' a"), "commandFailed"},
      {"endless output", QStringLiteral("exec yes gho_a"), "commandFailed"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    FakeGh gh(c.script);
    GitHubCLIAuth auth(gh.path());
    EXPECT_EQ(outcome(auth), c.expected);
    // Failures cache nothing: the next call runs the tool again.
    if (c.expected.rfind("token:", 0) != 0) {
      (void)outcome(auth);
      EXPECT_EQ(gh.runs(), 2);
    }
  }
}

TEST(GitHubCLIAuth, AToolThatHangsIsStoppedAtTheDeadline) {
  // With exec the sleeping process is the tool itself; in the second script the shell waits for a
  // separate sleep, which inherits its output and could hold it open after the shell is gone.
  for (const QString &script : {QStringLiteral("exec sleep 30"), QStringLiteral("sleep 30; echo gho_late")}) {
    SCOPED_TRACE(script.toStdString());
    FakeGh gh(script);
    GitHubCLIAuth auth(gh.path(), std::make_shared<QProcessRunner>(), 300ms);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(outcome(auth), "commandFailed");
    // Far above the 300 ms deadline to allow for load, yet well below the 30 s the script would
    // take.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  }
}

// What the tool started goes with it: nothing is left behind at each try.
TEST(GitHubCLIAuth, AToolStoppedAtTheDeadlineTakesItsChildrenAlong) {
  // The script stores the process ID of its background sleep in "child" next to itself, then
  // waits, so that tool and child are both alive when the deadline strikes.
  FakeGh forking(QStringLiteral("sleep 30 &\necho $! > \"$(dirname \"$0\")/child\"\nwait"));
  // Long enough for a loaded machine to start the script and its child first.
  GitHubCLIAuth auth(forking.path(), std::make_shared<QProcessRunner>(), 3s);
  EXPECT_EQ(outcome(auth), "commandFailed");
  QFile file(forking.file("child"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const qint64 child = file.readAll().trimmed().toLongLong();
  // Unreadable text converts to 0, and kill() with 0 would signal the test's own process group.
  ASSERT_GT(child, 0);
  // Well before the child's own sleep would end it.
  const bool ended = QTest::qWaitFor([&] { return !isRunning(child); }, 20000);
  if (!ended)
    ::kill(static_cast<pid_t>(child), SIGKILL);
  EXPECT_TRUE(ended);
}

TEST(GitHubCLIAuth, NotInstalled) {
  GitHubCLIAuth none(std::nullopt);
  EXPECT_EQ(outcome(none), "notInstalled");
  GitHubCLIAuth vanished(QStringLiteral("/nonexistent/gh"));
  EXPECT_EQ(outcome(vanished), "notInstalled");
  // The file exists but lacks execute permission, and that counts as not installed, just like a
  // missing path.
  FakeGh notExecutable(QStringLiteral("echo gho_a"), QFileDevice::ReadOwner);
  GitHubCLIAuth cannotStart(notExecutable.path());
  EXPECT_EQ(outcome(cannotStart), "notInstalled");
  EXPECT_EQ(GitHubCLIAuthError(GitHubCLIAuthError::notInstalled).description(),
            "GitHub CLI is not installed. Install it from cli.github.com and run `gh auth login`.");
}

// The tool runs without blocking the event loop, and callers that ask meanwhile share the run.
TEST(GitHubCLIAuth, ConcurrentFirstCallersShareOneRun) {
  // The pause keeps the first run going while the other three callers ask.
  FakeGh gh(QStringLiteral("sleep 0.3; echo gho_shared"));
  GitHubCLIAuth auth(gh.path());
  std::vector<QCoro::Task<QString>> callers;
  for (int i = 0; i < 4; ++i)
    callers.push_back(auth.accessToken());
  EXPECT_EQ(runTask(TaskGroup::awaitAll(std::move(callers))), std::vector<QString>(4, QStringLiteral("gho_shared")));
  EXPECT_EQ(gh.runs(), 1);

  // Forgotten while running: the run's callers get its token, but it is not kept.
  auth.invalidate();
  // The task starts as soon as it is created, so this run is already under way when the next
  // invalidate() comes.
  QCoro::Task<QString> running = auth.accessToken();
  auth.invalidate();
  EXPECT_EQ(runTask(std::move(running)), "gho_shared");
  EXPECT_EQ(outcome(auth), "token:gho_shared");
  // One run served the four callers, the second was forgotten midway, and the third was needed
  // because the second's token was not kept.
  EXPECT_EQ(gh.runs(), 3);
}
