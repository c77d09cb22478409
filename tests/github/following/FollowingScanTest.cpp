/*
 * Runs the scan of one repository against a fake GitHub server and compares the pull requests,
 * reasons, warnings and failure sets it returns. A test first fills the server's open pull
 * requests, file bodies and changed-file lists, then starts it and takes a client from it; the
 * requests received afterwards show what was fetched, and how often. Tests about time replace the
 * clock in the client's CODEOWNERS budget, so that limits are reached by counting or by controlled
 * waiting. The last test watches a separate process quit in the middle of a scan.
 */
#include "github/following/GitHubFollowingClient.h"

#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "FakeGitHubServer.h"
#include "support/QtPrinters.h"
#include "support/QuittingApplication.h"
#include "support/RunTask.h"

using namespace zorvane;
using namespace zorvane::test;

namespace {

const QString token = QStringLiteral("tok");
using titles::followed;
using titles::owned;
using titles::watched;
// The handles are lower-case and keep their @. A CODEOWNERS file may spell an owner otherwise, as
// @Acme/Web-Team does below, and still has to match.
const std::set<QString> me{QStringLiteral("@jane"), QStringLiteral("@acme/web-team")};

// Keeps the order of the result, so comparing the numbers also checks the order in which the scan
// returns pull requests.
std::vector<int> numbersOf(const FollowingResult &result) {
  std::vector<int> numbers;
  for (const PullRequest &pr : result.pullRequests)
    numbers.push_back(pr.number);
  return numbers;
}

std::string filesPath(int number) {
  return "/repos/acme/web/pulls/" + std::to_string(number) + "/files";
}

QJsonArray filesIn(std::initializer_list<const char *> paths) {
  QJsonArray out;
  for (const char *path : paths)
    out.append(QJsonObject{{"filename", path}});
  return out;
}

// rfind with position 0 can match only at the start, so this counts paths that begin with the
// prefix. A directory prefix therefore gathers the requests for every file or commit beneath it.
std::size_t requestsTo(const FakeGitHubServer &github, const std::string &prefix) {
  std::size_t count = 0;
  for (const auto &request : github.received())
    count += request.path.rfind(prefix, 0) == 0 ? 1 : 0;
  return count;
}

// Every reading of the budget's thread time stands for a second of work, however fast the machine.
GitHubFollowingClient::CodeOwnersBudget secondPerReading(std::chrono::seconds limit) {
  // The count sits behind a shared pointer, so copies of the lambda advance the same clock: the
  // first reading gives 1 s, the second 2 s. It is atomic because the clock may be read on a
  // worker thread. With a limit of 10 s, a budget is spent after about ten readings, whatever the
  // work between them costs.
  auto readings = std::make_shared<std::atomic<int>>(0);
  return {limit, [readings] { return std::chrono::nanoseconds(std::chrono::seconds(++*readings)); }};
}

} // namespace

TEST(FollowingScan, ReasonsWithoutOwnership) {
  FakeGitHubServer github;
  github.openPullRequests["acme/web"] = QJsonArray{openPullRequestNode(2), openPullRequestNode(1)};
  github.openPullRequests["acme/empty"] = QJsonArray{};
  github.start();
  const auto client = github.client();

  // The reasons go in as watched, followed and are expected back as followed, watched: their order
  // in the result does not depend on the caller's, while the pull requests stay in the order read.
  const FollowingResult both = runTask(client.followingRepository("acme/web", {watched, followed}, false, me, token));
  EXPECT_EQ(numbersOf(both), (std::vector<int>{2, 1})) << "in the order read";
  EXPECT_EQ(both.pullRequests[0].followingReasons, (QStringList{followed, watched}));
  EXPECT_TRUE(both.warnings.empty());

  // Without a reason and without an ownership check nothing can justify listing a pull request, so
  // the result is wholly empty although two are open.
  EXPECT_EQ(runTask(client.followingRepository("acme/web", {}, false, me, token)), FollowingResult{});
  EXPECT_EQ(runTask(client.followingRepository("acme/empty", {followed}, true, me, token)), FollowingResult{});
}

