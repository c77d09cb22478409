#include "notifications/ActivityNotificationCoordinator.h"

#include "github/GitHubAPIClient.h"
#include "github/following/GitHubFollowingClient.h"
#include "inbox/PullRequestDeduplicator.h"
#include "inbox/QueryPlan.h"
#include "inbox/TextCase.h"
#include "notifications/GitHubActivitySource.h"
#include "platform/AppFolder.h"
#include "platform/Cancellation.h"
#include "platform/Completion.h"
#include "platform/Logging.h"
#include "platform/TaskGroup.h"
#include "platform/Worker.h"

#include <QFile>

#include <algorithm>
#include <charconv>
#include <deque>

ZORVANE_LOGGING_CATEGORY(lcActivityNotifications, "activity-notifications")

namespace zorvane {

using Event = Config::NotificationEvent;
using Coordinator = ActivityNotificationCoordinator;

struct ActivityNotificationCoordinator::State {
  std::map<QString, QString> followingSelections;
  qint64 settingsRevision = 0;
  std::map<QString, History> histories;
  Deliver deliver;
  const Clock *clock = nullptr;
  // A processing run compares while this is set; the runs that came later wait here for their turn.
  bool comparing = false;
  std::deque<Completion<>> waitingToCompare;
  // Declared after the histories, which it reads until it is gone.
  std::unique_ptr<HistoryWriter> writer;

  QDateTime now() const { return clock->now(); }

  History *history(const QString &viewer) {
    const auto it = histories.find(TextCase::lower(viewer));
    return it == histories.end() ? nullptr : &it->second;
  }
  const History *history(const QString &viewer) const { return const_cast<State *>(this)->history(viewer); }

  // The viewer's last following selection; empty when none is known yet.
  QString followingSelection(const QString &viewerKey) const {
    const auto it = followingSelections.find(viewerKey);
    return it == followingSelections.end() ? QString() : it->second;
  }

