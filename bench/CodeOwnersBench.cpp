// Code ownership of a large repository: a CODEOWNERS file of 2,000 rules, written the
// way monorepos write theirs, decides the changed files of 200 pull requests of 300 files
// each for owners that own none of them, so every path is decided. Target: well under
// 50 ms on one core for the matching. And the largest file a download accepts, all of it
// rules with wildcards: parsed in about a second, not minutes.
#include "github/following/CodeOwners.h"
#include "github/following/GitHubFollowingClient.h"

#include <QStringList>

#include <benchmark/benchmark.h>

#include <random>

using namespace zorvane;

namespace {

constexpr int areas = 40;
constexpr int modulesPerArea = 44;
const char *const extensions[] = {"go", "ts", "tsx", "py", "java", "kt", "swift", "rs", "proto", "md", "yaml", "json"};

QString codeOwnersText() {
  QStringList lines{QStringLiteral("# Owners of the monorepo. The last matching pattern wins."),
                    QStringLiteral("*                          @acme/platform-leads"), QString()};
  int rules = 1;
  auto rule = [&](const QString &line) {
    lines.push_back(line);
    ++rules;
  };
  lines.push_back(QStringLiteral("# Languages and tooling"));
  for (const char *extension : extensions)
    rule(QStringLiteral("*.%1  @acme/lang-%1").arg(QLatin1String(extension)));
  rule(QStringLiteral("Makefile                   @acme/build"));
  rule(QStringLiteral("BUILD.bazel                @acme/build"));
  rule(QStringLiteral("**/testdata/               @acme/test-infra"));
  rule(QStringLiteral("docs/                      @acme/docs"));
  for (int area = 0; area < areas; ++area) {
    lines.push_back(QString());
    lines.push_back(QStringLiteral("# Area %1").arg(area));
    rule(QStringLiteral("/area%1/                  @acme/area%1-leads").arg(area));
    for (int module = 0; module < modulesPerArea; ++module)
      rule(QStringLiteral("/area%1/module%2/         @acme/team-%3 @owner%4")
               .arg(area)
               .arg(module)
               .arg((area * modulesPerArea + module) % 97)
               .arg(module));
    rule(QStringLiteral("/area%1/**/*.proto        @acme/api-review").arg(area));
    rule(QStringLiteral("/area%1/*/config/         @acme/sre").arg(area));
    rule(QStringLiteral("/area%1/module?/docs/     @acme/docs @acme/area%1-leads").arg(area));
  }
  lines.push_back(QString());
  lines.push_back(QStringLiteral("# Security, last so it always wins"));
  while (rules < 2000)
    rule(QStringLiteral("/area%1/module%2/secrets/   @acme/security").arg(rules % areas).arg(rules % modulesPerArea));
  return lines.join(QLatin1Char('\n'));
}

std::vector<std::vector<QString>> changedFiles() {
  std::mt19937 random(7);
  auto pick = [&](int n) { return int(random() % unsigned(n)); };
  std::vector<std::vector<QString>> pullRequests(200);
  for (auto &paths : pullRequests) {
    const int area = pick(areas);
    for (int file = 0; file < 300; ++file) {
      const int module = pick(modulesPerArea + 6); // some paths fall outside every module
      QString path = QStringLiteral("area%1/module%2/").arg(pick(8) == 0 ? pick(areas) : area).arg(module);
      for (int depth = pick(4); depth > 0; --depth)
        path += QStringLiteral("pkg%1/").arg(pick(12));
      if (pick(20) == 0)
        path += QStringLiteral("testdata/");
      path += QStringLiteral("file_%1.%2").arg(file).arg(QLatin1String(extensions[pick(std::size(extensions))]));
      paths.push_back(path);
    }
  }
  return pullRequests;
}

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

// Once per base commit of a repository scan.
void parseFile(benchmark::State &state) {
  const QString text = codeOwnersText();
  for (auto _ : state) {
    CodeOwners owners(text);
    benchmark::DoNotOptimize(owners.rules().size());
  }
}
BENCHMARK(parseFile)->Unit(benchmark::kMillisecond);

// Once per base commit too, and the scan runs on the main thread.
void parseLargestFile(benchmark::State &state) {
  QString text;
  for (int rule = 0; text.size() + 64 < GitHubFollowingClient::maximumCodeOwnersBytes; ++rule)
    text += QStringLiteral("/area%1/**/*.proto  @acme/api-review\n").arg(rule);
  for (auto _ : state) {
    CodeOwners owners(text);
    benchmark::DoNotOptimize(owners.rules().size());
  }
  state.counters["rules"] = double(CodeOwners(text).rules().size());
}
BENCHMARK(parseLargestFile)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
