// The work a refresh does after its searches return: 20,000 pull requests over the seven inbox
// sources are de-duplicated, sorted, filtered and classified. Absolute times vary by half from run
// to run on a shared machine, so each run also times a baseline, the least work any pipeline must
// do on the same records, alternating the two, and reports the pipeline as a multiple of it
// ("ratio"). The time column is the pipeline's own. Every run must give the inbox these records
// give, so that a pipeline that drops work cannot look fast.
#include "config/Config.h"
#include "inbox/GitHubInboxClassifier.h"
#include "inbox/PRFilter.h"
#include "inbox/PRSorter.h"
#include "inbox/PullRequestDeduplicator.h"

#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <functional>
#include <random>
#include <string>

using namespace zorvane;

namespace {

const QDateTime now(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);

struct Sources {
  // directReviews, teamReviews, authored, assigned, mentioned, teamAuthored, following
  std::array<std::vector<PullRequest>, 7> lists;
};

// The same pull request whenever `index` is the same.
PullRequest makePullRequest(int index) {
  std::mt19937 random{unsigned(index)};
  static const char *const authors[] = {"alice",           "Bob",      "carol",  "dave",          "erin", "frank",
                                        "dependabot[bot]", "renovate", "ci-bot", "deploy-helper", "me",   "teammate1",
                                        "teammate2"};
  static const char *const decisions[] = {nullptr, "APPROVED", "CHANGES_REQUESTED", "REVIEW_REQUIRED"};
  static const char *const labelNames[] = {"bug", "enhancement", "WIP", "needs review", "documentation", "ui"};
  const auto pick = [&](int n) { return int(random() % unsigned(n)); };

  PullRequest pr;
  const int repository = index % 300;
  pr.number = index / 300 + 1;
  pr.repo = QStringLiteral("Org%1/Repository-%2").arg(repository % 12).arg(repository);
  pr.url = QUrl(QStringLiteral("https://github.com/%1/pull/%2").arg(pr.repo).arg(pr.number));
  pr.title = QStringLiteral("Change number %1 in the widget layer").arg(index);
  pr.isDraft = pick(8) == 0;
  pr.authorLogin = QString::fromLatin1(authors[pick(std::size(authors))]);
  pr.createdAt = now.addSecs(-qint64(pick(90 * 86400)));
  pr.updatedAt = pr.createdAt.addSecs(pick(86400 * 10));
  for (int i = pick(3); i > 0; --i)
    pr.labels.push_back(QString::fromLatin1(labelNames[pick(std::size(labelNames))]));
  pr.repositoryIsArchived = pick(50) == 0;
  if (const char *decision = decisions[pick(std::size(decisions))])
    pr.reviewDecision = QString::fromLatin1(decision);
  pr.reviewRequestUsers = {QStringLiteral("Me"), QStringLiteral("someone")};
  pr.reviewRequestUsers.resize(size_t(pick(3)));
  pr.reviewRequestTeams = {QStringLiteral("org0/core")};
  const auto state = static_cast<PullRequestCheckState>(pick(4));
  const auto scope = static_cast<PullRequestCheckSummary::Scope>(pick(3));
  pr.checks = {state, 5, 3, state == PullRequestCheckState::failing ? 2 : 0, 0, scope, true};
  pr.commentCount = pick(20);
  return pr;
}

// `total` records (20,000 in the target case) drawn from 60% as many pull requests, so many appear
// in more than one source and some twice in one. Each source's records are built on their own, as decoding a search
// answer does, so that duplicates share no strings.
Sources makeSources(size_t total) {
  std::mt19937 random(20240501);
  // Shares of directReviews, teamReviews, authored, assigned, mentioned, teamAuthored, following.
  const size_t shares[7] = {20, 15, 10, 12, 8, 18, 17};
  const unsigned pool = unsigned(total * 6 / 10);
  Sources sources;
  for (size_t list = 0; list < 7; ++list) {
    for (size_t i = 0; i < total * shares[list] / 100; ++i) {
      PullRequest pr = makePullRequest(int(random() % pool));
      if (list == 5)
        pr.authorLogin = QStringLiteral("teammate%1").arg(random() % 2 + 1);
      sources.lists[list].push_back(std::move(pr));
    }
  }
  return sources;
}

std::vector<QString> repositoryPriority() {
  std::vector<QString> priority;
  for (int i = 0; i < 300; i += 7)
    priority.push_back(QStringLiteral(" org%1/repository-%2.git ").arg(i % 12).arg(i));
  return priority;
}

Config::Filters filters() {
  Config::Filters f;
  f.staleDays = 30;
  f.hideLabels = {QStringLiteral("wip")};
  f.extraBotLogins = {QStringLiteral("deploy-helper")};
  return f;
}

// What a refresh does with the lists its searches returned, which it owns and hands on.
[[gnu::noinline]] GitHubInbox runPipeline(Sources sources, const std::vector<QString> &priority,
                                          const Config::Filters &f) {
  // Once de-duplicated, the lists share their records, as the refresh's do.
  std::array<std::vector<SharedPullRequest>, 7> lists;
  for (size_t i = 0; i < lists.size(); ++i) {
    const bool isMyOpen = i == 2;
    lists[i] = PRFilter::apply(PRSorter::sort(PullRequestDeduplicator::sharedByURL(std::move(sources.lists[i])),
                                              Config::Sort::smart, !isMyOpen, now, priority),
                               f, isMyOpen, now);
  }
  return GitHubInboxClassifier::make(std::move(lists[0]), std::move(lists[1]), std::move(lists[2]), std::move(lists[3]),
                                     std::move(lists[4]), std::move(lists[5]), std::move(lists[6]),
                                     QStringLiteral("me"), f.extraBotLogins);
}

// The least any pipeline must do with the records: one pass that reads every field the pipeline
// reads here (the title only matters with title filters) and hashes each identity.
[[gnu::noinline]] size_t runBaseline(const Sources &sources) {
  size_t sum = 0;
  QString identity;
  for (const auto &list : sources.lists) {
    for (const PullRequest &pr : list) {
      identity.resize(0);
      PullRequestDeduplicator::appendIdentity(identity, pr);
      sum = sum * 31 + qHash(identity);
      sum += qHash(pr.authorLogin) + size_t(pr.isDraft) + size_t(pr.repositoryIsArchived);
      sum += size_t(pr.createdAt.toMSecsSinceEpoch() ^ pr.updatedAt.toMSecsSinceEpoch());
      for (const QString &label : pr.labels)
        sum += qHash(label);
      for (const QString &user : pr.reviewRequestUsers)
        sum += qHash(user);
      if (pr.reviewDecision)
        sum += qHash(*pr.reviewDecision);
      sum += size_t(pr.checks.state) << 2 | size_t(pr.checks.scope);
    }
  }
  return sum;
}

double secondsOf(const std::function<void()> &work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The inbox's total for each number of records: the records are the same on every machine, and so
// is what the pipeline makes of them. A change to the pipeline's rules that moves it on purpose
// updates it here.
qsizetype expectedTotal(std::int64_t records) {
  switch (records) {
  case 20000:
    return 2339;
  case 2000:
    return 233;
  case 200:
    return 25;
  }
  return -1;
}

void BM_InboxPipeline(benchmark::State &state) {
  const Sources fetched = makeSources(size_t(state.range(0)));
  const qsizetype expected = expectedTotal(state.range(0));
  bool allComplete = true;
  const std::vector<QString> priority = repositoryPriority();
  const Config::Filters f = filters();
  qsizetype total = 0;
  double pipelineSeconds = 0;
  double baselineSeconds = 0;
  bool baselineFirst = true;
  for (auto _ : state) {
    // The fetched lists are the refresh's own: copying them is not part of the work timed. Each
    // side gets a fresh copy, and they take turns going first, so neither finds the other's data
    // in the cache more often.
    Sources forPipeline = fetched;
    const Sources forBaseline = fetched;
    const auto pipeline = [&] {
      const GitHubInbox inbox = runPipeline(std::move(forPipeline), priority, f);
      total = inbox.totalCount();
      benchmark::DoNotOptimize(total);
    };
    const auto baseline = [&] { benchmark::DoNotOptimize(runBaseline(forBaseline)); };
    double pipelineTime = 0;
    if (baselineFirst) {
      baselineSeconds += secondsOf(baseline);
      pipelineTime = secondsOf(pipeline);
    } else {
      pipelineTime = secondsOf(pipeline);
      baselineSeconds += secondsOf(baseline);
    }
    baselineFirst = !baselineFirst;
    pipelineSeconds += pipelineTime;
    state.SetIterationTime(pipelineTime);
    allComplete = allComplete && total == expected;
  }
  if (!allComplete) {
    const std::string message =
        "the inbox holds " + std::to_string(total) + " pull requests, not " + std::to_string(expected);
    state.SkipWithError(message.c_str());
  }
  state.counters["totalCount"] = double(total);
  state.counters["baselineMs"] = benchmark::Counter(baselineSeconds * 1000, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = pipelineSeconds / baselineSeconds;
}
// 20,000 is the target case; 2,000 shows the cost per pull request when the data stays in cache.
BENCHMARK(BM_InboxPipeline)->Arg(20000)->Arg(2000)->Arg(200)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