  void persist() {
    if (writer)
      writer->requestWrite();
  }
};

namespace {

constexpr qint64 msecs(qint64 seconds) {
  return seconds * 1000;
}

// Loading at start-up. Only a missing file starts silently; one that cannot be read or decoded is
// kept aside first, so that the next write does not destroy what it holds.
std::map<QString, History> loadHistories(const QString &path) {
  QFile file(path);
  if (!file.exists())
    return {};
  QString problem;
  QByteArray bytes;
  if (!file.open(QIODevice::ReadOnly)) {
    problem = file.errorString();
  } else {
    bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
      problem = file.errorString();
    file.close();
  }
  if (problem.isEmpty()) {
    try {
      return History::decodeFile(bytes);
    } catch (const std::exception &error) {
      problem = QString::fromUtf8(error.what());
    }
  }
  const QString outcome = keepInvalidFile(path);
  qCWarning(lcActivityNotifications).noquote()
      << QStringLiteral("%1 cannot be loaded (%2); %3; starting with an empty notification history")
             .arg(path, problem, outcome);
  return {};
}

// The scan time as seconds since 1970 in the shortest text that reads back as the same double,
// always with a fraction ("1714564800.0").
QString scanStamp(const QDateTime &scannedAt) {
  const double seconds = double(scannedAt.toMSecsSinceEpoch()) / 1000.0;
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
  QString text = QString::fromLatin1(buffer, result.ptr - buffer);
  if (!text.contains(QLatin1Char('.')))
    text += QStringLiteral(".0");
  return text;
}

QSet<QString> lowerCased(const std::vector<QString> &values) {
  QSet<QString> set;
  set.reserve(qsizetype(values.size()));
  for (const QString &value : values)
    set.insert(TextCase::lower(value));
  return set;
}

// Events that only a comparison of two scans reveals.
std::vector<PRActivityEvent> synthesizedEvents(const PRActivitySnapshot &snapshot, const History::Record *previous,
                                               const History &history, const QSet<QString> &members,
                                               const QDateTime &now) {
  std::vector<PRActivityEvent> events;
  const PullRequest &pr = snapshot.pullRequest;
  if (!previous) {
    if (members.contains(TextCase::lower(pr.authorLogin)))
      events.push_back(PRActivityEvent{QStringLiteral("opened"), Event::teamPROpened, pr.createdAt, pr.authorLogin});
    return events;
  }
  const PullRequest &old = previous->snapshot.pullRequest;
  // Only when the previous scan happened while the rule was in force in its current form.
  const auto gate = [&](Event type) {
    const auto since = history.enabledSince.find(PRActivityEvent::rawType(type));
    return previous->snapshot.scannedAt >= (since != history.enabledSince.end() ? since->second : now);
  };
  std::optional<QString> stamp;
  const auto scanned = [&]() -> const QString & {
    if (!stamp)
      stamp = scanStamp(snapshot.scannedAt);
    return *stamp;
  };

  if (old.headCommitOID && pr.headCommitOID && *old.headCommitOID != *pr.headCommitOID && gate(Event::commits))
    events.push_back(PRActivityEvent{QStringLiteral("head:") + *old.headCommitOID + QLatin1Char(':') +
                                         *pr.headCommitOID + QLatin1Char(':') + scanned(),
                                     Event::commits, snapshot.scannedAt, snapshot.headActor});

  using Scope = PullRequestCheckSummary::Scope;
  const PullRequestCheckSummary &after = pr.checks;
  const PullRequestCheckSummary &before = old.checks;
  if (after.scope == Scope::required && after.isComplete && after.total > 0 && before.scope == Scope::required &&
      before.isComplete && before.state != PullRequestCheckState::unknown &&
      (after.state != before.state || pr.headCommitOID != old.headCommitOID)) {
    std::optional<Event> type;
    if (after.state == PullRequestCheckState::passing)
      type = Event::checksPassed;
    else if (after.state == PullRequestCheckState::failing)
      type = Event::checksFailed;
    if (type && gate(*type))
      events.push_back(PRActivityEvent{QStringLiteral("checks:") + pr.headCommitOID.value_or(QStringLiteral("head")) +
                                           QLatin1Char(':') + scanned(),
                                       *type, snapshot.scannedAt});
  }

  const QString approved = QStringLiteral("APPROVED");
  if (pr.reviewDecision == approved && old.reviewDecision != approved && gate(Event::requiredApprovalsMet)) {
    std::optional<QString> actor;
    for (auto it = snapshot.events.rbegin(); it != snapshot.events.rend(); ++it) {
      if (it->type == Event::approved) {
        actor = it->actor;
        break;
      }
    }
    events.push_back(PRActivityEvent{QStringLiteral("approvals:") + scanned(), Event::requiredApprovalsMet,
                                     snapshot.scannedAt, actor});
  }
  return events;
}

// What one processing run compares with. Owned by the comparison, which may run on another thread.
struct RunContext {
  QString viewerKey;
  bool firstScan = false;
  Config::Notifications settings;
  QSet<QString> teams;
  QSet<QString> members;
  QDateTime now;
};

// What a comparison hands back: the new table of records, and what each scanned pull request adds
// to the queue, in scan order.
struct Comparison {
  struct Queued {
    QString identity;
    ActivityNotification notification;
  };
  Shared<History::Records> records;
  std::vector<Queued> queued;
};

// Compares one snapshot with its record in `records`, where it stores the new record, and appends
// what notifies to `queued`. `history` holds the rule state the run applies.
void compareSnapshot(const History &history, History::Records &records, std::vector<Comparison::Queued> &queued,
                     PRActivitySnapshot snapshot, const RunContext &run) {
  const QString identity = PullRequestDeduplicator::identity(snapshot.pullRequest);
  const auto found = records.find(identity);
  // Replaced at the end; the new record's seen set is the old one unless this scan adds keys to it.
  const History::Record *previous = found != records.end() ? &*found->second : nullptr;
  Shared<History::KeySet> seenBefore = previous ? previous->seen : Shared<History::KeySet>();
  QSet<QString> added; // the keys this scan meets first
  bool hasRequested = previous ? previous->hasRequested : snapshot.hasReviewed;

  // The scan's events followed by the synthesized ones, in date order; walked through pointers,
  // so that no event moves.
  std::vector<PRActivityEvent> synthesized = synthesizedEvents(snapshot, previous, history, run.members, run.now);
  std::vector<PRActivityEvent *> ordered;
  ordered.reserve(snapshot.events.size() + synthesized.size());
  for (PRActivityEvent &event : snapshot.events)
    ordered.push_back(&event);
  for (PRActivityEvent &event : synthesized)
    ordered.push_back(&event);
  const auto byDate = [](const PRActivityEvent *a, const PRActivityEvent *b) { return a->date < b->date; };
  if (!std::is_sorted(ordered.begin(), ordered.end(), byDate)) // timelines mostly are
    std::stable_sort(ordered.begin(), ordered.end(), byDate);

  std::vector<PRActivityEvent> candidates;
  std::optional<bool> pullRequestMatches; // asked once, when the first event needs it
  QString key;
  for (PRActivityEvent *eventPointer : ordered) {
    PRActivityEvent &event = *eventPointer;
    // Recorded even when the event is skipped below: it is never reconsidered. Most events were
    // seen before, so the key is looked up in a reused buffer and copied only when it is new.
    event.writeKey(key);
    const bool isNew = !seenBefore->contains(key) && !added.contains(key);
    if (isNew)
      added.insert(QString(key.constData(), key.size()));
    if (event.type == Event::closed && snapshot.state == QLatin1String("MERGED"))
      continue;
    if (event.type == Event::reviewRequested && event.targetLogin &&
        TextCase::lowerEquals(*event.targetLogin, run.viewerKey)) {
      if (hasRequested)
        event.type = Event::reviewRequestedAgain;
      hasRequested = true;
    }
    if (!isNew || run.firstScan)
      continue;
    if (event.date <= history.startedAt)
      continue;
    const auto since = history.enabledSince.find(PRActivityEvent::rawType(event.type));
    if (event.date < (since != history.enabledSince.end() ? since->second : history.startedAt))
      continue;
    if (!Coordinator::eventMatches(event, snapshot, run.viewerKey, run.settings, run.teams, run.members))
      continue;
    if (!pullRequestMatches)
      pullRequestMatches = Coordinator::pullRequestMatches(snapshot.pullRequest, run.viewerKey, run.settings, run.now);
    if (!*pullRequestMatches)
      continue;
    candidates.push_back(event);
  }
  snapshot.events = std::vector<PRActivityEvent>(); // stored without events, and without room for them

  const bool requestedNow =
      std::any_of(snapshot.pullRequest.reviewRequestUsers.begin(), snapshot.pullRequest.reviewRequestUsers.end(),
                  [&](const QString &login) { return TextCase::lowerEquals(login, run.viewerKey); });
  std::optional<QDateTime> closedSince;
  if (snapshot.state != QLatin1String("OPEN"))
    closedSince = previous && previous->closedSince ? previous->closedSince : run.now;
  if (!candidates.empty())
    queued.push_back({identity, ActivityNotification{snapshot.pullRequest, std::move(candidates)}});
  Shared<History::Record> record(
      History::Record{std::move(snapshot),
                      added.isEmpty() ? std::move(seenBefore) : Shared(seenBefore->with({added.begin(), added.end()})),
                      hasRequested || requestedNow, std::move(closedSince)});
  if (found != records.end())
    found->second = std::move(record); // the table the comparison started from keeps the old one
  else
    records.emplace(identity, std::move(record));
}

// Queues a pull request's new events: with its newest data, after what waits for it already.
void enqueue(History::Pending &pending, const QString &identity, ActivityNotification news) {
  const auto queued = pending.find(identity);
  if (queued == pending.end()) {
    pending.emplace(identity, std::move(news));
    return;
  }
  queued->second.edit([&](ActivityNotification &notification) {
    std::set<QString> keys;
    for (const PRActivityEvent &event : notification.events)
      keys.insert(event.key());
    for (PRActivityEvent &event : news.events)
      if (keys.insert(event.key()).second)
        notification.events.push_back(std::move(event));
    notification.pullRequest = std::move(news.pullRequest);
  });
}

// Retention: closed pull requests leave 30 days after they closed; any record leaves 30 days after
// its last scan, so that pull requests nobody re-scans do not stay forever.
void prune(History::Records &records, const QDateTime &now) {
  const qint64 limit = msecs(Coordinator::recordRetentionSeconds);
  for (auto it = records.begin(); it != records.end();) {
    const History::Record &record = *it->second;
    const bool closedLongAgo = record.closedSince && record.closedSince->msecsTo(now) >= limit;
    const bool scannedLongAgo = record.snapshot.scannedAt.msecsTo(now) >= limit;
    it = closedLongAgo || scannedLongAgo ? records.erase(it) : std::next(it);
  }
}

std::vector<PullRequest> trackedIn(const Coordinator::State &d, const QString &viewer, const QDateTime &now) {
  std::vector<PullRequest> tracked;
  const History *history = d.history(viewer);
  if (!history)
    return tracked;
  for (const auto &[key, record] : *history->records) {
    const QDateTime &from = record->closedSince ? *record->closedSince : record->snapshot.scannedAt;
    if (record->snapshot.state == QLatin1String("OPEN") || from.msecsTo(now) < msecs(Coordinator::rescanSeconds))
      tracked.push_back(record->snapshot.pullRequest);
  }
  return tracked;
}

std::optional<QDateTime> lastScanIn(const Coordinator::State &d, const PullRequest &pullRequest,
                                    const QString &viewer) {
  const History *history = d.history(viewer);
  if (!history)
    return std::nullopt;
  const auto record = history->records->find(PullRequestDeduplicator::identity(pullRequest));
  return record != history->records->end() ? record->second->snapshot.scannedAt : history->startedAt;
}

void dropPending(Coordinator::State &d, const QString &viewerKey, const QString &key) {
  if (History *current = d.history(viewerKey))
    current->pending.erase(key);
  d.persist();
}

QCoro::Task<bool> deliverSafely(std::shared_ptr<Coordinator::State> d, ActivityNotification notification) {
  if (!d->deliver)
    co_return false;
  try {
    const bool delivered = co_await d->deliver(std::move(notification));
    co_return delivered;
  } catch (const std::exception &error) {
    qCWarning(lcActivityNotifications).noquote()
        << QStringLiteral("Notification delivery failed: %1").arg(error.what());
  } catch (...) {
    qCWarning(lcActivityNotifications) << "Notification delivery failed";
  }
  co_return false;
}

// The comparison of a run's snapshots with the history, in scan order, and the retention of
// records that follows it. Works on what it is given alone, so that it can run on another thread;
// gives up, with nothing, as soon as `stop` is raised.
std::optional<Comparison> compareScans(const History &history, std::vector<PRActivitySnapshot> snapshots,
                                       const RunContext &run, const Cancellation &stop) {
  History::Records records = *history.records;
  std::vector<Comparison::Queued> queued;
  for (PRActivitySnapshot &snapshot : snapshots) {
    if (stop.isCancelled())
      return std::nullopt;
    compareSnapshot(history, records, queued, std::move(snapshot), run);
  }
  prune(records, run.now);
  return Comparison{std::move(records), std::move(queued)};
}

// Frees on a worker what the main thread holds last, where taking apart thousands of records does
// not hold up the interface.
template <class T> void releaseElsewhere(T value) {
  onWorker([value = std::move(value)]() mutable { value = T(); });
}

// Processing runs compare one at a time, each from the history that the run before it left: a
// run that comes while another compares waits for its turn, and turns go in the order asked.
class ComparisonTurn {
public:
  // Asks for the turn; `ready` resolves when it is this run's.
  explicit ComparisonTurn(std::shared_ptr<Coordinator::State> d) : m_d(std::move(d)) {
    if (m_d->comparing)
      m_d->waitingToCompare.push_back(ready);
    else
      ready.resolve();
    m_d->comparing = true;
  }
  ComparisonTurn(const ComparisonTurn &) = delete;
  ComparisonTurn &operator=(const ComparisonTurn &) = delete;
  ~ComparisonTurn() { release(); }

