/*
 * Finds out, for many pull requests at once, whether the viewer reviewed or commented and which
 * events happened since a given time. Both bulk operations fetch one token, remove duplicates and
 * send one GraphQL document per batch, where an alias per pull request keeps one bad answer from
 * spoiling the rest. Older or further pages are then read per pull request, and inline comments
 * come over REST through the client's gate. The helpers that do the requests throw; the bulk
 * operations turn those failures into missing entries or an unchanged flag. The member functions
 * at the end only forward to these free coroutines.
 */
#include "github/GitHubActivityClient.h"

#include "auth/GitHubAuthError.h"
#include "github/GitHubActivityQueries.h"
#include "github/GitHubDecoding.h"
#include "github/GitHubInlineComment.h"
#include "github/GitHubPath.h"
#include "github/GitHubPullRequestNode.h"
#include "github/GitHubTimelinePage.h"
#include "inbox/PullRequestDeduplicator.h"
#include "platform/Json.h"
#include "platform/TaskGroup.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <set>

namespace zorvane {

namespace {

using Client = GitHubActivityClient;
using Node = GitHubViewerActivityNode;

// Being noreturn, it can close a function or coroutine that has no value left to give, as both
// REST page loops do when they run out of pages.
[[noreturn]] void failInvalidResponse() {
  throw GitHubAuthError(GitHubAuthError::invalidResponse);
}

// The index is the position in the current batch, not the pull-request number. The field and the
// lookup in its answer must use the same index. The letter is needed because a GraphQL alias
// cannot begin with a digit.
QString alias(std::size_t index) {
  return QStringLiteral("p") + QString::number(index);
}

// Keeps the order; 45 items with size 20 give groups of 20, 20 and 5. An empty input gives no
// group, so the callers send nothing. The size must be above zero, or start would never advance.
template <class T> std::vector<std::vector<T>> batches(const std::vector<T> &items, std::size_t size) {
  std::vector<std::vector<T>> out;
  for (std::size_t start = 0; start < items.size(); start += size)
    out.emplace_back(items.begin() + start, items.begin() + std::min(start + size, items.size()));
  return out;
}

// data[alias]["pullRequest"] when both are objects.
std::optional<QJsonObject> pullRequestObject(const QJsonObject &data, const QString &key) {
  // A missing key yields an undefined value, so an alias removed because of an error and an alias
  // answered with null end the same way here.
  const QJsonValue entry = data.value(key);
  if (!entry.isObject())
    return std::nullopt;
  const QJsonValue pullRequest = entry.toObject().value(QStringLiteral("pullRequest"));
  if (!pullRequest.isObject())
    return std::nullopt;
  return pullRequest.toObject();
}

json::Value valueOf(const QJsonObject &object) {
  return json::Value(object, QString());
}

// ---- GraphQL ----

QCoro::Task<QJsonObject> runActivityGraphQL(GitHubConnection connection, QString fields, QString token) {
  // All parameters are values, so they live in the coroutine frame while the send is suspended and
  // the caller's strings may go away.
  HttpRequest request = connection.graphQLRequest(token, GitHubActivityQueries::document(fields));
  const HttpResponse response = co_await connection.send(std::move(request));
  const QJsonObject top = GitHubDecoding::successObject(response);
  const QJsonValue dataValue = top.value(QStringLiteral("data"));
  // Without a data object there is nothing to salvage, so this fails before the errors are looked
  // at.
  if (!dataValue.isObject())
    failInvalidResponse();
  QJsonObject data = dataValue.toObject();

  const QJsonValue errorsValue = top.value(QStringLiteral("errors"));
  const QJsonArray errors = errorsValue.toArray();
  // The array test is needed because toArray gives an empty list for any other type, and all_of
  // accepts an empty list.
  const bool errorList = errorsValue.isArray() &&
                         std::all_of(errors.begin(), errors.end(), [](const QJsonValue &e) { return e.isObject(); });
  if (errorList) {
    for (const QJsonValue &error : errors) {
      const QJsonObject object = error.toObject();
      const QJsonValue path = object.value(QStringLiteral("path"));
      // An error that names no alias may concern the whole request.
      if (object.isEmpty() || !path.isArray() || path.toArray().isEmpty() || !path.toArray().first().isString())
        failInvalidResponse();
      // The first path element is the alias: an error at p3, pullRequest, reviews removes p3 and
      // leaves p0 to p2 usable. A second error for the same alias removes nothing more.
      data.remove(path.toArray().first().toString());
    }
  }
  co_return data;
}

// The data object, or none when the request failed in any way.
QCoro::Task<std::optional<QJsonObject>> tryActivityGraphQL(Client client, QString fields, QString token) {
  std::optional<QJsonObject> data;
  try {
    data = co_await client.activityGraphQL(std::move(fields), std::move(token));
  } catch (...) {
    // Transport, status and decoding errors all end here, so callers have a single failure case
    // and can go on with the next batch.
    data.reset();
  }
  co_return data;
}

// ---- Inline comments over REST ----

QCoro::Task<HttpResponse> gatedPage(Client client, QString path, GitHubConnection::QueryItems items, QString token) {
  HttpRequest request = client.connection().restRequest(token, path, items);
  // Both inline-comment readers pass through this function, so their REST requests meet at the one
  // gate that copies of the client share.
  HttpResponse response = co_await client.gate()->response(std::move(request), client.connection());
  if (!response.isSuccess())
    failInvalidResponse();
  co_return response;
}

// Throws before any request is made when the repository name gives no usable path. For pull
// request 42 the result ends in /pulls/42/comments.
QString commentsPath(const PullRequest &pullRequest) {
  const std::optional<QString> repository = GitHubPath::repository(pullRequest.repo);
  if (!repository)
    failInvalidResponse();
  return *repository + QStringLiteral("/pulls/") + QString::number(pullRequest.number) + QStringLiteral("/comments");
}

// The login of a review comment's user, when there is one.
std::optional<QString> commentLogin(const json::Value &comment) {
  if (!comment.raw().isObject())
    comment.fail(QStringLiteral("expected an object"));
  const json::Value user = comment["user"];
  // A comment without a user is valid. It matches no viewer but still counts towards the size of
  // its page, which the caller uses to find the end.
  if (user.isAbsentOrNull())
    return std::nullopt;
  if (!user.raw().isObject())
    user.fail(QStringLiteral("expected an object"));
  return user.optional<QString>("login");
}

// Asks the cache first, then reads comments newest first and stops at the first one by the viewer.
// False needs proof that the last page was reached. Both answers are stored; a failure throws and
// stores nothing, so a later call tries again.
QCoro::Task<bool> runViewerHasInlineComment(Client client, PullRequest pullRequest, QString viewer, QString token) {
  // The token is part of what the key is made from, as are the viewer and the pull request, so the
  // lookup and both stores must use this same key.
  const auto key = ViewerInlineCommentCache::Key::make(token, viewer, pullRequest);
  if (const std::optional<bool> stored = client.viewerInlineCommentCache()->value(key))
    co_return *stored;
  const QString path = commentsPath(pullRequest);
  for (int page = 1; page <= Client::maximumPages; ++page) {
    GitHubConnection::QueryItems items{{QStringLiteral("per_page"), QStringLiteral("100")},
                                       {QStringLiteral("page"), QString::number(page)},
                                       {QStringLiteral("sort"), QStringLiteral("created")},
                                       {QStringLiteral("direction"), QStringLiteral("desc")}};
    const HttpResponse response = co_await gatedPage(client, path, std::move(items), token);
    // The whole page decodes before any comment counts: a bad page answers nothing.
    std::vector<std::optional<QString>> logins;
    for (const json::Value &comment : json::Value::parse(response.body).elements())
      logins.push_back(commentLogin(comment));
    for (const std::optional<QString> &login : logins) {
      // GitHub logins do not differ by case, so Octocat and octocat are the same user.
      if (login && login->compare(viewer, Qt::CaseInsensitive) == 0) {
        client.viewerInlineCommentCache()->store(true, key);
        co_return true;
      }
    }
    // A page with fewer than 100 comments is the last one. With exactly 100 comments in total, a
    // second, empty page is read and settles the answer.
    if (logins.size() != 100) {
      client.viewerInlineCommentCache()->store(false, key);
      co_return false;
    }
  }
  // Every allowed page was full and none held the viewer, so neither answer is proven.
  failInvalidResponse();
}

// Returns the events only once a short page shows that the list is complete; any failure on the
// way throws away what was gathered.
QCoro::Task<std::vector<PRActivityEvent>> runInlineActivity(Client client, PullRequest pullRequest, QDateTime since,
                                                            QString token) {
  const QString path = commentsPath(pullRequest);
  // GitHub times have whole seconds, so the bound moves back by one to keep comments made in the
  // same second as since. With since at 12:00:10, a comment from 12:00:10 passes the test below
  // and one from 12:00:09 does not.
  const QDateTime after = since.addSecs(-1);
  std::vector<PRActivityEvent> events;
  for (int page = 1; page <= Client::maximumPages; ++page) {
    GitHubConnection::QueryItems items{{QStringLiteral("since"), json::writeIso8601(after)},
                                       {QStringLiteral("per_page"), QStringLiteral("100")},
                                       {QStringLiteral("page"), QString::number(page)}};
    const HttpResponse response = co_await gatedPage(client, path, std::move(items), token);
    const auto comments = json::Value::parse(response.body).as<std::vector<GitHubInlineComment>>();
    for (const GitHubInlineComment &comment : comments) {
      // GitHub applies its since parameter to the time of the last update, so an old comment that
      // was edited lately comes back too. This test on the creation time leaves it out.
      if (comment.createdAt > after) {
        for (PRActivityEvent &event : comment.events())
          events.push_back(std::move(event));
      }
    }
    // Counts the comments received, not those that passed the time test; otherwise a full page
    // with old comments would end the loop too early.
    if (comments.size() != 100)
      co_return events;
  }
  failInvalidResponse();
}

// ---- Viewer activity ----

std::optional<Node> decodeViewerNode(const QJsonObject &data, const QString &key) {
  // A missing alias and an answer that does not decode both give none, which costs the caller this
  // one pull request and not its batch.
  const std::optional<QJsonObject> object = pullRequestObject(data, key);
  if (!object)
    return std::nullopt;
  try {
    return Node::decode(valueOf(*object));
  } catch (const json::DecodingError &) {
    return std::nullopt;
  }
}

// Dropped means that the answer is unknown. It must stay apart from notCommented, because a
// dropped pull request gets no entry at all instead of a false one.
enum class FollowUp { commented, notCommented, dropped };

// Reads older pages of the viewer's reviews and of the comments, one request
// at a time, until a sign of commenting, the end of both, or a failure.
QCoro::Task<FollowUp> followUps(Client client, PullRequest pullRequest, QString viewer, QString token,
                                Node::PageInfo commentPaging, Node::PageInfo reviewPaging) {
  // Each list remembers the cursors it has sent. A cursor that comes back again would otherwise
  // make the loop read the same page until the round limit.
  std::set<QString> commentCursorsSent;
  std::set<QString> reviewCursorsSent;
  // Takes the cursor of older entries, or none; false when the paging is unusable.
  auto nextCursor = [](const Node::PageInfo &paging, std::set<QString> &sent, std::optional<QString> &cursor) {
    // Leaving the cursor empty while returning true is how a list says that it has reached its
    // end.
    cursor.reset();
    if (!paging.hasPreviousPage)
      return true;
    // The answer claims older entries but gives no cursor, or one already used, so the list cannot
    // be read to its end.
    if (!paging.startCursor || sent.count(*paging.startCursor))
      return false;
    sent.insert(*paging.startCursor);
    cursor = paging.startCursor;
    return true;
  };
  for (int round = 0;; ++round) {
    std::optional<QString> commentCursor;
    std::optional<QString> reviewCursor;
    if (!nextCursor(commentPaging, commentCursorsSent, commentCursor) ||
        !nextCursor(reviewPaging, reviewCursorsSent, reviewCursor))
      co_return FollowUp::dropped;
    // Both lists ended without a sign of the viewer, which is the only proof of notCommented.
    if (!commentCursor && !reviewCursor)
      co_return FollowUp::notCommented;
    // Checked after the end test, so lists that finish exactly with the last allowed request still
    // give an answer. Rounds count from 0, which allows maximumPages requests beyond the first
    // page.
    if (round >= Client::maximumPages)
      co_return FollowUp::dropped;
    // One request moves both lists on. The alias is p0 because the document holds a single pull
    // request, whatever place it had in its batch.
    const QString field =
        GitHubActivityQueries::viewerActivityField(pullRequest, alias(0), viewer, commentCursor, reviewCursor);
    const std::optional<QJsonObject> data = co_await tryActivityGraphQL(client, field, token);
    if (!data)
      co_return FollowUp::dropped;
    const std::optional<Node> answer = decodeViewerNode(*data, alias(0));
    if (!answer)
      co_return FollowUp::dropped;
    // Only a list that sent a cursor takes over the new paging. A finished list keeps its old one,
    // which reports no previous page, so it stays finished in the following rounds.
    if (commentCursor) {
      if (answer->hasCommentBy(viewer))
        co_return FollowUp::commented;
      commentPaging = answer->comments.pageInfo;
    }
    if (reviewCursor) {
      if (answer->hasCommentingReview())
        co_return FollowUp::commented;
      reviewPaging = answer->reviews.pageInfo;
    }
  }
}

// The identity key when the viewer has an inline comment; none when not or when the scan failed.
QCoro::Task<std::optional<QString>> inlineScan(Client client, PullRequest pullRequest, QString viewer, QString token) {
  bool found = false;
  try {
    found = co_await client.viewerHasInlineComment(pullRequest, viewer, token);
  } catch (...) {
    // A failed scan counts as nothing found, so the entry already gathered over GraphQL survives
    // with its flag unchanged.
    found = false;
  }
  if (!found)
    co_return std::nullopt;
  // Returning the identity key lets the caller find the entry without depending on the order of
  // the scans.
  co_return PullRequestDeduplicator::identity(pullRequest);
}

// Works in two passes: GraphQL settles reviews and comments batch by batch, then REST looks for
// inline comments where no sign was found. A pull request absent from the map is unknown, not
// inactive.
QCoro::Task<std::map<QString, PullRequestViewerActivity>>
runViewerActivities(Client client, std::vector<PullRequest> pullRequests, QString viewer) {
  std::map<QString, PullRequestViewerActivity> result;
  // The token is fetched once and passed down, so all pages and cache keys of this run use the
  // same one.
  const std::optional<QString> token = co_await client.connection().tryAccessToken();
  if (!token)
    co_return result;
  std::vector<PullRequest> toScan;
  for (const std::vector<PullRequest> &batch :
       batches(PullRequestDeduplicator::byURL(std::move(pullRequests)), Client::batchSize)) {
    QStringList fields;
    for (std::size_t i = 0; i < batch.size(); ++i)
      fields << GitHubActivityQueries::viewerActivityField(batch[i], alias(i), viewer, std::nullopt, std::nullopt);
    const std::optional<QJsonObject> data = co_await tryActivityGraphQL(client, fields.join(QLatin1Char('\n')), *token);
    // Only this batch goes without entries; the others are still asked.
    if (!data)
      continue;
    for (std::size_t i = 0; i < batch.size(); ++i) {
      const std::optional<Node> first = decodeViewerNode(*data, alias(i));
      if (!first)
        continue;
      // A sign on the first page makes the follow-up requests unnecessary.
      bool commented = first->hasCommentingReview() || first->hasCommentBy(viewer);
      if (!commented) {
        const FollowUp outcome =
            co_await followUps(client, batch[i], viewer, *token, first->comments.pageInfo, first->reviews.pageInfo);
        if (outcome == FollowUp::dropped)
          continue;
        commented = outcome == FollowUp::commented;
      }
      result[PullRequestDeduplicator::identity(batch[i])] = PullRequestViewerActivity{first->reviewState(), commented};
      // Inline comments live in review threads, so a pull request without threads needs no scan.
      // The entry is written before the pull request joins the list, which lets the second pass
      // find it again.
      if (!commented && first->reviewThreads && first->reviewThreads->totalCount >= 1)
        toScan.push_back(batch[i]);
    }
  }

  // Built outside the co_await: GCC 12 destroys a lambda temporary of a co_await expression twice.
  auto scan = [client, viewer, token = *token](const PullRequest &pullRequest) {
    // This lambda is no coroutine itself. It copies its captures into the parameters of
    // inlineScan, so a running scan does not depend on the lambda staying alive.
    return inlineScan(client, pullRequest, viewer, token);
  };
  QCoro::Task<std::vector<std::optional<QString>>> scans =
      TaskGroup::runInChunks(std::move(toScan), Client::inlineScanChunk, std::move(scan));
  const std::vector<std::optional<QString>> found = co_await scans;
  for (const std::optional<QString> &key : found) {
    if (!key)
      continue;
    // The scan can only raise the flag to true; it never adds an entry or clears one.
    const auto entry = result.find(*key);
    if (entry != result.end())
      entry->second.hasCommented = true;
  }
  co_return result;
}

// ---- Activity snapshots ----

// The login of the user behind the newest commit: its committer's user, else
// (only when the committer has no user object) its author's user.
std::optional<QString> headActor(const QJsonObject &pullRequest) {
  // Each level is checked for its type, and a wrong or missing one gives none. An unknown actor
  // therefore does not cost the pull request its snapshot.
  const QJsonValue headCommit = pullRequest.value(QStringLiteral("headCommit"));
  if (!headCommit.isObject())
    return std::nullopt;
  const QJsonValue nodes = headCommit.toObject().value(QStringLiteral("nodes"));
  if (!nodes.isArray())
    return std::nullopt;
  const QJsonArray list = nodes.toArray();
  // The test for an empty list must come first, since last() below needs an element. One node that
  // is not an object rejects the whole list.
  if (list.isEmpty() || !std::all_of(list.begin(), list.end(), [](const QJsonValue &n) { return n.isObject(); }))
    return std::nullopt;
  const QJsonValue commit = list.last().toObject().value(QStringLiteral("commit"));
  if (!commit.isObject())
    return std::nullopt;
  auto userOf = [&commit](const char *role) -> std::optional<QJsonObject> {
    const QJsonValue person = commit.toObject().value(QLatin1String(role));
    if (!person.isObject())
      return std::nullopt;
    const QJsonValue user = person.toObject().value(QStringLiteral("user"));
    if (!user.isObject())
      return std::nullopt;
    return user.toObject();
  };
  std::optional<QJsonObject> user = userOf("committer");
  if (!user)
    user = userOf("author");
  if (!user)
    return std::nullopt;
  const QJsonValue login = user->value(QStringLiteral("login"));
  if (!login.isString())
    return std::nullopt;
  return login.toString();
}

// The first page of one pull request: its fresh record and what the snapshot reads of it.
struct FirstPage {
  PullRequest record;
  QString state;
  // Only used to tell whether there are any reviews at all.
  qint64 reviewCount = 0;
  // Holds the first events together with the paging state from which the remaining pages are
  // followed.
  GitHubTimelinePage timeline;
  std::optional<QString> headActor;
};

// Any required part that is missing or of the wrong type gives none, so a snapshot is never built
// on half a record.
std::optional<FirstPage> readFirstPage(const QJsonObject &data, const QString &key, const PullRequest &input) {
  const std::optional<QJsonObject> object = pullRequestObject(data, key);
  if (!object)
    return std::nullopt;
  try {
    std::optional<PullRequest> record = GitHubPullRequestNode::decode(valueOf(*object)).model();
    if (!record)
      return std::nullopt;
    const QJsonValue state = object->value(QStringLiteral("state"));
    const QJsonValue reviews = object->value(QStringLiteral("reviews"));
    const QJsonValue timelineItems = object->value(QStringLiteral("timelineItems"));
    if (!state.isString() || !reviews.isObject() || !timelineItems.isObject())
      return std::nullopt;
    const qint64 reviewCount = valueOf(reviews.toObject()).required<qint64>("totalCount");
    // The record is built from the answer alone, so the reasons for following are carried over
    // from the input.
    record->followingReasons = input.followingReasons;
    return FirstPage{std::move(*record), state.toString(), reviewCount,
                     GitHubTimelinePage::decode(json::Value(timelineItems, QString())), headActor(*object)};
  } catch (const json::DecodingError &) {
    return std::nullopt;
  } catch (const GitHubAuthError &) {
    return std::nullopt;
  }
}

// The timeline page after `cursor`; none on any failure.
QCoro::Task<std::optional<GitHubTimelinePage>> followingTimelinePage(Client client, PullRequest input, QString viewer,
                                                                     QDateTime since, QString cursor, QString token) {
  // Passes the same viewer and since as the first request, so that the cursor continues the list
  // it came from.
  const QString field = GitHubActivityQueries::activityField(input, alias(0), viewer, since, cursor);
  const std::optional<QJsonObject> data = co_await tryActivityGraphQL(client, field, token);
  if (!data)
    co_return std::nullopt;
  const std::optional<QJsonObject> object = pullRequestObject(*data, alias(0));
  if (!object)
    co_return std::nullopt;
  const QJsonValue timelineItems = object->value(QStringLiteral("timelineItems"));
  if (!timelineItems.isObject())
    co_return std::nullopt;
  try {
    co_return GitHubTimelinePage::decode(json::Value(timelineItems, QString()));
  } catch (const json::DecodingError &) {
  } catch (const GitHubAuthError &) {
  }
  // Both empty handlers above fall through to here, so a page that cannot be decoded looks like a
  // failed request.
  co_return std::nullopt;
}

// All or nothing: if one timeline page or the inline comments cannot be read, there is no
// snapshot, because a shorter event list would look complete.
QCoro::Task<std::optional<PRActivitySnapshot>> snapshotOf(Client client, QJsonObject data, QString key,
                                                          PullRequest input, QString viewer, QDateTime since,
                                                          bool includeInline, QDateTime scannedAt, QString token) {
  std::optional<FirstPage> first = readFirstPage(data, key, input);
  if (!first)
    co_return std::nullopt;
  std::vector<PRActivityEvent> events = std::move(first->timeline.events);

  std::set<QString> followed;
  bool hasNextPage = first->timeline.hasNextPage;
  std::optional<QString> cursor = first->timeline.cursor;
  while (hasNextPage) {
    // Gives up on a missing cursor, a repeated one, or after maximumPages further pages. The first
    // page is not counted, since only cursors that were sent are in the set.
    if (!cursor || followed.count(*cursor) || followed.size() >= static_cast<std::size_t>(Client::maximumPages))
      co_return std::nullopt;
    followed.insert(*cursor);
    const std::optional<GitHubTimelinePage> page =
        co_await followingTimelinePage(client, input, viewer, since, *cursor, token);
    if (!page)
      co_return std::nullopt;
    events.insert(events.end(), page->events.begin(), page->events.end());
    hasNextPage = page->hasNextPage;
    cursor = page->cursor;
  }

  // Skips the REST request for pull requests whose last update lies too far before since. The
  // update time comes from the fresh record, as the one in the input may be out of date.
  if (includeInline && first->record.updatedAt >= since.addSecs(-Client::inlineWindowSeconds)) {
    try {
      const std::vector<PRActivityEvent> inlineEvents = co_await client.inlineActivity(input, since, token);
      events.insert(events.end(), inlineEvents.begin(), inlineEvents.end());
    } catch (...) {
      // Unlike the viewer scan, a failure here drops the whole snapshot.
      co_return std::nullopt;
    }
  }

  // Inline events follow the timeline events as they were appended; nothing here sorts the two
  // together. The scan time is the start of the batch.
  co_return PRActivitySnapshot{std::move(first->record), first->state, first->reviewCount > 0,
                               std::move(events),        scannedAt,    first->headActor};
}

// Batches and snapshots are awaited one after another, so the results keep the order of the
// deduplicated input. Pull requests that failed are simply absent.
QCoro::Task<std::vector<PRActivitySnapshot>> runActivitySnapshots(Client client, std::vector<PullRequest> pullRequests,
                                                                  QString viewer, std::map<QString, QDateTime> since,
                                                                  bool includeInline) {
  std::vector<PRActivitySnapshot> result;
  const std::optional<QString> token = co_await client.connection().tryAccessToken();
  if (!token)
    co_return result;
  for (const std::vector<PullRequest> &batch :
       batches(PullRequestDeduplicator::byURL(std::move(pullRequests)), Client::batchSize)) {
    // Taken before the request goes out. An event that arrives while the pages are being read is
    // then later than the recorded scan time, not hidden behind it.
    const QDateTime batchStart = client.clock().now();
    // The map is keyed by identity. A pull request without an entry starts at the batch start, so
    // its earlier history is not asked for. Both calls below must get the same time, since later
    // pages and the inline filter depend on it.
    auto sinceFor = [&since, &batchStart](const PullRequest &pullRequest) {
      const auto entry = since.find(PullRequestDeduplicator::identity(pullRequest));
      return entry != since.end() ? entry->second : batchStart;
    };
    QStringList fields;
    for (std::size_t i = 0; i < batch.size(); ++i)
      fields << GitHubActivityQueries::activityField(batch[i], alias(i), viewer, sinceFor(batch[i]), std::nullopt);
    const std::optional<QJsonObject> data = co_await tryActivityGraphQL(client, fields.join(QLatin1Char('\n')), *token);
    if (!data)
      continue;
    for (std::size_t i = 0; i < batch.size(); ++i) {
      std::optional<PRActivitySnapshot> snapshot = co_await snapshotOf(
          client, *data, alias(i), batch[i], viewer, sinceFor(batch[i]), includeInline, batchStart, *token);
      if (snapshot)
        result.push_back(std::move(*snapshot));
    }
  }
  co_return result;
}

} // namespace

// Shares the API client's inline-comment cache, so answers found here are visible there too. The
// clock is kept as a plain pointer and must outlive this client, its copies and their running
// tasks.
GitHubActivityClient::GitHubActivityClient(const GitHubAPIClient &client, std::shared_ptr<RESTRateLimitGate> gate,
                                           const Clock &clock)
    : m_connection(client.connection()), m_cache(client.viewerInlineCommentCache()), m_gate(std::move(gate)),
      m_clock(&clock) {}

// Hands a copy of the client to the coroutine. A member coroutine would hold only the this
// pointer, which would dangle if the client went away before the task finished.
QCoro::Task<std::map<QString, PullRequestViewerActivity>>
GitHubActivityClient::viewerActivities(std::vector<PullRequest> pullRequests, QString viewer) const {
  return runViewerActivities(*this, std::move(pullRequests), std::move(viewer));
}

// The keys of since must be made by PullRequestDeduplicator::identity, or the lookup misses and
// the batch start is used.
QCoro::Task<std::vector<PRActivitySnapshot>>
GitHubActivityClient::activitySnapshots(std::vector<PullRequest> pullRequests, QString viewer,
                                        std::map<QString, QDateTime> since, bool includeInline) const {
  return runActivitySnapshots(*this, std::move(pullRequests), std::move(viewer), std::move(since), includeInline);
}

// Throws when the request as a whole fails. Aliases with errors of their own are missing from the
// returned object, so callers must check each one.
QCoro::Task<QJsonObject> GitHubActivityClient::activityGraphQL(QString fields, QString token) const {
  return runActivityGraphQL(m_connection, std::move(fields), std::move(token));
}

// May throw, and then the answer is unknown rather than false; the bulk operation decides for
// itself to go on without it.
QCoro::Task<bool> GitHubActivityClient::viewerHasInlineComment(PullRequest pullRequest, QString viewer,
                                                               QString token) const {
  return runViewerHasInlineComment(*this, std::move(pullRequest), std::move(viewer), std::move(token));
}

// Throws instead of returning a partial list, which is what lets a snapshot rely on the events it
// gets.
QCoro::Task<std::vector<PRActivityEvent>> GitHubActivityClient::inlineActivity(PullRequest pullRequest, QDateTime since,
                                                                               QString token) const {
  return runInlineActivity(*this, std::move(pullRequest), std::move(since), std::move(token));
}

} // namespace zorvane
