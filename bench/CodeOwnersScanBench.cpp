// Memory and time of one repository scan of the following client when its pull requests each sit
// on a base commit of their own and every base holds the same CODEOWNERS file at the 3 MiB limit:
// one pull request per base, 3,000 changed paths each, owned by none of the owners asked for, so
// every path is decided. Against the tests' loopback GitHub, with the scan's own time budget.
// Prints the wall time and the process's peak resident memory for 1 and 10 bases, for a file of
// ordinary rules and one of "wI*wJ*wK*" rules, each run in a process of its own, and how far the
// peak lies above the memory at the start of the scan (which holds the server's copies of the file),
// and the longest gap of a 1 ms timer on the main thread, which the scan's work there holds up.
// `bench_codeownersscanbench <bases> ordinary|stars` runs one.
// Targets: the peak does not grow with the number of bases; the compiling, hashing and matching of
// a file leave the main thread.
#include "github/following/GitHubFollowingClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <cstdio>

#include "CodeOwnersTexts.h"
#include "MainThreadGaps.h"
#include "ProcessMemory.h"
#include "github/following/FakeGitHubServer.h"
#include "support/RunTask.h"

using namespace zorvane;
using namespace zorvane::test;

namespace {

QJsonArray changedPaths(int pullRequest) {
  QJsonArray files;
  for (const QString &path : bench::scanPaths(pullRequest))
    files.append(QJsonObject{{"filename", path}});
  return files;
}

int scan(int bases, const QString &kind) {
  const std::string text =
      (kind == QLatin1String("stars") ? bench::largestStarFile() : bench::largestOrdinaryText()).toStdString();
  FakeGitHubServer github;
  QJsonArray nodes;
  for (int base = 0; base < bases; ++base) {
    const QString commit = QStringLiteral("base%1").arg(base);
    nodes.append(openPullRequestNode(base + 1, QStringLiteral("acme/web"), commit, 3000));
    github.bodies["/repos/acme/web/contents/.github/CODEOWNERS@" + commit.toStdString()] = {200, text};
    github.lists["/repos/acme/web/pulls/" + std::to_string(base + 1) + "/files"] = changedPaths(base);
  }
  github.openPullRequests["acme/web"] = nodes;
  github.start();
  const GitHubFollowingClient client = github.client();

  const double before = bench::statusMiB("VmRSS");
  bench::MainThreadGaps gaps;
  QElapsedTimer timer;
  timer.start();
  gaps.start();
  const FollowingResult result =
      runTask(client.followingRepository(QStringLiteral("acme/web"), {QStringLiteral("Following repository")}, true,
                                         {QStringLiteral("@nobody")}, QStringLiteral("tok")),
              std::chrono::hours(1));
  const double seconds = double(timer.elapsed()) / 1000;
  const double peak = bench::statusMiB("VmHWM");
  const long long longestGap = std::chrono::duration_cast<std::chrono::milliseconds>(gaps.longestGap()).count();
  std::printf("%2d bases, %-9s %6.1f s, peak %5.0f MiB, %5.0f MiB above the start, longest main-thread gap %3lld ms; "
              "%zu pull requests, %zu failed",
              bases, qPrintable(kind + QLatin1Char(':')), seconds, peak, peak - before, longestGap,
              result.pullRequests.size(), result.failedPullRequests.size());
  if (!result.warnings.empty())
    std::printf(", first warning: %s", qPrintable(result.warnings.front()));
  std::printf("\n");
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() == 3)
    return scan(arguments[1].toInt(), arguments[2]);
  for (const char *kind : {"ordinary", "stars"}) {
    for (const char *bases : {"1", "10"}) {
      QProcess one;
      one.setProcessChannelMode(QProcess::ForwardedChannels);
      one.start(QCoreApplication::applicationFilePath(), {QLatin1String(bases), QLatin1String(kind)});
      one.waitForFinished(-1);
    }
  }
  return 0;
}
