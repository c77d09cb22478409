// Whole refreshes through the real GitHub client against a loopback GitHub that answers every
// request after a fixed delay. Reports the wall time of a refresh divided by the latency of its
// critical path (the requests that must wait for one another, with the transport's six connections
// per host counted), and the requests sent against the requests the refresh must send.
// Most of that path is lookups and batches that must run one after another, so the whole ratio
// hardly moves when the searches lose their parallelism; "searchRatio" is the search phase's own:
// from the first search request to the first request that needs all their results (the required
// checks), against the phase's share of the critical path.
// Target: a ratio of at most 1.10 and not one request more.
// After each refresh the same number of requests as its critical path is sent one after another
// (the login lookup): that baseline ratio is what the transport and the machine allow at the time.
// REFRESH_TRACE=1 prints when each request reached the server, to see where a refresh waits.
#include "app/AppState.h"
#include "app/GitHubPullRequestClient.h"
#include "platform/NetworkHttpTransport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>

#include "support/LoopbackGitHub.h"
#include "support/RunTask.h"

using namespace zorvane;
using namespace zorvane::test;
using Seed = LoopbackGitHub::PullRequestSeed;

namespace {

constexpr std::chrono::milliseconds answerDelay{30};
constexpr qint64 perSearch = 150;    // two result pages
constexpr qint64 perRepository = 40; // one page of open pull requests
constexpr qint64 batch = 20;         // pull requests per check-summary and activity request
constexpr qint64 connections = 6;    // the transport's connections per host

qint64 pages(qint64 results) {
  return std::max<qint64>(1, (results + 99) / 100);
}

qint64 batches(qint64 pullRequests) {
  return (pullRequests + batch - 1) / batch;
}

QCoro::Task<QString> token() {
  co_return QStringLiteral("tok");
}

QCoro::Task<void> sequentialLookups(GitHubAPIClient client, qint64 count) {
  for (qint64 i = 0; i < count; ++i)
    co_await client.currentLogin();
}

// Review teams (one discovered, acme/web), a My Team team with two members, the six searched
// sources with two pages each (mentioned is never searched), and the Following section over the
// repositories of one organization plus the reviewed, commented and assigned searches.
struct Scenario {
  LoopbackGitHub::Scenario github;
  Config config;
  qint64 expectedRequests = 0;
  qint64 criticalPath = 0; // in answer delays
  qint64 searchPath = 0;   // the search phase's share of it
  qint64 pullRequests = 0;
};

Scenario makeScenario(bool withFollowing) {
  Scenario s;
  s.github.teams = {QStringLiteral("acme/web")};
  s.github.members[QStringLiteral("acme/core")] = {QStringLiteral("bob"), QStringLiteral("carol")};
  s.config.myTeam.members = {QStringLiteral("acme/core")};

  qint64 next = 1;
  const auto results = [&](const QString &repo, qint64 count) {
    std::vector<Seed> out;
    for (qint64 i = 0; i < count; ++i)
      out.push_back({repo, next++, QStringLiteral("author%1").arg(i % 7)});
    return out;
  };
  const std::vector<QString> inboxSearches = {
      QStringLiteral("is:pr is:open author:@me"),
      QStringLiteral("is:pr is:open review-requested:@me"),
      QStringLiteral("is:pr is:open team-review-requested:acme/web"),
      QStringLiteral("is:pr is:open mentions:@me"),
      QStringLiteral("is:pr is:open author:bob"),
      QStringLiteral("is:pr is:open author:carol"),
  };
  for (const QString &search : inboxSearches)
    s.github.results[search] = results(QStringLiteral("acme/web"), perSearch);
  const qint64 searchRequests = qint64(inboxSearches.size()) * pages(perSearch);
  qint64 inboxPhase = std::max(pages(perSearch), (searchRequests + connections - 1) / connections);
  qint64 followingRequests = 0;
  qint64 followingChain = 0;
  s.pullRequests = qint64(inboxSearches.size()) * perSearch;

  if (withFollowing) {
    Config::Scope followed;
    followed.mode = Config::Scope::Mode::allowlist;
    followed.allowlist = {QStringLiteral("tools")};
    s.config.inboxPresentation.options[QStringLiteral("following")] = Config::InboxSectionOptions{true, followed};
    s.config.following.reviewed = s.config.following.commented = s.config.following.assigned = true;
    const std::vector<QString> repositories = {QStringLiteral("tools/cli"), QStringLiteral("tools/lib"),
                                               QStringLiteral("tools/docs")};
    s.github.organizationRepositories[QStringLiteral("tools")] = repositories;
    for (const QString &repo : repositories)
      s.github.openPullRequests[repo] = results(repo, perRepository);
    for (const char *flag : {"reviewed-by:@me", "commenter:@me", "assignee:@me"})
      s.github.results[QStringLiteral("is:pr is:open %1 user:tools").arg(QLatin1String(flag))] =
          results(QStringLiteral("tools/cli"), perSearch);
    // The organization's listing, then its repositories scanned at once (at most four), then the
    // three searches one after another, each page after the one before.
    const qint64 scans = qint64(repositories.size()) * pages(perRepository);
    const qint64 searches = 3 * pages(perSearch);
    followingRequests = 1 + scans + searches;
    followingChain = 1 + pages(perRepository) + searches;
    inboxPhase =
        std::max({inboxPhase, followingChain, (searchRequests + followingRequests + connections - 1) / connections});
    s.pullRequests += qint64(repositories.size()) * perRepository + 3 * perSearch;
  }

  // The user's teams, then the team's members: one after another. Then the searches (with the
  // following run alongside, which looks up the login before they start); then the required checks;
  // then the login, unless the following run has it already; then the viewer's activity. The checks
  // and the activity go 20 pull requests a request, one request at a time.
  const qint64 lookups = 3;
  s.expectedRequests = lookups + searchRequests + followingRequests + 2 * batches(s.pullRequests);
  s.criticalPath = lookups + inboxPhase + 2 * batches(s.pullRequests);
  s.searchPath = inboxPhase;
  return s;
}

void runRefreshes(benchmark::State &state, bool withFollowing) {
  const Scenario scenario = makeScenario(withFollowing);
  LoopbackGitHub github(scenario.github, answerDelay);
  const auto transport = std::make_shared<NetworkHttpTransport>();
  const auto gate = std::make_shared<RESTRateLimitGate>();
  QTemporaryDir dir;
  std::size_t before = github.server().requestCount();
  double ratioSum = 0;
  double searchRatioSum = 0;
  double baselineSum = 0;
  std::size_t requests = 0;
  bool complete = true;
  for (auto _ : state) {
    // A new state and client each time: a cold refresh, nothing cached.
    AppState app(std::make_shared<GitHubPullRequestClient>(
                     GitHubAPIClient([] { return token(); }, transport, github.apiRoot()), gate),
                 scenario.config, dir.filePath(QStringLiteral("config.json")));
    QElapsedTimer timer;
    timer.start();
    complete = runTask(app.refresh(), std::chrono::minutes(5)) && complete;
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    state.SetIterationTime(seconds);
    ratioSum += seconds / (double(scenario.criticalPath) * double(answerDelay.count()) / 1000.0);
    const auto all = github.server().received();
    const auto arrivalOf = [&](LoopbackGitHub::Kind kind) {
      const auto found = std::find_if(all.begin() + std::ptrdiff_t(before), all.end(),
                                      [kind](const auto &request) { return LoopbackGitHub::kindOf(request) == kind; });
      return found != all.end() ? std::optional(found->arrivedAt) : std::nullopt;
    };
    const auto searchesStarted = arrivalOf(LoopbackGitHub::Kind::search);
    const auto checksAsked = arrivalOf(LoopbackGitHub::Kind::requiredChecks);
    if (searchesStarted && checksAsked)
      searchRatioSum += std::chrono::duration<double>(*checksAsked - *searchesStarted).count() /
                        (double(scenario.searchPath) * double(answerDelay.count()) / 1000.0);
    else
      complete = false;
    if (qEnvironmentVariableIsSet("REFRESH_TRACE")) {
      auto start = all[before].arrivedAt;
      for (std::size_t i = before; i < all.size(); ++i)
        fprintf(stderr, "%7.1f %d %s\n", std::chrono::duration<double, std::milli>(all[i].arrivedAt - start).count(),
                int(LoopbackGitHub::kindOf(all[i])), all[i].path.c_str());
      fprintf(stderr, "total %.1f\n", seconds * 1000);
    }
    const std::size_t after = github.server().requestCount();
    requests = after - before;

    timer.restart();
    runTask(
        sequentialLookups(GitHubAPIClient([] { return token(); }, transport, github.apiRoot()), scenario.criticalPath),
        std::chrono::minutes(5));
    baselineSum +=
        double(timer.nsecsElapsed()) / 1e9 / (double(scenario.criticalPath) * double(answerDelay.count()) / 1000.0);
    before = github.server().requestCount();
  }
  state.counters["ratio"] = ratioSum / double(state.iterations());
  state.counters["searchRatio"] = searchRatioSum / double(state.iterations());
  state.counters["baseline"] = baselineSum / double(state.iterations());
  state.counters["requests"] = double(requests);
  state.counters["expected"] = double(scenario.expectedRequests);
  state.counters["pathDelays"] = double(scenario.criticalPath);
  state.counters["searchDelays"] = double(scenario.searchPath);
  state.counters["pullRequests"] = double(scenario.pullRequests);
  state.counters["maxInFlight"] = double(github.server().maxInFlight());
  if (!complete)
    state.SkipWithError("a refresh reported an error or sent no searches or checks");
}

void BM_Refresh(benchmark::State &state) {
  runRefreshes(state, false);
}

void BM_RefreshWithFollowing(benchmark::State &state) {
  runRefreshes(state, true);
}

} // namespace

BENCHMARK(BM_Refresh)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RefreshWithFollowing)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