  // Hands the turn on to the next run that waits, if any.
  void release() {
    if (!std::exchange(m_held, false))
      return;
    if (m_d->waitingToCompare.empty()) {
      m_d->comparing = false;
      return;
    }
    Completion<> next = m_d->waitingToCompare.front();
    m_d->waitingToCompare.pop_front();
    next.resolve();
  }

  Completion<> ready;

private:
  std::shared_ptr<Coordinator::State> m_d;
  bool m_held = true;
};

QCoro::Task<void> processIn(std::shared_ptr<Coordinator::State> d, std::vector<PRActivitySnapshot> snapshots,
                            QString viewer, Config::Notifications settings, std::vector<QString> teams,
                            std::vector<QString> teamMembers, QDateTime now, Coordinator::IsCurrent isCurrent) {
  const QString viewerKey = TextCase::lower(viewer);
  const qint64 entryRevision = d->settingsRevision;
  ComparisonTurn turn(d);
  co_await turn.ready;

  // The comparison works on a copy of the history, which shares its records, and hands back the
  // new table and what it queues. What may change meanwhile is checked when it is back: a run
  // whose settings were replaced, or whose refresh went stale (another sign-in), changes nothing,
  // and the next run finds the same events new again.
  const auto existing = d->histories.find(viewerKey);
  auto run = std::make_shared<RunContext>(
      RunContext{viewerKey, existing == d->histories.end(), settings, lowerCased(teams), lowerCased(teamMembers), now});
  const Cancellation &quitting = Cancellation::applicationQuitting();
  auto compare = [history = existing != d->histories.end() ? existing->second : History{now},
                  selection = d->followingSelection(viewerKey), snapshots = std::move(snapshots), run,
                  &quitting]() mutable {
    Coordinator::applySettings(run->settings, history, selection, run->now);
    std::optional<Comparison> compared = compareScans(history, std::move(snapshots), *run, quitting);
    history = History(); // freed here, whatever the main thread does with the result
    return compared;
  };
  Completion<std::optional<Comparison>> comparing = onWorker(std::move(compare));
  std::optional<Comparison> compared = co_await comparing;
  if (!compared || quitting.isCancelled() || d->settingsRevision != entryRevision)
    co_return;
  if (isCurrent) {
    const bool current = co_await isCurrent();
    if (!current || d->settingsRevision != entryRevision)
      co_return;
  }

  // From here to the delivery loop nothing waits, so the history is changed where it lives, as
  // the comparison found it: the same rule state, the new records, and what it queued after
  // whatever the queue holds now.
  History &history = d->histories.try_emplace(viewerKey, History{now}).first->second;
  Coordinator::applySettings(settings, history, d->followingSelection(viewerKey), now);
  releaseElsewhere(std::exchange(history.records, std::move(compared->records)));
  for (Comparison::Queued &queued : compared->queued)
    enqueue(history.pending, queued.identity, std::move(queued.notification));
  d->persist();
  turn.release();

  // Delivery works from the queue and records as they are now, one pull request at a time in key
  // order; what other operations store meanwhile is re-read after each wait. Each entry leaves the
  // copy once resolved, so that a delivered notification is freed then, not all at the end.
  History::Pending queue = history.pending;
  const Shared<History::Records> fixedRecords = history.records;
  for (auto next = queue.begin(); next != queue.end(); next = queue.erase(next)) {
    const QString &key = next->first;
    const Shared<ActivityNotification> &queued = next->second;
    if (d->settingsRevision != entryRevision)
      break; // the settings changed: the rest waits for a run under the new ones
    const auto record = fixedRecords->find(key);
    if (record == fixedRecords->end()) {
      dropPending(*d, run->viewerKey, key);
      continue;
    }
    const PRActivitySnapshot &snapshot = record->second->snapshot;
    std::vector<PRActivityEvent> kept;
    if (Coordinator::pullRequestMatches(snapshot.pullRequest, run->viewerKey, settings, now)) {
      for (const PRActivityEvent &event : queued->events) {
        if (event.date.msecsTo(now) < msecs(Coordinator::pendingLifetimeSeconds) &&
            Coordinator::eventMatches(event, snapshot, run->viewerKey, settings, run->teams, run->members))
          kept.push_back(event);
      }
    }
    if (kept.empty()) {
      dropPending(*d, run->viewerKey, key);
      continue;
    }
    ActivityNotification notification{queued->pullRequest, std::move(kept)};
    const bool delivered = co_await deliverSafely(d, notification);
    if (History *current = d->history(run->viewerKey)) {
      if (delivered)
        current->pending.erase(key);
      else
        current->pending.insert_or_assign(key, std::move(notification));
    }
    d->persist();
  }
}

QCoro::Task<std::vector<PullRequest>> searchOrNothing(std::shared_ptr<ActivitySource> source, QString search) {
  try {
    std::vector<PullRequest> found = co_await source->search(std::move(search));
    co_return found;
  } catch (...) {
    co_return std::vector<PullRequest>();
  }
}

bool anyRuleEnabled(const Config::Notifications &settings, std::initializer_list<Event> events) {
  return std::any_of(events.begin(), events.end(), [&](Event event) { return settings.rule(event).enabled; });
}

// Rules whose events the searches alone do not find (everything but review requests and new
// team pull requests) need the tracked pull requests re-scanned.
bool needsTrackedPullRequests(const Config::Notifications &settings) {
  for (const Event event : allCases<Event>()) {
    if (event == Event::reviewRequested || event == Event::teamReviewRequested ||
        event == Event::reviewRequestedAgain || event == Event::teamPROpened)
      continue;
    if (settings.rule(event).enabled)
      return true;
  }
  return false;
}

bool coversFollowing(const Config::Notifications &settings) {
  for (const Event event : allCases<Event>()) {
    const Config::NotificationRule rule = settings.rule(event);
    if (rule.enabled && rule.scopes.count(Config::NotificationScope::following))
      return true;
  }
  return false;
}

QCoro::Task<void> refreshIn(std::shared_ptr<Coordinator::State> d, std::shared_ptr<ActivitySource> source,
                            Config config, QString viewer, std::vector<QString> teams, std::vector<QString> members,
                            std::vector<PullRequest> followingPRs, Coordinator::IsCurrent isCurrent) {
  if (!config.notifications.enabled) {
    // Processing still re-applies the rule state and empties the queue.
    std::vector<PRActivitySnapshot> none;
    co_await processIn(d, std::move(none), viewer, config.notifications, teams, members, d->now(), nullptr);
    co_return;
  }
  const Config::Notifications settings = Coordinator::effectiveSettings(config);
  const QString viewerKey = TextCase::lower(viewer);

  const QString selection = Coordinator::followingSelectionSignature(config);
  const auto stored = d->followingSelections.find(viewerKey);
  if (stored == d->followingSelections.end() || stored->second != selection) {
    ++d->settingsRevision;
    d->followingSelections[viewerKey] = selection;
    if (History *history = d->history(viewerKey)) {
      Coordinator::applySettings(settings, *history, selection, d->now());
      d->persist();
    }
  }

  std::vector<QueryPlan::Query> queries = QueryPlan::notificationQueries(config, teams, members);
  const auto search = [source](const QueryPlan::Query &query) { return searchOrNothing(source, query.search); };
  std::vector<std::vector<PullRequest>> found =
      co_await TaskGroup::runInChunks(std::move(queries), Coordinator::searchBatchSize, search);

  std::vector<PullRequest> candidates;
  for (std::vector<PullRequest> &batch : found)
    std::move(batch.begin(), batch.end(), std::back_inserter(candidates));
  if (needsTrackedPullRequests(settings)) {
    for (PullRequest &pr : trackedIn(*d, viewer, d->now()))
      candidates.push_back(std::move(pr));
  }
  if (coversFollowing(settings))
    std::move(followingPRs.begin(), followingPRs.end(), std::back_inserter(candidates));

  std::vector<PullRequest> kept;
  for (PullRequest &pr : GitHubFollowingClient::mergeFollowingPRs(std::move(candidates)))
    if (Coordinator::inScope(pr, *settings.scope, viewer))
      kept.push_back(std::move(pr));

  std::map<QString, QDateTime> since;
  std::map<QString, std::optional<QStringList>> followingReasons;
  for (const PullRequest &pr : kept) {
    const QString key = PullRequestDeduplicator::identity(pr);
    if (const std::optional<QDateTime> last = lastScanIn(*d, pr, viewer))
      since.emplace(key, *last);
    followingReasons.emplace(key, pr.followingReasons);
  }
  const bool includeInline = anyRuleEnabled(settings, {Event::inlineComment, Event::mention, Event::teamMention});
  std::vector<PRActivitySnapshot> snapshots =
      co_await source->activitySnapshots(std::move(kept), viewer, std::move(since), includeInline);

  for (PRActivitySnapshot &snapshot : snapshots) {
    if (snapshot.state != QLatin1String("OPEN"))
      continue;
    const auto reasons = followingReasons.find(PullRequestDeduplicator::identity(snapshot.pullRequest));
    snapshot.pullRequest.followingReasons = reasons != followingReasons.end() ? reasons->second : std::nullopt;
  }

  if (anyRuleEnabled(settings, {Event::checksPassed, Event::checksFailed})) {
    std::vector<PullRequest> scanned;
    scanned.reserve(snapshots.size());
    for (const PRActivitySnapshot &snapshot : snapshots)
      scanned.push_back(snapshot.pullRequest);
    const std::map<QString, PullRequestCheckSummary> summaries = co_await source->checkSummaries(std::move(scanned));
    const History *history = d->history(viewerKey);
    for (PRActivitySnapshot &snapshot : snapshots) {
      PullRequest &pr = snapshot.pullRequest;
      const QString key = PullRequestDeduplicator::identity(pr);
      if (const auto summary = summaries.find(key); summary != summaries.end()) {
        pr.checks = summary->second;
      } else if (history) {
        // No answer this time: the last known summary still holds while the head commit is the same.
        const auto record = history->records->find(key);
        if (record != history->records->end() && record->second->snapshot.pullRequest.headCommitOID == pr.headCommitOID)
          pr.checks = record->second->snapshot.pullRequest.checks;
      }
    }
  }

  bool current = true;
  if (isCurrent)
    current = co_await isCurrent();
  if (!current)
    co_return; // a stale refresh changes no record, queue or delivery
  // Asked again once the comparison is done: the sign-in may have changed while it ran.
  co_await processIn(d, std::move(snapshots), viewer, settings, teams, members, d->now(), std::move(isCurrent));
}

} // namespace

ActivityNotificationCoordinator::ActivityNotificationCoordinator(std::optional<QString> storagePath, Deliver deliver,
                                                                 const Clock &clock, HistoryWriter::WriteFile writeFile)
    : d(std::make_shared<State>()) {
  d->deliver = std::move(deliver);
  d->clock = &clock;
  if (storagePath) {
    d->histories = loadHistories(*storagePath);
    d->writer = std::make_unique<HistoryWriter>(*storagePath, d->histories, std::move(writeFile));
  }
}

ActivityNotificationCoordinator::~ActivityNotificationCoordinator() {
  flush();
}

void ActivityNotificationCoordinator::flush() {
  if (d->writer)
    d->writer->flush();
}

QString ActivityNotificationCoordinator::defaultStoragePath() {
  return applicationSupportFolder() + QStringLiteral("/notification-history.json");
}

QCoro::Task<void> ActivityNotificationCoordinator::refresh(GitHubAPIClient client, Config config, QString viewer,
                                                           std::vector<QString> teams, std::vector<QString> members,
                                                           std::vector<PullRequest> followingPRs, IsCurrent isCurrent) {
  return refreshIn(d, std::make_shared<GitHubActivitySource>(std::move(client), *d->clock), std::move(config),
                   std::move(viewer), std::move(teams), std::move(members), std::move(followingPRs),
                   std::move(isCurrent));
}

QCoro::Task<void> ActivityNotificationCoordinator::refresh(std::shared_ptr<ActivitySource> source, Config config,
                                                           QString viewer, std::vector<QString> teams,
                                                           std::vector<QString> members,
                                                           std::vector<PullRequest> followingPRs, IsCurrent isCurrent) {
  return refreshIn(d, std::move(source), std::move(config), std::move(viewer), std::move(teams), std::move(members),
                   std::move(followingPRs), std::move(isCurrent));
}

QCoro::Task<void> ActivityNotificationCoordinator::process(std::vector<PRActivitySnapshot> snapshots, QString viewer,
                                                           Config::Notifications settings, std::vector<QString> teams,
                                                           std::vector<QString> teamMembers, QDateTime now) {
  return processIn(d, std::move(snapshots), std::move(viewer), std::move(settings), std::move(teams),
                   std::move(teamMembers), std::move(now), nullptr);
}

std::vector<PullRequest> ActivityNotificationCoordinator::trackedPullRequests(const QString &viewer,
                                                                              const QDateTime &now) const {
  return trackedIn(*d, viewer, now);
}

std::optional<QDateTime> ActivityNotificationCoordinator::lastScan(const PullRequest &pullRequest,
                                                                   const QString &viewer) const {
  return lastScanIn(*d, pullRequest, viewer);
}

void ActivityNotificationCoordinator::updateSettings(const Config::Notifications &settings, const QString &viewer,
                                                     std::optional<QString> followingSelection, const QDateTime &now) {
  ++d->settingsRevision;
  const QString viewerKey = TextCase::lower(viewer);
  if (followingSelection)
    d->followingSelections[viewerKey] = *std::move(followingSelection);
  History *history = d->history(viewerKey);
  if (!history)
    return; // a viewer without history gets its rule state at its first processing run
  applySettings(settings, *history, d->followingSelection(viewerKey), now);
  d->persist();
}

const std::map<QString, QString> &ActivityNotificationCoordinator::followingSelections() const {
  return d->followingSelections;
}

qint64 ActivityNotificationCoordinator::settingsRevision() const {
  return d->settingsRevision;
}

const std::map<QString, History> &ActivityNotificationCoordinator::histories() const {
  return d->histories;
}

} // namespace zorvane
