#include "github/following/FollowingAPIError.h"
#include "github/following/GitHubFollowingClient.h"
#include "inbox/PullRequestDeduplicator.h"
#include "platform/Worker.h"

#include <QStringList>

#include <chrono>
#include <map>
#include <memory>

namespace zorvane {

namespace {

using Client = GitHubFollowingClient;

// What one repository scan knows of the CODEOWNERS files of its base commits.
struct OwnershipFiles {
  std::map<QString, std::shared_ptr<const CodeOwners>> byBase;
  std::set<QString> basesWithoutFile;
  std::set<QString> failedBases;
  std::map<QString, std::chrono::nanoseconds> matchingTime; // spent so far, by base
};

// One match on the worker: the answer, none when the budget ran out first, and the time it took.
struct Matched {
  std::optional<bool> owned;
  std::chrono::nanoseconds took{};
};

// Matches on a worker thread, within what is left of the file's budget.
QCoro::Task<bool> matchWithinBudget(Client::CodeOwnersBudget budget, std::shared_ptr<const CodeOwners> file,
                                    std::vector<QString> paths, std::set<QString> owners, QString base,
                                    std::shared_ptr<OwnershipFiles> files) {
  const std::chrono::nanoseconds left = budget.limit - files->matchingTime[base];
  auto match = [file, paths, owners, clock = budget.clock, left] {
    const auto start = clock();
    const std::optional<bool> owned = file->matches(paths, owners, [&] { return clock() - start >= left; });
    return Matched{owned, clock() - start};
  };
  Completion<Matched> matching = onWorker(match);
  const Matched matched = co_await matching;
  files->matchingTime[base] += matched.took;
  if (!matched.owned)
    throw FollowingAPIError::unavailable(QStringLiteral("CODEOWNERS takes too long to match"));
  co_return *matched.owned;
}

// Whether the pull request touches code owned by one of `owners`; throws why
// that cannot be decided. A base whose file failed is not asked again.
QCoro::Task<bool> ownedBy(Client client, PullRequest pullRequest, QString repo, std::set<QString> owners, QString token,
                          std::shared_ptr<OwnershipFiles> files, std::shared_ptr<std::vector<QString>> warnings) {
  if (!pullRequest.baseCommitOID)
    throw FollowingAPIError::unavailable(QStringLiteral("Base commit unavailable"));
  const QString base = *pullRequest.baseCommitOID;
  if (files->failedBases.count(base))
    throw FollowingAPIError::unavailable(QStringLiteral("CODEOWNERS unavailable"));
  if (!files->byBase.count(base) && !files->basesWithoutFile.count(base)) {
    std::optional<CodeOwners> file;
    try {
      file = co_await client.followingCodeOwners(repo, base, token);
    } catch (...) {
      files->failedBases.insert(base);
      throw; // the first pull request on this base reports the real cause
    }
    if (!file)
      files->basesWithoutFile.insert(base);
    if (file) {
      if (file->invalidLines() > 0)
        warnings->push_back(QStringLiteral("Following skipped %1 invalid CODEOWNERS rules in %2.")
                                .arg(QString::number(file->invalidLines()), repo));
      files->byBase.emplace(base, std::make_shared<const CodeOwners>(std::move(*file)));
    }
  }
  if (!files->byBase.count(base))
    co_return false;
  const std::vector<QString> paths = co_await client.followingChangedPaths(pullRequest, token);
  bool owned = false;
  try {
    owned = co_await matchWithinBudget(client.codeOwnersBudget(), files->byBase.at(base), paths, owners, base, files);
  } catch (...) {
    // A file that cannot be matched, or not within its budget, is unusable like one that cannot be read.
    files->byBase.erase(base);
    files->failedBases.insert(base);
    throw;
  }
  co_return owned;
}

QCoro::Task<FollowingResult> runRepository(Client client, QString repo, std::set<QString> reasons, bool checkOwnership,
                                           std::set<QString> owners, QString token) {
  FollowingResult result;
  std::vector<PullRequest> pullRequests;
  bool listed = false;
  try {
    pullRequests = co_await client.followingOpenPullRequests(repo, token);
    listed = true;
  } catch (...) {
  }
  if (!listed) {
    result.warnings.push_back(QStringLiteral("Following couldn't fetch open PRs for ") + repo + QLatin1Char('.'));
    result.failedRepositories.insert(repo.toLower());
    co_return result;
  }

  auto files = std::make_shared<OwnershipFiles>();
  auto warnings = std::make_shared<std::vector<QString>>();
  const QString ownership = title(FollowingSource::codeOwnership);
  for (PullRequest &pr : pullRequests) {
    std::set<QString> prReasons = reasons;
    if (checkOwnership) {
      std::optional<QString> failure;
      bool owned = false;
      try {
        owned = co_await ownedBy(client, pr, repo, owners, token, files, warnings);
      } catch (...) {
        failure = GitHubAPIClient::userFacingMessage(std::current_exception());
      }
      if (owned)
        prReasons.insert(ownership);
      if (failure) {
        warnings->push_back(QStringLiteral("Following couldn't evaluate CODEOWNERS for %1#%2: %3")
                                .arg(repo, QString::number(pr.number), *failure));
        result.failedPullRequests.insert(PullRequestDeduplicator::identity(pr));
      }
    }
    if (prReasons.empty())
      continue;
    pr.followingReasons = QStringList(prReasons.begin(), prReasons.end()); // sorted, as the set keeps them
    result.pullRequests.push_back(std::move(pr));
  }
  result.warnings = std::move(*warnings);
  co_return result;
}

} // namespace

QCoro::Task<FollowingResult> GitHubFollowingClient::followingRepository(QString repo, std::set<QString> reasons,
                                                                        bool checkOwnership, std::set<QString> owners,
                                                                        QString token) const {
  return runRepository(*this, std::move(repo), std::move(reasons), checkOwnership, std::move(owners), std::move(token));
}

} // namespace zorvane
