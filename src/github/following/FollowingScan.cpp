#include "github/following/CodeOwners.h"
#include "github/following/FollowingAPIError.h"
#include "github/following/GitHubFollowingClient.h"
#include "inbox/PullRequestDeduplicator.h"
#include "platform/Worker.h"

#include <QCryptographicHash>
#include <QStringList>

#include <chrono>
#include <map>
#include <memory>

namespace zorvane {

namespace {

using Client = GitHubFollowingClient;
using std::chrono::nanoseconds;

// What work on a worker has cost: the worker thread's CPU time, and the wall
// time from its start to its end there.
struct Cost {
  nanoseconds work{};
  nanoseconds lasted{};

  Cost &operator+=(const Cost &other) {
    work += other.work;
    lasted += other.lasted;
    return *this;
  }
};

// What one repository scan knows of CODEOWNERS contents. A file is compiled
// once for all the bases that hold the same text, and only one compiled file
// is held at a time: the pull requests are taken base by base, so a scan's
// memory does not grow with its bases.
struct CodeOwnersFiles {
  struct Compiled {
    QByteArray digest;
    std::shared_ptr<const CodeOwners> file;
  };
  std::optional<Compiled> current;
  std::map<QByteArray, Cost> spent;                  // of each content's budget
  std::map<QByteArray, std::exception_ptr> unusable; // contents that failed, and why
};

// The ownership of one pull request: whether it is owned, why that could not be
// decided, and the warnings that arose on the way, in their order.
struct Ownership {
  bool owned = false;
  std::optional<QString> failure;
  std::vector<QString> warnings;
};

// Work on a worker thread: its result, none when it stopped first, and what it cost.
template <class T> struct Timed {
  std::optional<T> value;
  Cost took;
};

bool cancelled(const Client::CodeOwnersBudget &budget) {
  return Cancellation::applicationQuitting().isCancelled() ||
         (budget.cancellation && budget.cancellation->isCancelled());
}

// Runs `work(stop)` for the content `digest` on a worker, within what is left
// of that content's budget; it also stops when the scan is cancelled or the
// application quits. A content whose work fails or outruns its budget is
// unusable for the rest of the scan. Throws why the work gave no result.
template <class T, class Work>
QCoro::Task<T> workOn(Client::CodeOwnersBudget budget, std::shared_ptr<CodeOwnersFiles> files, QByteArray digest,
                      Work work) {
  const Cost spent = files->spent[digest];
  const Cost left{budget.limit - spent.work, budget.wallLimit() - spent.lasted};
  auto timed = [budget, left, work] {
    const nanoseconds workStart = budget.threadTime();
    const nanoseconds wallStart = budget.clock->uptime();
    auto since = [&] { return Cost{budget.threadTime() - workStart, budget.clock->uptime() - wallStart}; };
    const CodeOwners::Stop stop = [&] {
      if (cancelled(budget))
        return true;
      const Cost now = since();
      return now.work >= left.work || now.lasted >= left.lasted;
    };
    Timed<T> out;
    try {
      out.value = work(stop);
    } catch (const CodeOwners::Stopped &) {
    }
    out.took = since();
    return out;
  };
  std::exception_ptr failure;
  try {
    Completion<Timed<T>> running = onWorker(timed);
    Timed<T> done = co_await running;
    files->spent[digest] += done.took;
    if (done.value)
      co_return std::move(*done.value);
    if (cancelled(budget))
      throw OperationCancelled();
    throw FollowingAPIError::unavailable(QStringLiteral("CODEOWNERS takes too long to match"));
  } catch (const OperationCancelled &) {
    throw;
  } catch (...) {
    failure = std::current_exception();
  }
  files->unusable.emplace(digest, failure);
  if (files->current && files->current->digest == digest)
    files->current.reset();
  std::rethrow_exception(failure);
}

// The compiled CODEOWNERS file at `base`, none when it has none; throws why it
// cannot be used. Compiled only when the scan does not hold its content already.
QCoro::Task<std::shared_ptr<const CodeOwners>> fileAt(Client client, QString repo, QString base, QString token,
                                                      std::shared_ptr<CodeOwnersFiles> files) {
  const std::optional<QString> text = co_await client.followingCodeOwnersText(repo, base, token);
  if (!text)
    co_return std::shared_ptr<const CodeOwners>();
  // Hashing a text of megabytes takes tens of milliseconds: on the worker, as compiling does.
  auto hash = [text = *text] {
    return QCryptographicHash::hash(QByteArrayView(reinterpret_cast<const char *>(text.utf16()), text.size() * 2),
                                    QCryptographicHash::Sha256);
  };
  Completion<QByteArray> hashing = onWorker(hash);
  const QByteArray digest = co_await hashing;
  if (const auto failed = files->unusable.find(digest); failed != files->unusable.end())
    std::rethrow_exception(failed->second);
  if (!files->current || files->current->digest != digest) {
    files->current.reset(); // released before the next one is compiled
    auto parse = [text = *text](const CodeOwners::Stop &stop) { return CodeOwners(text, {}, stop); };
    CodeOwners parsed = co_await workOn<CodeOwners>(client.codeOwnersBudget(), files, digest, parse);
    files->current = CodeOwnersFiles::Compiled{digest, std::make_shared<const CodeOwners>(std::move(parsed))};
  }
  const std::shared_ptr<const CodeOwners> file = files->current->file;
  co_return file;
}

// Whether the paths hold code owned by one of `owners`, by the scan's current file.
QCoro::Task<bool> ownedBy(Client client, std::vector<QString> paths, std::set<QString> owners,
                          std::shared_ptr<CodeOwnersFiles> files) {
  auto match = [file = files->current->file, paths, owners](const CodeOwners::Stop &stop) {
    const std::optional<bool> owned = file->matches(paths, owners, stop);
    if (!owned)
      throw CodeOwners::Stopped();
    return *owned;
  };
  const bool owned = co_await workOn<bool>(client.codeOwnersBudget(), files, files->current->digest, match);
  co_return owned;
}

// The ownership of the pull requests at one base commit, in their order. A
// base whose file cannot be used fails all of them: the first reports why, the
// later ones that it is unavailable.
QCoro::Task<std::vector<Ownership>> ownershipAtBase(Client client, QString repo, QString base,
                                                    std::vector<PullRequest> pullRequests, std::set<QString> owners,
                                                    QString token, std::shared_ptr<CodeOwnersFiles> files) {
  std::vector<Ownership> out;
  bool downloaded = false;
  std::shared_ptr<const CodeOwners> file; // none when the base has none
  bool failed = false;
  for (const PullRequest &pr : pullRequests) {
    Ownership ownership;
    try {
      if (cancelled(client.codeOwnersBudget()))
        throw OperationCancelled();
      if (failed)
        throw FollowingAPIError::unavailable(QStringLiteral("CODEOWNERS unavailable"));
      if (!downloaded) {
        failed = true; // until the file is known
        file = co_await fileAt(client, repo, base, token, files);
        downloaded = true;
        failed = false;
        if (file && file->invalidLines() > 0)
          ownership.warnings.push_back(QStringLiteral("Following skipped %1 invalid CODEOWNERS rules in %2.")
                                           .arg(QString::number(file->invalidLines()), repo));
      }
      if (file) {
        std::vector<QString> paths = co_await client.followingChangedPaths(pr, token);
        failed = true; // until the file has answered
        const bool owned = co_await ownedBy(client, std::move(paths), owners, files);
        ownership.owned = owned;
        failed = false;
      }
    } catch (...) {
      ownership.failure = GitHubAPIClient::userFacingMessage(std::current_exception());
    }
    out.push_back(std::move(ownership));
  }
  co_return out;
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

  std::vector<Ownership> ownership(pullRequests.size());
  if (checkOwnership) {
    // Base by base, in the order each base first appears.
    std::vector<QString> bases;
    std::map<QString, std::vector<std::size_t>> atBase;
    for (std::size_t i = 0; i < pullRequests.size(); ++i) {
      if (!pullRequests[i].baseCommitOID) {
        ownership[i].failure = QStringLiteral("Base commit unavailable");
        continue;
      }
      std::vector<std::size_t> &members = atBase[*pullRequests[i].baseCommitOID];
      if (members.empty())
        bases.push_back(*pullRequests[i].baseCommitOID);
      members.push_back(i);
    }
    auto files = std::make_shared<CodeOwnersFiles>();
    for (const QString &base : bases) {
      std::vector<PullRequest> members;
      for (const std::size_t i : atBase[base])
        members.push_back(pullRequests[i]);
      std::vector<Ownership> found = co_await ownershipAtBase(client, repo, base, members, owners, token, files);
      for (std::size_t k = 0; k < found.size(); ++k)
        ownership[atBase[base][k]] = std::move(found[k]);
    }
  }

  const QString owned = title(FollowingSource::codeOwnership);
  for (std::size_t i = 0; i < pullRequests.size(); ++i) {
    PullRequest &pr = pullRequests[i];
    std::set<QString> prReasons = reasons;
    for (QString &warning : ownership[i].warnings)
      result.warnings.push_back(std::move(warning));
    if (ownership[i].owned)
      prReasons.insert(owned);
    if (ownership[i].failure) {
      result.warnings.push_back(QStringLiteral("Following couldn't evaluate CODEOWNERS for %1#%2: %3")
                                    .arg(repo, QString::number(pr.number), *ownership[i].failure));
      result.failedPullRequests.insert(PullRequestDeduplicator::identity(pr));
    }
    if (prReasons.empty())
      continue;
    pr.followingReasons = QStringList(prReasons.begin(), prReasons.end()); // sorted, as the set keeps them
    result.pullRequests.push_back(std::move(pr));
  }
  co_return result;
}

} // namespace

QCoro::Task<FollowingResult> GitHubFollowingClient::followingRepository(QString repo, std::set<QString> reasons,
                                                                        bool checkOwnership, std::set<QString> owners,
                                                                        QString token) const {
  return runRepository(*this, std::move(repo), std::move(reasons), checkOwnership, std::move(owners), std::move(token));
}

} // namespace zorvane
