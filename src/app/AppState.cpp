/*
 * Runs one refresh of the inbox as a chain of coroutines, then keeps the result for display and
 * notifications. Lookups, searches and the following run gather their answers in a Refresh object
 * local to the run, and applyResults() moves them into the fields in one step without suspending.
 * Every wait may outlast the state or the credential, so the code tests its weak reference to
 * m_alive before it touches a member again, and isStale() before it keeps what the run collected.
 * The shown inbox is derived on demand from those fields, so a change to them calls
 * invalidateDisplay() before notify().
 */
#include "app/AppState.h"

#include "app/SourceSettings.h"
#include "github/GitHubAPIClient.h"
#include "github/following/FollowingSource.h"
#include "inbox/GitHubInboxClassifier.h"
#include "inbox/KeyTable.h"
#include "inbox/PRFilter.h"
#include "inbox/PRSorter.h"
#include "inbox/PullRequestDeduplicator.h"
#include "inbox/TextCase.h"
#include "platform/Logging.h"
#include "platform/TaskGroup.h"

#include <algorithm>
#include <array>
#include <set>
#include <variant>

ZORVANE_LOGGING_CATEGORY(lcAppState, "app-state")

namespace zorvane {

namespace {

using Source = QueryPlan::Section;

// applyResults() reaches a source's list only through this array; a section missing here would
// never be filled or emptied by a refresh.
constexpr std::array sourceOrder{Source::myOpen,   Source::reviewRequests, Source::teamReviewRequests,
                                 Source::assigned, Source::mentioned,      Source::teamAuthored,
                                 Source::following};

// The outcome of one search of a refresh.
struct FetchResult {
  std::size_t index = 0;
  QueryPlan::Query query;
  // Holds an empty list until the search ends, then either its pull requests or the message of its
  // failure.
  std::variant<std::vector<PullRequest>, PullRequestClientError> result;
};

// Turns any exception into a value, so one failed search cannot discard the answers of the others.
// The parameters are taken by value because the coroutine outlives the call that started it, and
// the shared pointer keeps the client alive until the search ends.
QCoro::Task<FetchResult> runSearch(std::shared_ptr<const PullRequestClient> client, std::size_t index,
                                   QueryPlan::Query query) {
  FetchResult out{index, query, {}};
  try {
    GitHubPullRequestResponse response = co_await client->fetch(query.search);
    out.result = std::move(response.pullRequests);
  } catch (...) {
    out.result = PullRequestClientError{GitHubAPIClient::userFacingMessage(std::current_exception())};
  }
  co_return out;
}

// The following run stands for every following source: without the viewer's login it cannot ask
// GitHub, and an empty answer would drop the pull requests the last refresh found.
FollowingResult followingWithoutLogin() {
  FollowingResult result;
  result.warnings.push_back(QStringLiteral("Following couldn't load your GitHub login."));
  // mergeFollowing() compares these titles with the reasons stored on each earlier record, and a
  // single match is enough to keep it.
  for (FollowingSource source : allCases<FollowingSource>())
    result.failedReasons.insert(title(source));
  return result;
}

QCoro::Task<FollowingResult> fetchFollowing(std::shared_ptr<const PullRequestClient> client, bool needed,
                                            std::optional<QString> login, Config config) {
  if (!needed)
    co_return FollowingResult{};
  if (!login)
    co_return followingWithoutLogin();
  co_return co_await client->followingPullRequests(std::move(config), *login);
}

// Whether a cached activity still describes the pull request as it is now.
bool unchangedSince(const PullRequest &cached, const PullRequest &current) {
  // All four must match: with equal update times, a comment count going from 3 to 4 still makes
  // the cached activity outdated.
  return cached.updatedAt == current.updatedAt && cached.headCommitOID == current.headCommitOID &&
         cached.reviewDecision == current.reviewDecision && cached.commentCount == current.commentCount;
}

// `list` with each record the last refresh had already, unchanged, replaced by that one: the lists
// after a refresh then share every record that did not change with those before it, and what shows
// them can tell an unchanged pull request by its record alone.
void keepUnchangedRecords(std::vector<SharedPullRequest> &list, const std::vector<SharedPullRequest> &previous) {
  if (previous.empty())
    return;
  KeyTable identities(previous.size());
  // A number from the table is used as a position here, so a pointer is added only for a new
  // identity. With A, B, A the vector holds A and B, and both stay in step. The pointers reach
  // into `previous`, which must not change meanwhile.
  std::vector<const SharedPullRequest *> byNumber;
  byNumber.reserve(previous.size());
  for (const SharedPullRequest &record : previous) {
    if (identities.addIdentity(record).added)
      byNumber.push_back(&record);
  }
  QString identity;
  for (SharedPullRequest &record : list) {
    // Empties the text but keeps its buffer for the next round. Without this the identities would
    // run together and nothing after the first would be found.
    identity.resize(0);
    PullRequestDeduplicator::appendIdentity(identity, record);
    const std::optional<int> number = identities.find(identity);
    // Identity alone is not enough: a pull request whose contents differ keeps its new record, so
    // the change is noticed.
    if (number && *byNumber[size_t(*number)] == record)
      record = *byNumber[size_t(*number)];
  }
}

// The owner part of "owner/name", the first non-empty piece.
QString ownerOf(const QString &repo) {
  // "acme/tool" and "/acme/tool" both give "acme"; a text with no piece at all gives an empty
  // owner, which the personal filter leaves alone.
  const QStringList parts = repo.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  return parts.isEmpty() ? QString() : parts.first();
}

} // namespace

// The working values of one refresh.
struct AppState::Refresh {
  // The credential this run started under, which isStale() compares with the current one.
  qint64 generation = 0;
  std::vector<QString> errors;
  // Working copies that later steps fill with checks and viewer activity, until applyResults()
  // moves them out.
  std::map<Source, std::vector<PullRequest>> collected;
  // A source with several queries can be here and in `collected` at once, when only some of them
  // failed.
  std::set<Source> failed;
  // Every source that was asked, failed ones included. One that is absent was not asked at all,
  // and applyResults() empties its list.
  std::set<Source> fetched;
  bool hadSectionOptions = false;

