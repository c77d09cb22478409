// Code ownership of a large repository: a CODEOWNERS file of 2,000 rules, written the
// way monorepos write theirs, decides the changed files of 200 pull requests of 300 files
// each for owners that own none of them, so every path is decided. Target: well under
// 50 ms on one core for the matching. And the largest file a download accepts, all of it
// rules with wildcards: parsed in about a second, not minutes; the largest files of other
// wildcard rules and of ordinary rules, parsed within the scan's budget of 10 s for parsing
// and matching together, with room to spare. Then passes of 3,000 paths, as a scan decides
// the changed files of a pull request, and their cost per path ("s/path"): for a file built
// to stall a backtracking matcher, for the largest files of ordinary, star and question-mark
// rules, and for the files of the tests. Parsing and matching run on a worker thread, so
// these figures are what a refresh waits for, not what the screen does. Each parse also
// reports the longest CPU time it went without asking its stop check ("stretch"), which is
// what quitting waits for: target well under a second for any file, those whose rules could
// never be compiled together or at all included, and files of one long line. For those, the
// wall time from a stop to the parse's return too: target well under half a second.
#include "github/following/CodeOwners.h"
#include "github/following/GitHubFollowingClient.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "CodeOwnersTexts.h"
#include "github/following/StopCheckStretch.h"

using namespace zorvane;
using namespace zorvane::bench;

