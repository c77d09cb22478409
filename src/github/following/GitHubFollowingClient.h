#pragma once

#include "config/Config.h"
#include "github/GitHubAPIClient.h"
#include "github/GitHubConnection.h"
#include "github/following/CodeOwners.h"
#include "github/following/FollowingResult.h"
#include "github/following/FollowingSource.h"
#include "inbox/PullRequest.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "platform/Json.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace zorvane {

// One repository of a REST repository list.
struct FollowingRepository {
  QString full_name;
  static FollowingRepository decode(const json::Value &value);
};

// One changed file of a pull request; renamed files name their former path too.
struct FollowingFile {
  QString filename;
  std::optional<QString> previous_filename;
  static FollowingFile decode(const json::Value &value);
};

// The following client: the pull requests of the Following section, from
// followed, watched and team repositories, code ownership and the viewer's
// past reviews, comments and assignments. A value over a GitHubAPIClient,
// sharing its transport and token source; every operation works on its own
// copy, so the value may go away while one runs.
class GitHubFollowingClient {
public:
  // Repositories scanned at once.
  static constexpr std::size_t scanBatchSize = 4;
  // Pages any list is read to at most; a list that goes on beyond fails.
  static constexpr int maximumPages = 100;
  // The largest CODEOWNERS file read: 3 MiB less one byte.
  static constexpr qsizetype maximumCodeOwnersBytes = 3 * 1024 * 1024 - 1;
  // The most changed files whose ownership is decided.
  static constexpr int maximumChangedFiles = 3000;

  // How much work one CODEOWNERS file may cost in one repository scan,
  // compiling it and matching the changed paths together: `limit` of the CPU
  // time of the worker thread that does it, as `threadTime` reads it there.
  // Counted as work, not as wall time, it leaves out the time a busy machine
  // keeps the worker waiting for a core. A file that needs more is treated as
  // unusable, so that no file can hold a refresh up. So is one whose work
  // lasts longer than wallLimit() on `clock`, however little of a core the
  // worker got meanwhile: the repository's result waits for it. The work also
  // ends when `cancellation` is raised (the scan's result is no longer wanted)
  // or the application quits.
  struct CodeOwnersBudget {
    std::chrono::nanoseconds limit = std::chrono::seconds(10);
    std::function<std::chrono::nanoseconds()> threadTime = threadCpuTime;
    std::shared_ptr<Cancellation> cancellation;
    const Clock *clock = &Clock::system(); // read from the worker: it must outlive the scan

    // A worker that gets a third of a core still does the whole budget's work
    // in time: a busy core shared with a hog gives it half, a few scans of
    // their own beside that a little less.
    std::chrono::nanoseconds wallLimit() const { return 3 * limit; }
  };

  explicit GitHubFollowingClient(const GitHubAPIClient &client);

  const CodeOwnersBudget &codeOwnersBudget() const { return m_codeOwnersBudget; }
  void setCodeOwnersBudget(CodeOwnersBudget budget) { m_codeOwnersBudget = std::move(budget); }

  const GitHubConnection &connection() const { return m_connection; }

  // One complete run over every enabled source. Never throws: each failure
  // becomes a warning and an entry of the failed sets.
  QCoro::Task<FollowingResult> followingPullRequests(Config config, QString viewer) const;

  // The canonical "owner/name" of a typed or fetched repository name: trimmed,
  // lower-cased, two non-empty pieces of ASCII letters, digits, "-", "_" or ".";
  // none otherwise.
  static std::optional<QString> normalizedFollowingRepository(const QString &repository);

  // Whether a repository lies in the scope that applies to the Following section.
  static bool followingRepositoryAllowed(const QString &repository, const Config::Scope &scope, const QString &viewer);

  // One pull request per identity key, at its first place; a repeated one adds
  // its reasons to the kept one's, which then come sorted and without repeats.
  static std::vector<PullRequest> mergeFollowingPRs(std::vector<PullRequest> pullRequests);

  // The building blocks. The requests throw: HttpTransportError, json::DecodingError,
  // GitHubAuthError::invalidResponse (an answer of the wrong shape, a repeated
  // cursor, a list beyond maximumPages, a name that may not stand in a path),
  // FollowingAPIError or CodeOwners::ExpressionError.

  // Every element of a REST list, all pages ("per_page" 100 after the given items).
  // Instantiated for FollowingRepository and FollowingFile.
  template <class T>
  QCoro::Task<std::vector<T>> followingList(QString path, GitHubConnection::QueryItems query, QString token) const;
  // Normalized "owner/name" of every repository of an organization or user.
  QCoro::Task<std::vector<QString>> followingOwnerRepositories(QString owner, QString viewer, QString token) const;
  // "owner/name" of the repositories the viewer watches, as GitHub spells them.
  QCoro::Task<std::vector<QString>> followingWatchedRepositories(QString token) const;
  // The open pull requests of "owner/name", most recently updated first.
  QCoro::Task<std::vector<PullRequest>> followingOpenPullRequests(QString repo, QString token) const;
  // The text of the repository's CODEOWNERS file at a commit; none when it has none there.
  QCoro::Task<std::optional<QString>> followingCodeOwnersText(QString repo, QString base, QString token) const;
  // The same file parsed.
  QCoro::Task<std::optional<CodeOwners>> followingCodeOwners(QString repo, QString base, QString token) const;
  // Changed paths of a pull request, former paths of renamed files after their new ones.
  QCoro::Task<std::vector<QString>> followingChangedPaths(PullRequest pullRequest, QString token) const;

  // The open pull requests of one repository that carry a reason: the given
  // ones, and code ownership when asked for. Never throws.
  QCoro::Task<FollowingResult> followingRepository(QString repo, std::set<QString> reasons, bool checkOwnership,
                                                   std::set<QString> owners, QString token) const;

private:
  GitHubConnection m_connection;
  CodeOwnersBudget m_codeOwnersBudget;
};

} // namespace zorvane
