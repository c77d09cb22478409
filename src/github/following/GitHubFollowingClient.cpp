/*
 * Builds the result of one following run. runFollowing takes one access token, gathers
 * repositories from the listed, watched and team sources, and keeps those in scope as candidates.
 * scanInto works through them in batches, and add folds each part into the result; the searches
 * follow under the same token, and a final merge joins repeats. A source that can't be loaded
 * leaves a warning and its title among the failed reasons. CancelledWith must exist before the
 * scans copy the client, because the copies carry its cancellation in their budget.
 */
#include "github/following/GitHubFollowingClient.h"

#include "auth/AuthenticationNotifications.h"
#include "github/GitHubPath.h"
#include "inbox/QueryPlan.h"
#include "platform/TaskGroup.h"

#include <QStringList>

#include <map>

namespace zorvane {

namespace {

using Client = GitHubFollowingClient;

// A plain function with a by-value parameter, so that the coroutine frame owns the token; a
// coroutine lambda would read its capture from the lambda object, which may be gone when the task
// resumes.
QCoro::Task<QString> fixedToken(QString token) {
  co_return token;
}

// The same connection answering the run's one token, so that the searches use it too.
GitHubAPIClient searchClient(const GitHubConnection &connection, const QString &token) {
  GitHubConnection fixed([token] { return fixedToken(token); }, connection.transport(), connection.apiRoot());
  return GitHubAPIClient(fixed.withRequestTimeout(connection.requestTimeout()));
}

// One repository to scan. When `reasons` is empty, `checkOwnership` is true, since a repository
// gets here only through a reason or the ownership set.
struct Candidate {
  QString repo;
  std::set<QString> reasons;
  bool checkOwnership = false;
};

// One scan, its result kept in the order the scans finish.
QCoro::Task<void> scanInto(Client client, Candidate candidate, std::set<QString> owners, QString token,
                           std::shared_ptr<std::vector<FollowingResult>> finished) {
  FollowingResult result =
      co_await client.followingRepository(candidate.repo, candidate.reasons, candidate.checkOwnership, owners, token);
  finished->push_back(std::move(result));
}

// A cancellation of the run's own on `client`'s budget, raised when the sign-in changes or the
// budget's cancellation (if any) is raised, for as long as it lives.
class CancelledWith {
public:
  // `client` must be the run's own copy, as its budget is replaced here for good. The new
  // cancellation stands beside the given one, so a sign-in change stops this run's work without
  // raising the cancellation the caller passed in.
  explicit CancelledWith(Client &client) : m_given(client.codeOwnersBudget().cancellation) {
    auto run = std::make_shared<Cancellation>();
    QObject::connect(&AuthenticationNotifications::shared(), &AuthenticationNotifications::gitHubAuthenticationChanged,
                     &m_watch, [run] { run->cancel(); });
    if (m_given)
      m_observer = m_given->observe([run] { run->cancel(); });
    Client::CodeOwnersBudget budget = client.codeOwnersBudget();
    budget.cancellation = std::move(run);
    client.setCodeOwnersBudget(std::move(budget));
  }
  // Takes the observer back off the given cancellation, which may outlive the run; `m_observer`
  // means something only when `m_given` is set.
  ~CancelledWith() {
    if (m_given)
      m_given->forget(m_observer);
  }
  CancelledWith(const CancelledWith &) = delete;
  CancelledWith &operator=(const CancelledWith &) = delete;

private:
  std::shared_ptr<Cancellation> m_given;
  quint64 m_observer = 0;
  QObject m_watch; // the sign-in connection ends with it
};

void add(FollowingResult &into, FollowingResult part) {
  for (PullRequest &pr : part.pullRequests)
    into.pullRequests.push_back(std::move(pr));
  for (QString &warning : part.warnings)
    into.warnings.push_back(std::move(warning));
  // merge() moves over only the entries that `into` lacks, so a reason that failed in two parts is
  // listed once.
  into.failedRepositories.merge(part.failedRepositories);
  into.failedReasons.merge(part.failedReasons);
  into.failedPullRequests.merge(part.failedPullRequests);
}

QCoro::Task<FollowingResult> runFollowing(Client client, Config config, QString viewer) {
  FollowingResult result;
  const Config::InboxSectionOptions options = config.inboxPresentation.optionsFor(Config::InboxSection::following);
  if (!options.enabled)
    co_return result;

  // The run speaks for whoever is signed in as it starts. When that changes, its result is dropped:
  // the CODEOWNERS work it still has stops.
  CancelledWith cancelled(client);
  const std::optional<QString> accessToken = co_await client.connection().tryAccessToken();
  // Without a token each source counts as failed, not as empty: all seven titles enter the failed
  // reasons.
  if (!accessToken) {
    result.warnings.push_back(QStringLiteral("Following couldn't access your GitHub credentials."));
    for (FollowingSource source : allCases<FollowingSource>())
      result.failedReasons.insert(title(source));
    co_return result;
  }
  const QString token = *accessToken;

  const Config::Scope scope = options.scope.value_or(config.scope);
  const Config::Following &following = config.following;
  std::vector<QString> rawTeams = following.teams;
  // Teams set for Following win outright. Otherwise they come from the `myTeam` members that
  // contain a slash, plus `config.teams`: members "dev1" and "acme/core" with teams {"acme/web"}
  // give "acme/core" and "acme/web".
  if (rawTeams.empty()) {
    for (const QString &member : config.myTeam.members) {
      if (member.contains(QLatin1Char('/')))
        rawTeams.push_back(member);
    }
    rawTeams.insert(rawTeams.end(), config.teams.begin(), config.teams.end());
  }
  const std::vector<QString> teams = QueryPlan::normalizedTeams(rawTeams);

  const QString followed = title(FollowingSource::followedRepository);
  const QString watched = title(FollowingSource::watchedRepository);
  const QString team = title(FollowingSource::teamRepository);
  const QString ownership = title(FollowingSource::codeOwnership);
  std::map<QString, std::set<QString>> reasonMap;
  std::set<QString> ownershipSet;
  // With `codeOwners` on, a repository becomes an ownership candidate even when its own source is
  // off: with `teamRepositories` false, a team's "acme/app" gets no team reason but, if in scope,
  // is still scanned for ownership.
  auto gathered = [&](const QString &repo, const QString &reason, bool wanted) {
    if (wanted)
      reasonMap[repo].insert(reason);
    if (following.codeOwners)
      ownershipSet.insert(repo);
  };

  // Listed repositories and owners.
  if (following.allOpenRepositories || following.codeOwners) {
    std::vector<QString> entries;
    if (scope.mode == Config::Scope::Mode::allowlist)
      entries = scope.allowlist;
    else if (scope.mode == Config::Scope::Mode::orgs)
      entries = scope.orgs;
    for (const QString &entry : entries) {
      std::vector<QString> repositories;
      // An entry is tried as owner/name first. One without a slash that passes as a login is
      // expanded into that owner's repositories; anything else gets a warning but marks no reason
      // as failed.
      if (std::optional<QString> repo = Client::normalizedFollowingRepository(entry)) {
        repositories.push_back(*repo);
      } else if (!entry.contains(QLatin1Char('/')) && !QueryPlan::normalizedLogins({entry}).empty()) {
        bool listedOwner = false;
        // Caught per owner, so that one that can't be listed costs only its own repositories. The
        // flag tells a failure from an empty list.
        try {
          repositories = co_await client.followingOwnerRepositories(entry, viewer, token);
          listedOwner = true;
        } catch (...) {
        }
        if (!listedOwner) {
          result.warnings.push_back(QStringLiteral("Following couldn't list repositories for ") + entry +
                                    QLatin1Char('.'));
          result.failedReasons.insert(followed);
          result.failedReasons.insert(ownership);
          continue;
        }
      } else {
        result.warnings.push_back(QStringLiteral("Following repository must be owner/repository: ") + entry);
        continue;
      }
      for (const QString &repo : repositories)
        gathered(repo, followed, following.allOpenRepositories);
    }
  }

  // Watched repositories.
  if (following.includeWatchedRepositories) {
    std::vector<QString> names;
    bool listedWatched = false;
    try {
      names = co_await client.followingWatchedRepositories(token);
      listedWatched = true;
    } catch (...) {
    }
    if (listedWatched) {
      for (const QString &name : names) {
        if (std::optional<QString> repo = Client::normalizedFollowingRepository(name))
          gathered(*repo, watched, true);
      }
    } else {
      result.warnings.push_back(QStringLiteral("Following couldn't load watched repositories. Check GitHub access."));
      result.failedReasons.insert(watched);
      // Watched repositories are ownership candidates too, so without the list that check is
      // incomplete.
      if (following.codeOwners)
        result.failedReasons.insert(ownership);
    }
  }

  // Team repositories.
  if (following.teamRepositories || following.codeOwners) {
    for (const QString &entry : teams) {
      const QString organization = entry.section(QLatin1Char('/'), 0, 0);
      const QString slug = entry.section(QLatin1Char('/'), 1);
      std::vector<FollowingRepository> records;
      bool listedTeam = false;
      // Team names reach the path only as valid pieces; "." or ".." would name another endpoint.
      if (GitHubPath::isName(organization) && GitHubPath::isName(slug)) {
        try {
          records = co_await client.followingList<FollowingRepository>(
              QStringLiteral("/orgs/") + GitHubPath::segment(organization) + QStringLiteral("/teams/") +
                  GitHubPath::segment(slug) + QStringLiteral("/repos"),
              {}, token);
          listedTeam = true;
        } catch (...) {
        }
      }
      // A refused name and a failed request both end here, and the remaining teams are still read.
      if (!listedTeam) {
        result.warnings.push_back(QStringLiteral("Following couldn't load repositories for ") + entry +
                                  QStringLiteral(". Check team access."));
        if (following.teamRepositories)
          result.failedReasons.insert(team);
        if (following.codeOwners)
          result.failedReasons.insert(ownership);
        continue;
      }
      for (const FollowingRepository &record : records) {
        if (std::optional<QString> repo = Client::normalizedFollowingRepository(record.full_name))
          gathered(*repo, team, following.teamRepositories);
      }
    }
  }

  // Candidates, each once, in plain string order.
  std::set<QString> names;
  // The union of both collections, so a repository known by several routes is scanned once.
  for (const auto &[repo, reasons] : reasonMap)
    names.insert(repo);
  names.insert(ownershipSet.begin(), ownershipSet.end());
  std::vector<Candidate> candidates;
  for (const QString &repo : names) {
    // Watched and team repositories were gathered without regard to the scope, so it is applied
    // here to every source alike.
    if (!Client::followingRepositoryAllowed(repo, scope, viewer))
      continue;
    const auto reasons = reasonMap.find(repo);
    candidates.push_back(
        {repo, reasons == reasonMap.end() ? std::set<QString>() : reasons->second, ownershipSet.count(repo) > 0});
  }
  // Handles in the form CODEOWNERS files use, lower-cased: viewer "Dev1" with team "Acme/Core"
  // gives "@dev1" and "@acme/core".
  std::set<QString> owners{QStringLiteral("@") + viewer.toLower()};
  for (const QString &entry : teams)
    owners.insert(QStringLiteral("@") + entry.toLower());

  // Scans, four at a time; a batch ends completely before the next starts.
  for (std::size_t start = 0; start < candidates.size(); start += Client::scanBatchSize) {
    // Ten candidates run as 0-3, 4-7 and 8-9: the last `end` is min(12, 10) = 10.
    const std::size_t end = std::min(start + Client::scanBatchSize, candidates.size());
    // Shared with the scans and new for each batch; it is read only after awaitAll, when none of
    // them can still append.
    auto finished = std::make_shared<std::vector<FollowingResult>>();
    std::vector<QCoro::Task<void>> scans;
    for (std::size_t i = start; i < end; ++i)
      scans.push_back(scanInto(client, candidates[i], owners, token, finished));
    co_await TaskGroup::awaitAll(std::move(scans));
    for (FollowingResult &part : *finished)
      add(result, std::move(part));
  }

  // Searches, one after another, with the run's token.
  const GitHubAPIClient searches = searchClient(client.connection(), token);
  for (const QueryPlan::Query &query : QueryPlan::followingQueries(config)) {
    // Derived from the search text, with assignment as the fallback: a query with neither
    // qualifier is reported as "Assigned to me". A new kind of query in followingQueries needs its
    // own branch here.
    const FollowingSource source =
        query.search.contains(QLatin1String("reviewed-by:@me")) ? FollowingSource::previouslyReviewed
        : query.search.contains(QLatin1String("commenter:@me")) ? FollowingSource::previouslyCommented
                                                                : FollowingSource::assignedToMe;
    const QString reason = title(source);
    std::vector<PullRequest> found;
    bool searched = false;
    try {
      found = (co_await searches.fetch(query.search)).pullRequests;
      searched = true;
    } catch (...) {
    }
    if (!searched) {
      result.warnings.push_back(QStringLiteral("Following couldn't load ") + reason.toLower() + QLatin1Char('.'));
      result.failedReasons.insert(reason);
      continue;
    }
    for (PullRequest &pr : found) {
      // Search hits never passed through the candidate list, so they need their own scope check.
      if (!Client::followingRepositoryAllowed(pr.repo, scope, viewer))
        continue;
      pr.followingReasons = QStringList{reason};
      result.pullRequests.push_back(std::move(pr));
    }
  }

  // A pull request found by a scan and by two searches is here three times. The scan's entry
  // stands first, so it keeps its place and gains the searches' reasons.
  result.pullRequests = Client::mergeFollowingPRs(std::move(result.pullRequests));
  co_return result;
}

} // namespace

GitHubFollowingClient::GitHubFollowingClient(const GitHubAPIClient &client) : m_connection(client.connection()) {}

// Not a coroutine itself: `*this` is copied during the call, before anything can suspend, so the
// run never refers back to this object.
QCoro::Task<FollowingResult> GitHubFollowingClient::followingPullRequests(Config config, QString viewer) const {
  return runFollowing(*this, std::move(config), std::move(viewer));
}

} // namespace zorvane