TEST(FollowingScan, OpenPullRequestsThatCannotBeReadFailTheRepository) {
  FakeGitHubServer github;
  github.start();
  // The server knows no such repository. The warning repeats the spelling that was passed in,
  // while the failure set holds the lower-case key, acme/missing.
  const FollowingResult result =
      runTask(github.client().followingRepository("Acme/Missing", {followed}, true, me, token));
  EXPECT_EQ(result.warnings, std::vector<QString>{"Following couldn't fetch open PRs for Acme/Missing."});
  EXPECT_EQ(result.failedRepositories, std::set<QString>{"acme/missing"});
  EXPECT_TRUE(result.pullRequests.empty());
  EXPECT_TRUE(result.failedPullRequests.empty());
  EXPECT_TRUE(result.failedReasons.empty());
}

TEST(FollowingScan, OwnershipDecidedOncePerBaseCommit) {
  FakeGitHubServer github;
  // The arguments of a node are its number, repository, base commit and count of changed files.
  // Three pull requests share b1 so that reuse of its CODEOWNERS file can be counted; b2 has no
  // such file.
  github.openPullRequests["acme/web"] =
      QJsonArray{openPullRequestNode(1, "acme/web", "b1"), openPullRequestNode(2, "acme/web", "b1"),
                 openPullRequestNode(3, "acme/web", "b1"), openPullRequestNode(4, "acme/web", "b2", 2)};
  // Two unsupported lines; the web team owns src/ and Jane the documentation.
  github.bodies["/repos/acme/web/contents/.github/CODEOWNERS@b1"] = {
      200, "*   @acme/platform\n/src/   @Acme/Web-Team\n!generated/ @x\nsrc/[ab].c @y\n/docs/ @jane\n"};
  // The last matching rule decides. README.md meets only the * rule and belongs to @acme/platform,
  // so 1 is not owned. src/main.c also meets /src/, which gives 2 to the web team, and
  // docs/guide.md meets /docs/, which gives 3 to Jane.
  github.lists[filesPath(1)] = filesIn({"README.md"});
  github.lists[filesPath(2)] = filesIn({"src/main.c"});
  github.lists[filesPath(3)] = filesIn({"docs/guide.md"});
  // This list could be served, yet it must not be asked for: without a CODEOWNERS file at b2, the
  // changed files of 4 decide nothing. The request count below shows it.
  github.lists[filesPath(4)] = filesIn({"src/a.c", "src/b.c"});
  github.start();

  const FollowingResult onlyOwned = runTask(github.client().followingRepository("acme/web", {}, true, me, token));
  EXPECT_EQ(numbersOf(onlyOwned), (std::vector<int>{2, 3})) << "no CODEOWNERS at b2: not owned, no failure";
  for (const PullRequest &pr : onlyOwned.pullRequests)
    EXPECT_EQ(pr.followingReasons, QStringList{owned});
  EXPECT_EQ(onlyOwned.warnings, std::vector<QString>{"Following skipped 2 invalid CODEOWNERS rules in acme/web."});
  EXPECT_TRUE(onlyOwned.failedPullRequests.empty());
  EXPECT_EQ(requestsTo(github, "/repos/acme/web/contents/"), 1u + 3u) << "one download for b1, three tries for b2";
  EXPECT_EQ(requestsTo(github, "/repos/acme/web/pulls/"), 3u) << "files listed only where a file decides";

  // Once another reason applies, ownership no longer filters: 1 and 4 are listed for that reason
  // alone, and 2 and 3 get the ownership reason in addition.
  const FollowingResult withReason =
      runTask(github.client().followingRepository("acme/web", {followed}, true, me, token));
  EXPECT_EQ(numbersOf(withReason), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(withReason.pullRequests[1].followingReasons, (QStringList{followed, owned}));
  EXPECT_EQ(withReason.pullRequests[0].followingReasons, QStringList{followed});
}

TEST(FollowingScan, OwnershipFailuresKeepThePullRequests) {
  FakeGitHubServer github;
  // Its count of 3001 is one above the largest accepted, 3,000. The repository is spelled
  // Acme/Web, but the warning and the failure key below must still say acme/web#5.
  QJsonObject fromUpperCase = openPullRequestNode(5, "Acme/Web", "b9", 3001);
  github.openPullRequests["acme/web"] = QJsonArray{
      openPullRequestNode(1, "acme/web", "denied"), openPullRequestNode(2, "acme/web", "denied"),
      openPullRequestNode(3, "acme/web", QJsonValue::Null), openPullRequestNode(4, "acme/web", "b9", 2), fromUpperCase};
  // Pull requests 1 and 2 share this refused base. The first reports the refusal itself, the
  // second only that the file is unavailable, because the failure is remembered for the base.
  github.bodies["/repos/acme/web/contents/.github/CODEOWNERS@denied"] = {403, ""};
  github.bodies["/repos/acme/web/contents/.github/CODEOWNERS@b9"] = {200, "* @jane\n"};
  github.lists[filesPath(4)] = filesIn({"src/a.c"}); // one of two: the list is incomplete
  github.start();

  const FollowingResult result = runTask(github.client().followingRepository("acme/web", {followed}, true, me, token));
  // A failed ownership check costs only the ownership reason. The five stay listed as followed,
  // and failedPullRequests tells the caller that their reasons may be incomplete.
  EXPECT_EQ(numbersOf(result), (std::vector<int>{1, 2, 3, 4, 5}));
  for (const PullRequest &pr : result.pullRequests)
    EXPECT_EQ(pr.followingReasons, QStringList{followed});
  EXPECT_EQ(result.warnings,
            (std::vector<QString>{
                "Following couldn't evaluate CODEOWNERS for acme/web#1: Repository contents access denied",
                "Following couldn't evaluate CODEOWNERS for acme/web#2: CODEOWNERS unavailable",
                "Following couldn't evaluate CODEOWNERS for acme/web#3: Base commit unavailable",
                "Following couldn't evaluate CODEOWNERS for acme/web#4: Changed file list is incomplete",
                "Following couldn't evaluate CODEOWNERS for acme/web#5: More than 3,000 changed files",
            }));
  EXPECT_EQ(result.failedPullRequests,
            (std::set<QString>{"acme/web#1", "acme/web#2", "acme/web#3", "acme/web#4", "acme/web#5"}));
  EXPECT_TRUE(result.failedRepositories.empty());
  EXPECT_EQ(requestsTo(github, "/repos/acme/web/contents/"), 2u) << "a refused base is not asked again";
}

// A rule too large for the engine is skipped as an unsupported line is; the rest of the file decides.
TEST(FollowingScan, ARuleTooLargeForTheEngineCostsOnlyThatRule) {
  FakeGitHubServer github;
  github.openPullRequests["acme/web"] = QJsonArray{openPullRequestNode(1)};
  const std::string huge(600000, 'a');
  // Filed under base1, the base commit a node gets when none is given. The second rule must still
  // be compiled and matched, since it is what makes the pull request Jane's.
  github.bodies["/repos/acme/web/contents/.github/CODEOWNERS@base1"] = {200, huge + " @jane\n/src/ @jane\n"};
  github.lists[filesPath(1)] = filesIn({"src/main.c"});
  github.start();

  const FollowingResult result = runTask(github.client().followingRepository("acme/web", {}, true, me, token));
  EXPECT_EQ(result.warnings, std::vector<QString>{"Following skipped 1 invalid CODEOWNERS rules in acme/web."});
  EXPECT_EQ(numbersOf(result), std::vector<int>{1});
  EXPECT_TRUE(result.failedPullRequests.empty());
}

TEST(FollowingScan, AFileThatOutrunsItsBudgetIsUnusableForItsBase) {
  FakeGitHubServer github;
  github.openPullRequests["acme/web"] =
      QJsonArray{openPullRequestNode(1, "acme/web", "crafted", 40), openPullRequestNode(2, "acme/web", "crafted"),
                 openPullRequestNode(3, "acme/web", "plain")};
  // Built to make a backtracking engine take seconds for every path.
  std::string crafted;
  // Each rule gets its own owner, so no two lines of the file are alike.
  for (int rule = 0; rule < 2000; ++rule)
    crafted += "*a*a*a*a*a*a*a*a*a*a*a*z @x" + std::to_string(rule) + "\n";
  github.bodies["/repos/acme/web/contents/.github/CODEOWNERS@crafted"] = {200, crafted};
  github.bodies["/repos/acme/web/contents/.github/CODEOWNERS@plain"] = {200, "/src/ @jane\n"};
  QJsonArray changed;
  for (int file = 0; file < 40; ++file)
    changed.append(QJsonObject{{"filename", QStringLiteral("src/%1/%2/z.txt").arg(file).arg(QString(40, 'a'))}});
  github.lists[filesPath(1)] = changed;
  github.lists[filesPath(2)] = filesIn({"README.md"});
  github.lists[filesPath(3)] = filesIn({"src/main.c"});
  github.start();
  GitHubFollowingClient client = github.client();
  // The counted clock makes the outcome independent of how fast the engine is. The 40 files of
  // pull request 1 use up the ten seconds; 2 changes a single file but shares the base, so it
  // finds the file already given up. 3 has another base with another text and starts afresh.
  client.setCodeOwnersBudget(secondPerReading(std::chrono::seconds(10)));

  const FollowingResult result = runTask(client.followingRepository("acme/web", {followed}, true, me, token));
  EXPECT_EQ(numbersOf(result), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(result.pullRequests[0].followingReasons, QStringList{followed});
  EXPECT_EQ(result.pullRequests[2].followingReasons, (QStringList{followed, owned})) << "another file, its own budget";
  EXPECT_EQ(result.warnings,
            (std::vector<QString>{
                "Following couldn't evaluate CODEOWNERS for acme/web#1: CODEOWNERS takes too long to match",
                "Following couldn't evaluate CODEOWNERS for acme/web#2: CODEOWNERS unavailable",
            }));
  EXPECT_EQ(result.failedPullRequests, (std::set<QString>{"acme/web#1", "acme/web#2"}));
  EXPECT_EQ(requestsTo(github, filesPath(2)), 0u) << "an unusable file is not matched again";
}

TEST(FollowingScan, CompilingCountsAgainstTheFilesBudget) {
  FakeGitHubServer github;
  github.openPullRequests["acme/web"] =
      QJsonArray{openPullRequestNode(1, "acme/web", "long"), openPullRequestNode(2, "acme/web", "long")};
  // Thousands of lines to read: compiling asks the clock as it goes.
  std::string comments;
  for (int line = 0; line < 5000; ++line)
    comments += "# owners\n";
  github.bodies["/repos/acme/web/contents/.github/CODEOWNERS@long"] = {200, comments + "* @jane\n"};
  github.lists[filesPath(1)] = filesIn({"README.md"});
  github.lists[filesPath(2)] = filesIn({"README.md"});
  github.start();
  GitHubFollowingClient client = github.client();
  // Three seconds are gone after about three readings, well before 5,000 lines are read. The
  // budget thus ends during compiling, and the pull requests' file lists are never requested.
  client.setCodeOwnersBudget(secondPerReading(std::chrono::seconds(3)));

  const FollowingResult result = runTask(client.followingRepository("acme/web", {followed}, true, me, token));
  EXPECT_EQ(result.warnings,
            (std::vector<QString>{
                "Following couldn't evaluate CODEOWNERS for acme/web#1: CODEOWNERS takes too long to match",
                "Following couldn't evaluate CODEOWNERS for acme/web#2: CODEOWNERS unavailable",
            }));
  EXPECT_EQ(requestsTo(github, "/repos/acme/web/pulls/"), 0u) << "no file to match against";
}

// The budget counts the work, not the time the worker waits for a core on a busy machine: a worker
// kept waiting at every reading of its thread time, longer than the budget in all, keeps the file.
// A worker starved of the core for good gives up once its wall time reaches a few budgets.
TEST(FollowingScan, AWorkerKeptWaitingKeepsItsBudgetWithinTheWallBound) {
  const auto wait = std::chrono::milliseconds(25);
  // In the first case 1,500 ms of waiting is 60 waits of 25 ms: longer than the 1 s budget on the
  // wall clock, but hardly any CPU time. In the second the hour of waiting cannot run out during
  // the test, so only the bound on wall time can end the work.
  const struct {
    const char *worker;
    std::chrono::milliseconds limit;
    std::chrono::milliseconds waitsInAll;
    bool kept;
  } cases[] = {
      {"kept waiting for longer than its budget", std::chrono::seconds(1), std::chrono::milliseconds(1500), true},
      {"starved", std::chrono::milliseconds(100), std::chrono::hours(1), false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.worker);
    FakeGitHubServer github;
    github.openPullRequests["acme/web"] = QJsonArray{openPullRequestNode(1, "acme/web", "b1", 200)};
    github.bodies["/repos/acme/web/contents/.github/CODEOWNERS@b1"] = {200, "* @acme/platform\n/src/ @jane\n"};
    QJsonArray paths;
    // The 199 paths under lib/ belong to @acme/platform, and only the last path is Jane's. The
    // pull request is therefore owned only if the worker gets through the whole list despite the
    // waiting.
    for (int path = 0; path < 199; ++path)
      paths.append(QJsonObject{{"filename", QStringLiteral("lib/%1.c").arg(path)}});
    paths.append(QJsonObject{{"filename", "src/main.c"}});
    github.lists[filesPath(1)] = paths;
    github.start();
    GitHubFollowingClient client = github.client();
    GitHubFollowingClient::CodeOwnersBudget budget;
    budget.limit = c.limit;
    auto waited = std::make_shared<std::atomic<int>>(0);
    // The capture copies the default clock before the assignment replaces it, so the new clock
    // calls the old one and not itself. It sleeps only off the main thread, so the test's own
    // event loop is not held up. The shared counter lets the test work out the time slept: 60
    // waits make 1,500 ms.
    budget.threadTime = [threadTime = budget.threadTime, wait, waited, waitsInAll = c.waitsInAll] {
      if (QThread::currentThread() != QCoreApplication::instance()->thread() && waited->load() * wait < waitsInAll) {
        std::this_thread::sleep_for(wait);
        ++*waited;
      }
      return threadTime();
    };
    client.setCodeOwnersBudget(budget);

    const FollowingResult result = runTask(client.followingRepository("acme/web", {}, true, me, token));
    if (c.kept) {
      // Checks the setup as well as the result: had the worker slept for less than its budget,
      // keeping the file would prove nothing.
      EXPECT_GT(waited->load() * wait, budget.limit) << "the worker waited longer than the budget";
      EXPECT_EQ(numbersOf(result), std::vector<int>{1});
      EXPECT_EQ(result.warnings, std::vector<QString>{});
    } else {
      // Each path alone would keep it waiting 25 ms: 5 s in all.
      EXPECT_LT(waited->load() * wait, 2 * budget.wallLimit()) << "the worker gave up in time";
      EXPECT_EQ(result.warnings, std::vector<QString>{"Following couldn't evaluate CODEOWNERS for acme/web#1: "
                                                      "CODEOWNERS takes too long to match"});
    }
  }
}

// The same text at several bases is one file: compiled once, with one budget.
TEST(FollowingScan, OneTextAtManyBasesIsOneFile) {
  FakeGitHubServer github;
  // The order matters: 1 must come first to spend the budget of the text it shares with 2 and 4.
  // Its 40 paths lie outside /src/, so no early match cuts the work short.
  github.openPullRequests["acme/web"] =
      QJsonArray{openPullRequestNode(1, "acme/web", "b1", 40), openPullRequestNode(2, "acme/web", "b2"),
                 openPullRequestNode(3, "acme/web", "b3"), openPullRequestNode(4, "acme/web", "b1")};
  const std::string file = "/src/ @jane\n";
  github.bodies["/repos/acme/web/contents/.github/CODEOWNERS@b1"] = {200, file};
  github.bodies["/repos/acme/web/contents/.github/CODEOWNERS@b2"] = {200, file};
  github.bodies["/repos/acme/web/contents/.github/CODEOWNERS@b3"] = {200, file + "/docs/ @jane\n"};
  QJsonArray many;
  for (int path = 0; path < 40; ++path)
    many.append(QJsonObject{{"filename", QStringLiteral("lib/%1.c").arg(path)}});
  github.lists[filesPath(1)] = many;
  // Each of these would be owned if it were matched, so a missing ownership reason on 2 or 4 can
  // only come from the spent budget.
  for (int number : {2, 3, 4})
    github.lists[filesPath(number)] = filesIn({"src/main.c"});
  github.start();
  GitHubFollowingClient client = github.client();
  client.setCodeOwnersBudget(secondPerReading(std::chrono::seconds(10)));

  // The two wordings show two memories. 2 has a new base whose text turns out to be the spent one,
  // so it repeats the cause; 4 comes back to b1, already marked as failed, and hears only that the
  // file is unavailable.
  const FollowingResult result = runTask(client.followingRepository("acme/web", {followed}, true, me, token));
  EXPECT_EQ(result.warnings,
            (std::vector<QString>{
                "Following couldn't evaluate CODEOWNERS for acme/web#1: CODEOWNERS takes too long to match",
                "Following couldn't evaluate CODEOWNERS for acme/web#2: CODEOWNERS takes too long to match",
                "Following couldn't evaluate CODEOWNERS for acme/web#4: CODEOWNERS unavailable",
            }))
      << "b2's file is b1's, whose budget is spent";
  EXPECT_EQ(result.pullRequests[2].followingReasons, (QStringList{followed, owned})) << "another text, its own budget";
  // A text can be recognised as known only once it has been downloaded, so sharing saves the
  // compiling and matching but not the request.
  EXPECT_EQ(requestsTo(github, "/repos/acme/web/contents/"), 3u) << "each base's file is read";
  EXPECT_EQ(requestsTo(github, filesPath(2)), 0u);
}

// The scan's result is no longer wanted: what its CODEOWNERS work has left is dropped.
TEST(FollowingScan, ACancelledScanStopsItsCodeOwnersWork) {
  FakeGitHubServer github;
  github.openPullRequests["acme/web"] =
      QJsonArray{openPullRequestNode(1, "acme/web", "b1"), openPullRequestNode(2, "acme/web", "b2")};
  github.bodies["/repos/acme/web/contents/.github/CODEOWNERS@b1"] = {200, "* @jane\n"};
  // The extra comment line makes this a different text from b1's, so the second pull request
  // cannot simply share the outcome of the first file.
  github.bodies["/repos/acme/web/contents/.github/CODEOWNERS@b2"] = {200, "* @jane\n# b2\n"};
  github.lists[filesPath(1)] = filesIn({"README.md"});
  github.lists[filesPath(2)] = filesIn({"README.md"});
  github.start();
  GitHubFollowingClient client = github.client();
  // Cancelled once the work has begun on the worker.
  auto cancellation = std::make_shared<Cancellation>();
  // The limit of an hour keeps time from being the cause. The budget carries the same cancellation
  // that its clock triggers, which is how the running work learns of it.
  client.setCodeOwnersBudget(
      {std::chrono::hours(1), clockActingOnceAtWork([cancellation] { cancellation->cancel(); }), cancellation});

  const FollowingResult result = runTask(client.followingRepository("acme/web", {followed}, true, me, token));
  EXPECT_EQ(result.warnings, (std::vector<QString>{
                                 "Following couldn't evaluate CODEOWNERS for acme/web#1: The operation was cancelled.",
                                 "Following couldn't evaluate CODEOWNERS for acme/web#2: The operation was cancelled.",
                             }));
  // The single request is for b1. The cancellation arrives while that file is being worked on, so
  // b2 is never downloaded, yet 2 still gets a warning of its own.
  EXPECT_EQ(requestsTo(github, "/repos/acme/web/contents/"), 1u) << "nothing more is asked";
  EXPECT_EQ(requestsTo(github, "/repos/acme/web/pulls/"), 0u);
}

TEST(FollowingScan, MatchingLeavesTheMainLoopTurning) {
  FakeGitHubServer github;
  github.openPullRequests["acme/web"] = QJsonArray{openPullRequestNode(1, "acme/web", "b1", 3)};
  github.bodies["/repos/acme/web/contents/.github/CODEOWNERS@b1"] = {200, "* @acme/platform\n/src/ @jane\n"};
  github.lists[filesPath(1)] = filesIn({"README.md", "docs/a.md", "src/main.c"});
  github.start();
  GitHubFollowingClient client = github.client();
  // The budget's thread time is read where the matching runs. There it waits
  // for the main loop to turn; on the main thread it could only wait in vain.
  auto turned = std::make_shared<QSemaphore>();
  // Both counters are shared and atomic because the clock below may run on a worker, while the
  // test reads them on the main thread at the end.
  auto onMainThread = std::make_shared<std::atomic<int>>(0);
  auto waitedInVain = std::make_shared<std::atomic<int>>(0);
  client.setCodeOwnersBudget({std::chrono::hours(1), [=] {
                                if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
                                  ++*onMainThread;
                                } else {
                                  // Ticks saved up earlier are thrown away first; otherwise an old
                                  // one would satisfy the wait even if the main loop were blocked
                                  // now. The worker then waits up to 60 s for a new tick, which
                                  // can come only from the timer on the main loop.
                                  turned->tryAcquire(turned->available()); // only turns from now on count
                                  if (!turned->tryAcquire(1, 60000))
                                    ++*waitedInVain;
                                }
                                return threadCpuTime();
                              }});
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [turned] { turned->release(); });
  tick.start(1);

  // One reading alone may wait a full minute when the loop is blocked, so the task is given five
  // minutes and the counters can report the failure.
  const FollowingResult result =
      runTask(client.followingRepository("acme/web", {}, true, me, token), std::chrono::minutes(5));
  EXPECT_EQ(numbersOf(result), std::vector<int>{1});
  EXPECT_EQ(*onMainThread, 0);
  EXPECT_EQ(*waitedInVain, 0);
}