namespace {

void matchPullRequests(benchmark::State &state) {
  const CodeOwners owners(codeOwnersText());
  if (owners.rules().size() != 2000)
    state.SkipWithError("the file does not hold 2,000 rules");
  const auto pullRequests = changedFiles();
  const std::set<QString> viewer{QStringLiteral("@jane"), QStringLiteral("@acme/nobody")};
  for (auto _ : state) {
    int owned = 0;
    for (const auto &paths : pullRequests)
      owned += owners.matches(paths, viewer) ? 1 : 0;
    benchmark::DoNotOptimize(owned);
  }
  state.counters["paths/s"] =
      benchmark::Counter(double(pullRequests.size() * 300), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(matchPullRequests)->Unit(benchmark::kMillisecond);

// The least any matcher does with these paths, read every character once: for a figure
// that holds when the machine is busy, compare the matching with it in the same run.
void baselineReadEveryPath(benchmark::State &state) {
  const auto pullRequests = changedFiles();
  for (auto _ : state) {
    std::size_t hash = 0;
    for (const auto &paths : pullRequests)
      for (const QString &path : paths)
        hash ^= qHash(path);
    benchmark::DoNotOptimize(hash);
  }
}
BENCHMARK(baselineReadEveryPath)->Unit(benchmark::kMillisecond);

// Parsing happens once per base commit of a repository scan.
void parseEachIteration(benchmark::State &state, const QString &text) {
  std::chrono::nanoseconds longest{};
  for (auto _ : state) {
    test::StopCheckStretch stretch;
    CodeOwners owners(text, {}, stretch.stop());
    longest = std::max(longest, stretch.longest());
    benchmark::DoNotOptimize(owners.rules().size());
  }
  state.counters["stretch"] = std::chrono::duration<double>(longest).count();
}

void parseFile(benchmark::State &state) {
  parseEachIteration(state, codeOwnersText());
}
BENCHMARK(parseFile)->Unit(benchmark::kMillisecond);

void parseLargestFile(benchmark::State &state) {
  QString text;
  for (int rule = 0; text.size() + 64 < GitHubFollowingClient::maximumCodeOwnersBytes; ++rule)
    text += QStringLiteral("/area%1/**/*.proto  @acme/api-review\n").arg(rule);
  parseEachIteration(state, text);
  state.counters["rules"] = double(CodeOwners(text).rules().size());
}
BENCHMARK(parseLargestFile)->Unit(benchmark::kMillisecond)->Iterations(1);

// Seconds per path, the figure to compare across files and engines.
void reportPerPath(benchmark::State &state, std::size_t paths) {
  state.counters["s/path"] =
      benchmark::Counter(double(paths), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One pass over the paths for owners that own none of them, so that every path is decided.
void decideEach(benchmark::State &state, const CodeOwners &owners, const std::vector<QString> &paths) {
  const std::set<QString> nobody{QStringLiteral("@nobody")};
  for (auto _ : state)
    benchmark::DoNotOptimize(owners.matches(paths, nobody));
  reportPerPath(state, paths.size());
}

// A file built to stall a backtracking matcher: 2,000 rules of eleven stars and letters, and
// paths whose directories hold many of the letters and the last one only further down.
QString craftedText() {
  QString text;
  for (int rule = 0; rule < 2000; ++rule)
    text += QStringLiteral("*a*a*a*a*a*a*a*a*a*a*a*z @x%1\n").arg(rule);
  return text;
}

void matchCraftedFile(benchmark::State &state) {
  const CodeOwners owners(craftedText());
  std::vector<QString> paths;
  for (int path = 0; path < state.range(0); ++path)
    paths.push_back(QStringLiteral("src/%1/").arg(path) + QString(30 + path % 20, QLatin1Char('a')) +
                    QStringLiteral("/z.txt"));
  decideEach(state, owners, paths);
}
BENCHMARK(matchCraftedFile)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(1);

void matchLargestOrdinaryFile(benchmark::State &state) {
  const QString text = largestOrdinaryText();
  const CodeOwners owners(text);
  std::mt19937 random(11);
  const int fileAreas = int(owners.rules().size() / (modulesPerArea + 3));
  std::vector<QString> paths;
  for (const auto &pullRequest : changedFiles()) {
    for (QString path : pullRequest) {
      if (paths.size() == 3000)
        break;
      paths.push_back(path.replace(QRegularExpression(QStringLiteral("^area\\d+")),
                                   QStringLiteral("area%1").arg(random() % unsigned(fileAreas))));
    }
  }
  decideEach(state, owners, paths);
  state.counters["rules"] = double(owners.rules().size());
}
BENCHMARK(matchLargestOrdinaryFile)->Unit(benchmark::kMillisecond);

void parseLargestOrdinaryFile(benchmark::State &state) {
  parseEachIteration(state, largestOrdinaryText());
}
BENCHMARK(parseLargestOrdinaryFile)->Unit(benchmark::kMillisecond)->Iterations(3);

// The largest files of wildcards: "wI*wJ*wK*" rules, and "*wN" rules with one to 24 "?".
void parseLargestStarFile(benchmark::State &state) {
  parseEachIteration(state, largestStarFile());
}
BENCHMARK(parseLargestStarFile)->Unit(benchmark::kMillisecond)->Iterations(1);

void parseLargestQuestionMarkFile(benchmark::State &state) {
  parseEachIteration(state, largestQuestionMarkFile());
}
BENCHMARK(parseLargestQuestionMarkFile)->Unit(benchmark::kMillisecond)->Iterations(1);

// Rules that fit a group's memory one by one but not 1,024 together, and one rule that fits no
// program at all.
void parseOutgrowingGroups(benchmark::State &state) {
  QString text;
  for (int rule = 0; rule < 1024; ++rule)
    text += QStringLiteral("*w%1").arg(rule) + QString(650, QLatin1Char('?')) + QStringLiteral(" @x\n");
  parseEachIteration(state, text);
}
BENCHMARK(parseOutgrowingGroups)->Unit(benchmark::kMillisecond)->Iterations(1);

// Files of one line at the 3 MiB limit: rules too large for any program, of "?", of "*/" and of
// letters, and a rule of a million owners.
QString oneLineFile(int shape) {
  const qsizetype size = GitHubFollowingClient::maximumCodeOwnersBytes - 1;
  switch (shape) {
  case 0:
    return QStringLiteral("*w") + QString(size - 5, QLatin1Char('?')) + QStringLiteral(" @x");
  case 1:
    return QStringLiteral("*/").repeated(size / 2 - 2) + QStringLiteral(" @x");
  case 2:
    return QString(size - 3, QLatin1Char('a')) + QStringLiteral(" @x");
  default:
    return QStringLiteral("*") + QStringLiteral(" @x").repeated(size / 3);
  }
}

const char *const oneLineShapes[] = {"one rule of ?", "one rule of */", "one rule of letters", "a million owners"};

void parseOneLine(benchmark::State &state) {
  state.SetLabel(oneLineShapes[state.range(0)]);
  parseEachIteration(state, oneLineFile(int(state.range(0))));
}
BENCHMARK(parseOneLine)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);

// What quitting waits for: the wall time from the stop turning true, 50 ms into the work on the
// line of a one-line file, to the parse's return ("stop to return").
void stopOneLine(benchmark::State &state) {
  const QString text = oneLineFile(int(state.range(0)));
  state.SetLabel(oneLineShapes[state.range(0)]);
  std::chrono::nanoseconds longest{};
  for (auto _ : state) {
    std::atomic<bool> asked{false};
    std::atomic<bool> stopped{false};
    std::atomic<std::int64_t> returned{0};
    std::thread parse([&] {
      try {
        CodeOwners owners(text, {}, [&] {
          asked = true;
          return stopped.load();
        });
      } catch (const CodeOwners::Stopped &) {
      }
      returned = std::chrono::steady_clock::now().time_since_epoch().count();
    });
    // The first check comes as the line begins.
    while (!asked)
      std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto stoppedAt = std::chrono::steady_clock::now();
    stopped = true;
    parse.join();
    longest = std::max(longest, std::chrono::steady_clock::duration(returned.load()) - stoppedAt.time_since_epoch());
  }
  state.counters["stop to return"] = std::chrono::duration<double>(longest).count();
}
BENCHMARK(stopOneLine)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(5);

// A scan's pull request against them: rules that any path may meet, none of them set aside.
void matchLargestStarFile(benchmark::State &state) {
  decideEach(state, CodeOwners(largestStarFile()), scanPaths(0));
}
BENCHMARK(matchLargestStarFile)->Unit(benchmark::kMillisecond)->Iterations(1);

void matchLargestQuestionMarkFile(benchmark::State &state) {
  decideEach(state, CodeOwners(largestQuestionMarkFile()), scanPaths(0));
}
BENCHMARK(matchLargestQuestionMarkFile)->Unit(benchmark::kMillisecond)->Iterations(1);

// The files of the tests, against paths made of the names they use.
void matchTestCorpus(benchmark::State &state) {
  const char *const files[] = {"monorepo.CODEOWNERS", "sections.CODEOWNERS", "windows.CODEOWNERS"};
  const char *const directories[] = {"services", "payments", "search", "apps",   "web",        "mobile",  "docs",
                                     "api",      "v2",       "src",    "server", "client",     ".github", "workflows",
                                     "i18n",     "secrets",  "config", "vendor", "migrations", "ui",      "core"};
  const char *const names[] = {"README.md", "main.go",   "Makefile",   "app.test.ts", "View.swift",
                               "rules.bzl", "notes.txt", "schema.sql", "index.md",    "App.snap"};
  std::mt19937 random(5);
  std::vector<QString> paths;
  for (int path = 0; path < 3000; ++path) {
    QString text;
    for (int depth = int(random() % 5); depth >= 0; --depth)
      text += QLatin1String(directories[random() % std::size(directories)]) + QLatin1Char('/');
    paths.push_back(text + QLatin1String(names[random() % std::size(names)]));
  }
  const auto file = files[state.range(0)];
  QFile in(QStringLiteral(ZORVANE_TEST_DATA_DIR "/codeowners/") + QLatin1String(file));
  if (!in.open(QIODevice::ReadOnly))
    state.SkipWithError("the test corpus is missing");
  const CodeOwners owners(QString::fromUtf8(in.readAll()));
  state.SetLabel(file);
  decideEach(state, owners, paths);
}
BENCHMARK(matchTestCorpus)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