  // Every collected pull request once, sources in their order.
  std::vector<PullRequest> joined() const {
    std::vector<PullRequest> all;
    for (const auto &entry : collected)
      all.insert(all.end(), entry.second.begin(), entry.second.end());
    return PullRequestDeduplicator::byURL(std::move(all));
  }
  // Visits a pull request once for each source that found it, unlike joined(), so answers asked
  // for once reach every copy.
  template <class Fn> void forEachCollected(Fn fn) {
    for (auto &entry : collected) {
      for (PullRequest &pr : entry.second)
        fn(pr);
    }
  }
};

// Fetches nothing yet. The clock is kept by address and has to outlive the state.
AppState::AppState(std::shared_ptr<const PullRequestClient> client, Config config, QString configPath,
                   const Clock &clock)
    : m_config(std::move(config)), m_client(std::move(client)), m_configPath(std::move(configPath)), m_clock(&clock) {}

AppState::~AppState() = default;

QCoro::Task<bool> AppState::refresh() {
  const std::weak_ptr<bool> alive = m_alive;
  // Read before the first wait, so that an error raised under an earlier credential is not shown
  // after a sign-in change.
  const qint64 generation = m_authenticationGeneration;
  std::exception_ptr failure;
  try {
    const bool succeeded = co_await refreshSteps();
    co_return succeeded;
  } catch (...) {
    failure = std::current_exception();
  }
  // The client's lookups answer failures with empty results; one that throws anyway must not leave
  // the state loading for good.
  const QString message = GitHubAPIClient::userFacingMessage(failure);
  qCWarning(lcAppState, "Inbox refresh ended by an error its client threw: %s", qUtf8Printable(message));
  // Up to here only locals were used; the state may have been destroyed during the wait.
  if (alive.expired())
    co_return false;
  if (m_authenticationGeneration == generation)
    m_error = message;
  co_return finish(false);
}

// The order matters: teams and members shape the queries, checks and activity need the collected
// pull requests, and applyResults() needs all of it. An exception leaves without finish(), which
// refresh() then calls.
QCoro::Task<bool> AppState::refreshSteps() {
  const std::weak_ptr<bool> alive = m_alive;
  // A reference of its own keeps the client alive through the waits, even if the state is
  // destroyed.
  const std::shared_ptr<const PullRequestClient> client = m_client;
  Refresh run;
  run.generation = m_authenticationGeneration;
  // Set before the first wait, so the callback already sees the refresh as running.
  m_isLoading = true;
  notify();

  // Team slugs: a lookup that failed part-way keeps the teams known so far, so that a passing
  // failure does not drop the team review-request searches without a word.
  const GitHubReviewTeams teams = co_await client->reviewTeams();
  if (alive.expired())
    co_return false;
  if (teams.isComplete) {
    m_discoveredReviewTeams = teams.teams;
  } else {
    std::vector<QString> known = teams.teams;
    known.insert(known.end(), m_discoveredReviewTeams.begin(), m_discoveredReviewTeams.end());
    m_discoveredReviewTeams = QueryPlan::normalizedTeams(known);
  }

  MemberResolution members = co_await resolveMyTeamMembers();
  if (alive.expired())
    co_return false;
  m_resolvedNotificationMembers = members.members;
  run.errors = std::move(members.errors);

  // The following run goes alongside the searches.
  const bool followingNeeded = SourceSettings::followingNeeded(m_config);
  std::optional<QString> followingLogin;
  if (followingNeeded) {
    followingLogin = co_await resolveLogin();
    if (alive.expired())
      co_return false;
  }
  // A QCoro task starts when it is created, so this one is under way while the searches run and is
  // only awaited after them. It gets its own copy of the configuration, which may be replaced
  // meanwhile.
  QCoro::Task<FollowingResult> followingTask = fetchFollowing(
      client, followingNeeded, followingLogin, followingNeeded ? SourceSettings::followingConfig(m_config) : Config());

  // The members from above, not the field: a sign-in change while the login was looked up has
  // cleared that.
  const std::vector<QueryPlan::Query> queries = QueryPlan::build(m_config, m_discoveredReviewTeams, members.members);
  // Read with the queries, with no wait in between, so both describe the same configuration even
  // if another is set during the searches.
  run.hadSectionOptions = !m_config.inboxPresentation.options.empty();
  std::vector<QCoro::Task<FetchResult>> searches;
  searches.reserve(queries.size());
  for (std::size_t i = 0; i < queries.size(); ++i)
    searches.push_back(runSearch(client, i, queries[i]));
  // Each search started when it was pushed; this only waits for the last of them.
  std::vector<FetchResult> results = co_await TaskGroup::awaitAll(std::move(searches));
  if (alive.expired())
    co_return false;
  // awaitAll answers in query order, whatever order the searches ended in.
  for (FetchResult &result : results) {
    const Source source = result.query.section;
    // Marked before looking at the outcome, so that a failed source is not mistaken for one that
    // was not asked.
    run.fetched.insert(source);
    if (auto *found = std::get_if<std::vector<PullRequest>>(&result.result)) {
      // Several queries can belong to one source, so their answers are appended rather than
      // assigned.
      std::vector<PullRequest> &list = run.collected[source];
      list.insert(list.end(), std::make_move_iterator(found->begin()), std::make_move_iterator(found->end()));
    } else {
      run.errors.push_back(std::get<PullRequestClientError>(result.result).message);
      run.failed.insert(source);
    }
  }

  FollowingResult following = co_await followingTask;
  if (alive.expired())
    co_return false;
  // When following is not needed the source stays out of `fetched`, and applyResults() clears what
  // it showed before.
  if (followingNeeded)
    mergeFollowing(run, std::move(following));

  // Even a dropped run goes through finish(), or the state would stay loading.
  if (isStale(run))
    co_return finish(false);

  // Required checks, asked once for every pull request of the refresh.
  const std::map<QString, PullRequestCheckSummary> summaries = co_await client->checkSummaries(run.joined());
  if (alive.expired())
    co_return false;
  if (!summaries.empty()) {
    run.forEachCollected([&](PullRequest &pr) {
      // A pull request without a summary keeps the checks its search gave it.
      const auto it = summaries.find(PullRequestDeduplicator::identity(pr));
      if (it != summaries.end())
        pr.checks = it->second;
    });
  }

  // One moment for all sources, so that sorting and filtering by age agree between the lists.
  const QDateTime refreshTime = m_clock->now();

  std::optional<QString> login;
  const bool loginNeeded = run.fetched.count(Source::reviewRequests) > 0 ||
                           run.fetched.count(Source::teamReviewRequests) > 0 ||
                           SourceSettings::needsLoginForPersonalRepoFilter(m_config);
  if (loginNeeded) {
    // A failed lookup does not end the refresh: without a login the viewer's activity and the
    // personal repository filter are skipped.
    login = co_await resolveLogin();
    if (alive.expired())
      co_return false;
  }
  if (login) {
    // The viewer's own activity, from the cache where the pull request did not change.
    const std::vector<PullRequest> pullRequests = run.joined();
    // Taken before the request, so the time spent waiting counts towards an entry's age.
    const QDateTime activityTime = m_clock->now();
    std::map<QString, PullRequestViewerActivity> activities;
    std::vector<PullRequest> toFetch;
    for (const PullRequest &pr : pullRequests) {
      const QString id = PullRequestDeduplicator::identity(pr);
      const auto cached = m_viewerActivityCache.find(id);
      // The limit is 900 * 1000 = 900000 ms: an entry 899999 ms old is reused, one of exactly
      // 900000 ms is fetched again.
      if (cached != m_viewerActivityCache.end() &&
          cached->second.fetchedAt.msecsTo(activityTime) < viewerActivityLifetime * 1000 &&
          unchangedSince(cached->second.pullRequest, pr))
        activities.insert_or_assign(id, cached->second.activity);
      else
        toFetch.push_back(pr);
    }
    if (!toFetch.empty()) {
      const std::map<QString, PullRequestViewerActivity> answers = co_await client->viewerActivities(toFetch, *login);
      if (alive.expired())
        co_return false;
      // The sign-in change has emptied the cache; storing these answers would put the previous
      // viewer's activity back into it.
      if (isStale(run))
        co_return finish(false);
      for (const PullRequest &pr : toFetch) {
        const QString id = PullRequestDeduplicator::identity(pr);
        const auto answer = answers.find(id);
        // Nothing is cached for a pull request without an answer, and its activity ends up unset
        // below.
        if (answer == answers.end())
          continue;
        activities.insert_or_assign(id, answer->second);
        m_viewerActivityCache.insert_or_assign(id, CachedViewerActivity{pr, activityTime, answer->second});
      }
    }
    QSet<QString> current;
    for (const PullRequest &pr : pullRequests)
      current.insert(PullRequestDeduplicator::identity(pr));
    // Drops entries for pull requests this refresh did not find, which keeps the cache from
    // growing without end.
    std::erase_if(m_viewerActivityCache, [&](const auto &entry) { return !current.contains(entry.first); });
    run.forEachCollected([&](PullRequest &pr) {
      const auto it = activities.find(PullRequestDeduplicator::identity(pr));
      pr.viewerActivity = it == activities.end() ? std::nullopt : std::optional(it->second);
    });
  }

  // Needed again because the login lookup may have waited, and it answers null after a sign-in
  // change. Nothing suspends between here and the end of applyResults().
  if (isStale(run))
    co_return finish(false);
  applyResults(run, login, refreshTime);
  co_return finish(run.errors.empty());
}

// Partial failures of following are settled here record by record; the source never enters
// `failed`, so applyResults() takes the merged list as a complete one.
void AppState::mergeFollowing(Refresh &run, FollowingResult result) {
  run.fetched.insert(Source::following);
  std::vector<PullRequest> list = std::move(result.pullRequests);
  // What this run could not confirm stays as the last refresh knew it.
  const auto previous = m_inboxSources.find(Source::following);
  if (previous != m_inboxSources.end()) {
    for (const PullRequest &pr : previous->second) {
      // Any one ground suffices. A record with two reasons stays if just one of them failed, since
      // the other cannot prove that it is gone. Repositories are looked up in lower case.
      const bool keep =
          result.failedRepositories.count(TextCase::lower(pr.repo)) > 0 ||
          result.failedPullRequests.count(PullRequestDeduplicator::identity(pr)) > 0 ||
          (pr.followingReasons && std::any_of(pr.followingReasons->begin(), pr.followingReasons->end(),
                                              [&](const QString &r) { return result.failedReasons.count(r) > 0; }));
      if (keep)
        list.push_back(pr);
    }
  }
  run.collected[Source::following] = PullRequestDeduplicator::byURL(std::move(list));
  // Warnings count as errors, so a partly failed following run makes refresh() answer false.
  run.errors.insert(run.errors.end(), result.warnings.begin(), result.warnings.end());
}

// Produces two versions of each source: m_inboxSources gets the sorted list before PRFilter, for
// the classifier and the display, and the source's own field gets the filtered one.
void AppState::applyResults(Refresh &run, const std::optional<QString> &login, const QDateTime &refreshTime) {
  // The configuration as it is now: a save during the refresh already counts.
  const bool sectionOptions = !m_config.inboxPresentation.options.empty();
  // Starts as a copy, so a source skipped below keeps its earlier list while the loop can still
  // read the old ones.
  InboxSources next = m_inboxSources;
  for (const Source source : sourceOrder) {
    if (run.fetched.count(source) == 0) {
      assign(source, {});
      next.insert_or_assign(source, std::vector<SharedPullRequest>{});
      continue;
    }
    // If one of two queries fails and the other finds 12, the 12 are used only when the source has
    // no earlier entry; otherwise the earlier list stays whole.
    const auto collected = run.collected.find(source);
    // A failed source keeps what it showed, unless it had nothing and found something.
    if (run.failed.count(source) > 0 && (collected == run.collected.end() || m_inboxSources.count(source) > 0))
      continue;
    std::vector<PullRequest> fetched =
        collected == run.collected.end() ? std::vector<PullRequest>{} : std::move(collected->second);
    // The refresh is done changing its records: from here on the lists share them.
    std::vector<SharedPullRequest> list = PullRequestDeduplicator::sharedByURL(std::move(fetched));
    if (const auto previous = m_inboxSources.find(source); previous != m_inboxSources.end())
      keepUnchangedRecords(list, previous->second);
    const Config::Section section = SourceSettings::configFor(m_config, source);
    // Filters, scope and sort each fall back to the general setting on their own, so a section may
    // override just one of them.
    const Config::Filters &filters = section.filters ? *section.filters : m_config.filters;
    // With any section options configured, neither this removal nor the personal one below is
    // applied to the stored lists.
    if (!sectionOptions && filters.hideArchivedRepositories)
      std::erase_if(list, [](const SharedPullRequest &pr) { return pr->repositoryIsArchived; });
    if (login && !sectionOptions && source != Source::myOpen &&
        !(section.scope ? section.scope->includePersonal : m_config.scope.includePersonal)) {
      std::erase_if(list, [&](const SharedPullRequest &pr) {
        const QString owner = ownerOf(pr->repo);
        // GitHub logins ignore case: for the login "octo", "Octo/tools" is removed.
        return !owner.isEmpty() && owner.compare(*login, Qt::CaseInsensitive) == 0;
      });
    }
    std::vector<SharedPullRequest> sorted =
        PRSorter::sort(std::move(list), section.sort.value_or(m_config.sort), source != Source::myOpen, refreshTime,
                       m_config.repositoryPriority);
    // Stored as a copy first, because the next line moves the list into the filter.
    next.insert_or_assign(source, sorted);
    assign(source, PRFilter::apply(std::move(sorted), filters, source == Source::myOpen, refreshTime));
  }
  m_inboxSources = std::move(next);
  // After a failure some lists may still come from a customized refresh, so the mark stays until a
  // refresh without failed sources.
  m_hasCustomizedSources = run.hadSectionOptions || (m_hasCustomizedSources && !run.failed.empty());

  std::vector<SharedPullRequest> requests = m_directReviewRequests;
  requests.insert(requests.end(), m_teamReviewRequests.begin(), m_teamReviewRequests.end());
  m_reviewRequests = PullRequestDeduplicator::byURL(std::move(requests));

  // Falls back to the field for a source with no stored entry, such as one that failed on its
  // first refresh.
  const auto classifierInput = [&](Source source, const std::vector<SharedPullRequest> &field) {
    const auto it = m_inboxSources.find(source);
    return it == m_inboxSources.end() ? field : it->second;
  };
  m_inbox = GitHubInboxClassifier::make(
      classifierInput(Source::reviewRequests, m_directReviewRequests),
      classifierInput(Source::teamReviewRequests, m_teamReviewRequests), classifierInput(Source::myOpen, m_myPrs),
      classifierInput(Source::assigned, m_assigned), classifierInput(Source::mentioned, m_mentioned),
      classifierInput(Source::teamAuthored, m_teamAuthored), classifierInput(Source::following, m_following), login,
      SourceSettings::configuredBotLogins(m_config));

  m_error.reset();
  if (!run.errors.empty()) {
    // Only the first message is shown. A blank one shows nothing, yet the refresh still does not
    // count as successful.
    const QString first = run.errors.front().trimmed();
    if (!first.isEmpty())
      m_error = first;
  } else {
    m_lastSuccessfulRefresh = m_clock->now();
  }
  invalidateDisplay();
}

// The flags change before notify(), because the callback reads them. Returning the argument lets
// callers end with it in one statement.
bool AppState::finish(bool result) {
  m_hasLoadedOnce = true;
  m_isLoading = false;
  notify();
  return result;
}

bool AppState::isStale(const Refresh &run) const {
  return m_authenticationGeneration != run.generation;
}

// Leaves m_reviewRequests alone; applyResults() rebuilds that from the direct and team lists once
// all sources are assigned.
void AppState::assign(Source source, std::vector<SharedPullRequest> list) {
  switch (source) {
  case Source::myOpen:
    m_myPrs = std::move(list);
    return;
  case Source::reviewRequests:
    m_directReviewRequests = std::move(list);
    return;
  case Source::teamReviewRequests:
    m_teamReviewRequests = std::move(list);
    return;
  case Source::assigned:
    m_assigned = std::move(list);
    return;
  case Source::mentioned:
    m_mentioned = std::move(list);
    return;
  case Source::teamAuthored:
    m_teamAuthored = std::move(list);
    return;
  case Source::following:
    m_following = std::move(list);
    return;
  }
}

QCoro::Task<std::optional<QString>> AppState::resolveLogin() {
  // Returned as copies: QCoro 0.8 moves from an lvalue given to co_return.
  if (m_loginResolved)
    co_return std::optional<QString>(m_cachedLogin);
  const std::weak_ptr<bool> alive = m_alive;
  const std::shared_ptr<const PullRequestClient> client = m_client;
  const qint64 generation = m_authenticationGeneration;
  std::optional<QString> answer = co_await client->currentLogin();
  // A login fetched for an earlier credential is never kept.
  if (alive.expired() || m_authenticationGeneration != generation)
    co_return std::nullopt;
  // The login is one of the display's inputs, so a different one makes the derived inbox outdated.
  if (m_cachedLogin != answer)
    invalidateDisplay();
  m_cachedLogin = std::move(answer);
  // A null answer is not treated as resolved, so the next call asks again.
  m_loginResolved = m_cachedLogin.has_value();
  co_return std::optional<QString>(m_cachedLogin);
}

// An entry with a slash names a team and is replaced by its members; any other is taken as a
// login. Teams are asked one after another, and a failed one adds an error without stopping the
// rest.
QCoro::Task<AppState::MemberResolution> AppState::resolveMyTeamMembers() {
  MemberResolution out;
  if (!m_config.myTeam.isConfigured())
    co_return out;
  const std::weak_ptr<bool> alive = m_alive;
  const std::shared_ptr<const PullRequestClient> client = m_client;
  // A copy, because setConfig() during a wait would otherwise replace the vector being walked.
  const std::vector<QString> entries = m_config.myTeam.members;
  std::vector<QString> logins;
  for (const QString &entry : entries) {
    const QString trimmed = entry.trimmed();
    if (!trimmed.contains(QLatin1Char('/'))) {
      logins.push_back(trimmed);
      continue;
    }
    const std::vector<QString> slug = QueryPlan::normalizedTeams({trimmed});
    if (slug.empty())
      continue;
    const std::optional<std::vector<QString>> members = co_await client->teamMembers(slug.front());
    if (alive.expired())
      co_return MemberResolution{};
    // An empty list is a valid answer and adds no error; only a missing one counts as a failure.
    if (members)
      logins.insert(logins.end(), members->begin(), members->end());
    else
      out.errors.push_back(QStringLiteral("Couldn't load the members of ") + slug.front() + QLatin1Char('.'));
  }
  out.members = QueryPlan::normalizedLogins(logins);
  co_return out;
}

// ---- presentation ----

InboxDisplay::Inputs AppState::displayInputs() const {
  // Whatever changes one of these values has to call invalidateDisplay(), or displayInbox() goes
  // on returning the old inbox.
  return InboxDisplay::Inputs{m_config, m_inbox, m_inboxSources, m_hasCustomizedSources, m_cachedLogin};
}

const GitHubInbox &AppState::displayInbox() const {
  // Read once, so the inbox and the period it is valid for are worked out from the same moment.
  const QDateTime now = m_clock->now();
  if (!m_display || !m_display->validity.contains(now)) {
    const InboxDisplay::Inputs inputs = displayInputs();
    m_display = DisplayCache{InboxDisplay::derive(inputs, now), InboxDisplay::validity(inputs, now)};
  }
  return m_display->inbox;
}

QSet<QString> AppState::reviewRequestIDs() const {
  return InboxDisplay::reviewRequestIDs(m_inboxSources);
}

void AppState::setConfig(Config config) {
  m_config = std::move(config);
  // Does not notify; an owner that wants the change shown at once calls notifyChange() afterwards.
  invalidateDisplay();
}

void AppState::hidePullRequest(const PullRequest &pullRequest) {
  const QString id = PullRequestDeduplicator::identity(pullRequest);
  const auto &hidden = m_config.hiddenPullRequests;
  // Hiding the same pull request twice neither adds an entry nor writes the file.
  if (std::any_of(hidden.begin(), hidden.end(), [&](const Config::HiddenPullRequest &entry) { return entry.id == id; }))
    return;
  Config::HiddenPullRequest entry;
  entry.id = id;
  entry.title = pullRequest.title;
  entry.repo = pullRequest.repo;
  entry.number = pullRequest.number;
  entry.url = pullRequest.url.toString(QUrl::FullyEncoded);
  entry.authorLogin = pullRequest.authorLogin;
  m_config.hiddenPullRequests.push_back(std::move(entry));
  // A failed write is logged by save(); the pull request stays hidden for this session.
  m_config.save(m_configPath);
  invalidateDisplay();
  notify();
}

void AppState::restoreHiddenPullRequest(const QString &id) {
  const auto removed = std::erase_if(m_config.hiddenPullRequests,
                                     [&](const Config::HiddenPullRequest &entry) { return entry.id == id; });
  // An unknown id changes nothing, so there is no write and no callback.
  if (removed == 0)
    return;
  m_config.save(m_configPath);
  invalidateDisplay();
  notify();
}

void AppState::clearHiddenPullRequests() {
  if (m_config.hiddenPullRequests.empty())
    return;
  m_config.hiddenPullRequests.clear();
  // A failed write is logged by save(); the list stays empty for this session.
  m_config.save(m_configPath);
  invalidateDisplay();
  notify();
}

void AppState::authenticationDidChange() {
  m_lastSuccessfulRefresh.reset();
  // Makes a running refresh stale. m_isLoading is left as it is, because that refresh still ends
  // through finish() and clears it.
  ++m_authenticationGeneration;
  m_cachedLogin.reset();
  m_resolvedNotificationMembers.clear();
  m_loginResolved = false;
  m_myPrs.clear();
  m_reviewRequests.clear();
  m_directReviewRequests.clear();
  m_teamReviewRequests.clear();
  m_assigned.clear();
  m_mentioned.clear();
  m_teamAuthored.clear();
  m_following.clear();
  m_viewerActivityCache.clear();
  m_discoveredReviewTeams.clear();
  m_inboxSources.clear();
  m_hasCustomizedSources = false;
  m_inbox = GitHubInbox::empty();
  m_error.reset();
  m_hasLoadedOnce = false;
  invalidateDisplay();
  notify();
}

AppState::NotificationContext AppState::notificationContext() const {
  std::vector<QString> teams = m_config.teams;
  teams.insert(teams.end(), m_discoveredReviewTeams.begin(), m_discoveredReviewTeams.end());
  const auto following = m_inboxSources.find(Source::following);
  // Full copies rather than shared records, taken from the list before PRFilter.
  std::vector<PullRequest> followed;
  if (following != m_inboxSources.end())
    followed.assign(following->second.begin(), following->second.end());
  return NotificationContext{m_config, m_cachedLogin, QueryPlan::normalizedTeams(teams), m_resolvedNotificationMembers,
                             std::move(followed)};
}

void AppState::invalidateDisplay() {
  // Only drops the cache; the next displayInbox() derives the inbox anew.
  m_display.reset();
}

void AppState::notify() {
  // The callback runs inside this call, so every field it may read has to be up to date
  // beforehand.
  if (m_onChange)
    m_onChange();
}

} // namespace zorvane