// The application quits while a scan compiles or matches a CODEOWNERS file on a worker. The process
// waits for its workers before it ends, so that work stops when the application quits.
TEST(FollowingScan, QuittingEndsTheCodeOwnersWorkAtOnce) {
  std::string wildcards;
  // Stopping 64 bytes early keeps the last line within the size limit: a line takes 2 bytes for
  // *w, at most 10 digits, up to 24 question marks and 4 bytes for the owner and line end, 40 in
  // all.
  for (int rule = 0; wildcards.size() < std::size_t(GitHubFollowingClient::maximumCodeOwnersBytes) - 64; ++rule)
    wildcards += "*w" + std::to_string(rule) + std::string(1 + rule % 24, '?') + " @x\n";
  // Rules that fit a group's memory one by one, but not 1,024 together.
  std::string outgrowing;
  // Each rule holds 650 question marks, so 1,024 of them come to 665,600 wildcards in one file.
  for (int rule = 0; rule < 1024; ++rule)
    outgrowing += "*w" + std::to_string(rule) + std::string(650, '?') + " @x\n";
  // One line at the size limit: a rule of "?" that no program could hold.
  const std::string oneLine = std::string(GitHubFollowingClient::maximumCodeOwnersBytes - 4, '?') + " @x";
  // Letters in many orders, and paths of them: the engine meets new states all along the paths.
  std::mt19937 random(3);
  auto letter = [&] { return char('a' + random() % 8); };
  std::string stars;
  // A rule is eight pairs of a star and a letter from a to h, then a last star and the owner: 21
  // bytes, or 84,000 for the 4,000 rules.
  for (int rule = 0; rule < 4000; ++rule) {
    for (int star = 0; star < 8; ++star)
      stars += std::string("*") + letter();
    stars += "* @x\n";
  }
  QJsonArray longPaths;
  for (int path = 0; path < 99; ++path) {
    std::string name;
    for (int i = 0; i < 4000; ++i)
      name += letter();
    longPaths.append(QJsonObject{{"filename", QString::fromStdString(name + "/x")}});
  }
  const struct {
    const char *work;
    const char *quitAfter;
    int msLater;
    std::string file;
    QJsonArray paths;
  } cases[] = {
      {"compiling", "CODEOWNERS", 0, wildcards, filesIn({"README.md"})},
      {"compiling for a second", "CODEOWNERS", 1000, wildcards, filesIn({"README.md"})},
      // Past reading the lines, within what was one compile of them all.
      {"compiling rules that outgrow a group", "CODEOWNERS", 4000, outgrowing, filesIn({"README.md"})},
      {"reading one long line", "CODEOWNERS", 1000, oneLine, filesIn({"README.md"})},
      {"matching", "/files", 0, stars, longPaths},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.work);
    FakeGitHubServer github;
    // The count of changed files is taken from the list itself. Were they to differ, the scan
    // would report an incomplete list and the matching case would never reach its matching.
    github.openPullRequests["acme/web"] = QJsonArray{openPullRequestNode(1, "acme/web", "b1", c.paths.size())};
    github.bodies["/repos/acme/web/contents/.github/CODEOWNERS@b1"] = {200, c.file};
    github.lists[filesPath(1)] = c.paths;
    github.start();

    // The scan runs in a process of its own, because quitting is what is measured and this process
    // must go on to the next case. The other process reaches the fake server by its URL.
    const AfterQuitting after =
        runUntilItQuits(QStringLiteral(ZORVANE_QUIT_DURING_SCAN),
                        {github.server.url().toString(), c.quitAfter, QString::number(c.msLater)});
    // Without an end time there is nothing to compare, and the value must not be read further
    // down.
    if (!after.msToEnd)
      continue;
    // In CPU time, which a loaded machine leaves as it is: a worker that goes on takes seconds of it.
    const QByteArray cpu = "cpu after quitting: ";
    // ASSERT leaves the test here, since the number is cut out by the length of this prefix: from
    // "cpu after quitting: 37" the rest is 37.
    ASSERT_TRUE(after.output.startsWith(cpu)) << after.output.toStdString();
    const int cpuMs = after.output.mid(cpu.size()).trimmed().toInt();
    EXPECT_LT(cpuMs, 1000) << "the process used " << cpuMs << " ms of CPU time after quitting";
    // Generous for a loaded machine, which also keeps the process waiting for a core.
    EXPECT_LT(*after.msToEnd, 10000) << "the process ended " << *after.msToEnd << " ms after quitting";
  }
}
