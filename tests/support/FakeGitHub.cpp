/*
 * Answers the GitHub requests of an application under test from a list of pull requests held in
 * memory. Handlers registered in the constructor count each request. The GraphQL and user routes
 * then check the token, and GraphQL bodies go on to one method that picks an answer by how the
 * query text begins. Searches filter the list term by term, while activity queries are read with a
 * regular expression and answered alias by alias. The list and the expected token are shared
 * between the test and the handlers, so both are read and changed under one mutex.
 */
#include "support/FakeGitHub.h"

#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <optional>

namespace zorvane::test {

namespace {

std::string compact(const QJsonObject &object) {
  return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// Converts to UTC first, so the text ends in Z whatever zone the date was in. Qt::ISODate has no
// milliseconds: 10:00:00.750 is written as 10:00:00Z.
QString iso(const QDateTime &date) {
  return date.toUTC().toString(Qt::ISODate);
}

void setJson(httplib::Response &response, const std::string &body) {
  response.set_content(body, "application/json; charset=utf-8");
}

QJsonObject login(const QString &name) {
  return QJsonObject{{"login", name}};
}

// A failure in the GraphQL manner: the body carries null data and an error list, and the HTTP
// status is left alone.
QJsonObject graphQLError(const QString &message) {
  return QJsonObject{{"data", QJsonValue::Null}, {"errors", QJsonArray{QJsonObject{{"message", message}}}}};
}

// Logins are compared without regard to case, as on GitHub, so "Alice" and "alice" are one person.
bool sameLogin(const QString &a, const QString &b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString ownerOf(const QString &repo) {
  return repo.section(QLatin1Char('/'), 0, 0);
}

// Whether the pull request answers one search term; unknown terms match everything.
bool matchesTerm(const FakeGitHub::PullRequest &pr, const QString &term, const QString &viewer) {
  // "@me" stands for the viewer in the value of whichever key is tested.
  const auto me = [&viewer](const QString &value) { return value == QLatin1String("@me") ? viewer : value; };
  // The rest of the term is judged by the same rules and then inverted. Because an unknown term
  // matches everything, an unknown term with a minus in front matches nothing.
  if (term.startsWith(QLatin1Char('-')))
    return !matchesTerm(pr, term.mid(1), viewer);
  const QString key = term.section(QLatin1Char(':'), 0, 0);
  // Takes all that follows the first colon, so later colons stay in the value. A term without a
  // colon has an empty value and its whole text as the key.
  const QString value = me(term.section(QLatin1Char(':'), 1));
  if (key == QLatin1String("author"))
    return sameLogin(pr.author, value);
  if (key == QLatin1String("review-requested"))
    return std::any_of(pr.reviewRequests.begin(), pr.reviewRequests.end(),
                       [&value](const QString &l) { return sameLogin(l, value); });
  // Pull requests here carry no team requests, in line with the empty answer of /user/teams.
  if (key == QLatin1String("team-review-requested"))
    return false;
  if (key == QLatin1String("assignee"))
    return std::any_of(pr.assignees.begin(), pr.assignees.end(),
                       [&value](const QString &l) { return sameLogin(l, value); });
  // Looks in comment bodies alone; titles and review bodies are not searched.
  if (key == QLatin1String("mentions"))
    return std::any_of(pr.comments.begin(), pr.comments.end(), [&value](const FakeGitHub::Comment &c) {
      return c.body.contains(QLatin1Char('@') + value, Qt::CaseInsensitive);
    });
  if (key == QLatin1String("reviewed-by"))
    return std::any_of(pr.reviews.begin(), pr.reviews.end(),
                       [&value](const FakeGitHub::Review &r) { return sameLogin(r.author, value); });
  if (key == QLatin1String("commenter"))
    return std::any_of(pr.comments.begin(), pr.comments.end(),
                       [&value](const FakeGitHub::Comment &c) { return sameLogin(c.author, value); });
  if (key == QLatin1String("repo"))
    return pr.repo.compare(value, Qt::CaseInsensitive) == 0;
  if (key == QLatin1String("org") || key == QLatin1String("user"))
    return sameLogin(ownerOf(pr.repo), value);
  // Other "is:" values, such as "is:pr", fall through to the match at the end.
  if (key == QLatin1String("is") && value == QLatin1String("open"))
    return pr.state == QLatin1String("OPEN");
  return true;
}

// Builds the fields that a search result shows. activityNode starts from the same object, so a
// field added here appears in both answers.
QJsonObject searchNode(const FakeGitHub::PullRequest &pr, const QUrl &root) {
  QJsonArray labels;
  for (const QString &label : pr.labels)
    labels.append(QJsonObject{{"name", label}});
  QJsonArray assignees;
  for (const QString &assignee : pr.assignees)
    assignees.append(login(assignee));
  QJsonArray requests;
  for (const QString &reviewer : pr.reviewRequests)
    requests.append(QJsonObject{{"requestedReviewer", login(reviewer)}});
  // Keeps the server's own address and swaps the path, so avatars are fetched from the /avatars
  // route of this fake and not from the internet.
  QUrl avatar = root;
  avatar.setPath(QStringLiteral("/avatars/") + pr.author + QStringLiteral(".png"));
  // An empty review decision becomes JSON null. The head commit id is the SHA-1 of the repository
  // name followed by the number, which gives 40 hex digits that stay the same from one answer to
  // the next.
  return QJsonObject{
      {"number", pr.number},
      {"title", pr.title},
      {"url", QStringLiteral("https://github.com/%1/pull/%2").arg(pr.repo).arg(pr.number)},
      {"isDraft", pr.isDraft},
      {"createdAt", iso(pr.createdAt)},
      {"updatedAt", iso(pr.updatedAt)},
      {"reviewDecision", pr.reviewDecision.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(pr.reviewDecision)},
      {"headRefName", QStringLiteral("topic-%1").arg(pr.number)},
      {"headRefOid", QString::fromLatin1(QCryptographicHash::hash(pr.repo.toUtf8() + QByteArray::number(pr.number),
                                                                  QCryptographicHash::Sha1)
                                             .toHex())},
      {"baseRefOid", QStringLiteral("0000000000000000000000000000000000000000")},
      {"changedFiles", 3},
      {"repository", QJsonObject{{"nameWithOwner", pr.repo}, {"isArchived", false}}},
      {"author", QJsonObject{{"login", pr.author}, {"avatarUrl", avatar.toString()}}},
      {"labels", QJsonObject{{"nodes", labels}}},
      {"assignees", QJsonObject{{"nodes", assignees}}},
      {"comments", QJsonObject{{"totalCount", qint64(pr.comments.size())}}},
      {"reviewRequests", QJsonObject{{"nodes", requests}}},
      {"statusCheckRollup", QJsonValue::Null},
  };
}

// One aliased field of an activity document.
struct ActivityField {
  QString alias;
  // Owner and name joined by a slash, the form that PullRequest::repo has.
  QString repo;
  qint64 number = 0;
  // True when the field asks for what the viewer has done, false when it asks for the timeline.
  bool viewerActivity = false;
  // Stays invalid when no date was found, and activityNode then leaves nothing out on account of
  // age.
  QDateTime since;
};

// Finds the fields by pattern, without parsing GraphQL. The pattern fixes the line breaks and the
// indentation of the document, so a change in how the application lays out this query must be
// followed here, or the field is not found and its alias is missing from the answer. The first
// word inside pullRequest, "opinion" or "number", tells the two kinds of field apart.
std::vector<ActivityField> activityFields(const QString &query) {
  static const QRegularExpression field(QStringLiteral(
      R"re((p\d+): repository\(owner: "((?:[^"\\]|\\.)*)", name: "((?:[^"\\]|\\.)*)"\) \{\n  pullRequest\(number: (\d+)\) \{\n    (opinion|number))re"));
  static const QRegularExpression since(QStringLiteral(R"re(since: "([^"]+)")re"));
  std::vector<ActivityField> fields;
  auto matches = field.globalMatch(query);
  while (matches.hasNext()) {
    const QRegularExpressionMatch m = matches.next();
    ActivityField f{m.captured(1),
                    m.captured(2) + QLatin1Char('/') + m.captured(3),
                    m.captured(4).toLongLong(),
                    m.captured(5) == QLatin1String("opinion"),
                    {}};
    // The search starts behind this field's opening, so a date belonging to an earlier field is
    // not picked up.
    const QRegularExpressionMatch s = since.match(query, m.capturedEnd());
    if (!f.viewerActivity && s.hasMatch())
      f.since = QDateTime::fromString(s.captured(1), Qt::ISODate);
    fields.push_back(f);
  }
  return fields;
}

// Describes the viewer's own part in a pull request. Reviews are limited to the viewer's, while
// comments are listed for every author along with the login.
QJsonObject viewerActivityNode(const FakeGitHub::PullRequest &pr, const QString &viewer) {
  QJsonArray opinion, reviews, comments;
  for (const FakeGitHub::Review &review : pr.reviews) {
    if (!sameLogin(review.author, viewer))
      continue;
    // Each review other than a plain comment replaces the one before, so the last in list order
    // counts. APPROVED followed by COMMENTED leaves APPROVED as the opinion.
    if (review.state != QLatin1String("COMMENTED"))
      opinion = QJsonArray{QJsonObject{{"state", review.state}}};
    reviews.append(
        QJsonObject{{"state", review.state}, {"bodyText", review.body}, {"comments", QJsonObject{{"totalCount", 0}}}});
  }
  for (const FakeGitHub::Comment &comment : pr.comments)
    comments.append(QJsonObject{{"author", login(comment.author)}});
  // Everything fits in one page, so a client that pages backwards stops after the first answer.
  const QJsonObject noEarlierPage{{"hasPreviousPage", false}, {"startCursor", QJsonValue::Null}};
  return QJsonObject{
      {"opinion", QJsonObject{{"nodes", opinion}}},
      {"reviews", QJsonObject{{"totalCount", reviews.size()}, {"nodes", reviews}, {"pageInfo", noEarlierPage}}},
      {"reviewThreads", QJsonObject{{"totalCount", 0}}},
      {"comments", QJsonObject{{"nodes", comments}, {"pageInfo", noEarlierPage}}},
  };
}

// Extends the search node with the state, the head commit's people and the timeline. Timeline
// items come in groups, comments first, then reviews, then the closing event, and are not sorted
// by date across the groups.
QJsonObject activityNode(const FakeGitHub::PullRequest &pr, const QString &viewer, const QDateTime &since,
                         const QUrl &root) {
  QJsonObject node = searchNode(pr, root);
  node.insert("state", pr.state);
  // Counts the viewer's reviews over the whole life of the pull request; `since` limits only the
  // timeline.
  const qint64 viewerReviews =
      std::count_if(pr.reviews.begin(), pr.reviews.end(),
                    [&viewer](const FakeGitHub::Review &r) { return sameLogin(r.author, viewer); });
  node.insert("reviews", QJsonObject{{"totalCount", viewerReviews}});
  // The pull request's author also serves as author and committer of its head commit.
  const QJsonObject author{{"user", login(pr.author)}};
  node.insert("headCommit",
              QJsonObject{{"nodes", QJsonArray{QJsonObject{
                                        {"commit", QJsonObject{{"committer", author}, {"author", author}}}}}}});
  QJsonArray items;
  for (const FakeGitHub::Comment &comment : pr.comments) {
    // The limit is inclusive: a comment made exactly at `since` is still listed. Reviews and the
    // closing event follow the same rule.
    if (!since.isValid() || comment.createdAt >= since)
      items.append(QJsonObject{{"__typename", "IssueComment"},
                               {"id", comment.id},
                               {"createdAt", iso(comment.createdAt)},
                               {"body", comment.body},
                               {"author", login(comment.author)}});
  }
  for (const FakeGitHub::Review &review : pr.reviews) {
    if (!since.isValid() || review.submittedAt >= since)
      items.append(QJsonObject{{"__typename", "PullRequestReview"},
                               {"id", review.id},
                               {"submittedAt", iso(review.submittedAt)},
                               {"state", review.state},
                               {"body", review.body},
                               {"author", login(review.author)}});
  }
  // A pull request that is not open gets one closing event, dated by closedAt. MERGED gives a
  // MergedEvent and other states a ClosedEvent, with the author as the actor in both cases.
  if (pr.state != QLatin1String("OPEN") && (!since.isValid() || pr.closedAt >= since)) {
    const QString type =
        pr.state == QLatin1String("MERGED") ? QStringLiteral("MergedEvent") : QStringLiteral("ClosedEvent");
    items.append(QJsonObject{{"__typename", type},
                             {"id", QStringLiteral("%1_%2").arg(type).arg(pr.number)},
                             {"createdAt", iso(pr.closedAt)},
                             {"actor", login(pr.author)}});
  }
  node.insert("timelineItems",
              QJsonObject{{"pageInfo", QJsonObject{{"hasNextPage", false}, {"endCursor", QJsonValue::Null}}},
                          {"nodes", items}});
  return node;
}

// Draws a plain square whose colour comes from a hash of the name, so a person keeps the same
// colour between requests. The remainder keeps the hue within 0 to 359, the range QColor accepts.
QByteArray avatarPNG(const std::string &name) {
  QImage image(64, 64, QImage::Format_RGB32);
  const uint hue = qHash(QByteArray::fromStdString(name)) % 360;
  image.fill(QColor::fromHsv(int(hue), 140, 200));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

} // namespace

FakeGitHub::FakeGitHub(QString viewer) : m_viewer(std::move(viewer)) {
  m_server.setRecording(false);
  // Requests are counted before the token is checked, so refused ones are part of both totals.
  m_server.on("POST", "/graphql", [this](const httplib::Request &request, httplib::Response &response) {
    ++m_requests;
    ++m_graphQL;
    // By now authorized() has filled in the 401 answer, so nothing may be written over it.
    if (!authorized(request, response))
      return;
    setJson(response, graphQL(request.body));
  });
  m_server.on("GET", "/user", [this](const httplib::Request &request, httplib::Response &response) {
    ++m_requests;
    if (!authorized(request, response))
      return;
    setJson(response, compact(QJsonObject{{"login", m_viewer}, {"id", 1}}));
  });
  // Answers whether or not the token is right, as do the routes below.
  m_server.on("GET", "/user/teams", [this](const httplib::Request &, httplib::Response &response) {
    ++m_requests;
    setJson(response, "[]");
  });
  // The inbox is empty on every poll and its Last-Modified never changes. X-Poll-Interval is
  // GitHub's way of naming the seconds a client should wait between polls.
  m_server.on("GET", "/notifications", [this](const httplib::Request &, httplib::Response &response) {
    ++m_requests;
    response.set_header("Last-Modified", "Mon, 01 Apr 2024 10:00:00 GMT");
    response.set_header("X-Poll-Interval", "60");
    setJson(response, "[]");
  });
  // Review comments are not modelled, so each list is empty, but they get a counter of their own
  // for tests that check how often they are fetched.
  m_server.on("GET", R"(/repos/[^/]+/[^/]+/pulls/\d+/comments)",
              [this](const httplib::Request &, httplib::Response &response) {
                ++m_requests;
                ++m_reviewCommentLists;
                setJson(response, "[]");
              });
  // The captured part is the login without ".png", matching the addresses searchNode writes.
  m_server.on("GET", R"(/avatars/([^/]+)\.png)", [this](const httplib::Request &request, httplib::Response &response) {
    ++m_requests;
    const std::string png = avatarPNG(request.matches[1]).toStdString();
    response.set_content(png, "image/png");
  });
}

void FakeGitHub::start() {
  m_server.start();
}

// Replaces the whole list. An answer being built holds the same lock, so it sees either the old
// list or the new one.
void FakeGitHub::setPullRequests(std::vector<PullRequest> pullRequests) {
  std::lock_guard lock(m_mutex);
  m_pullRequests = std::move(pullRequests);
}

// Returns false and changes nothing when no pull request has this number in this repository. The
// name must match in case here, unlike in the lookups made for queries.
bool FakeGitHub::addReview(const QString &repo, qint64 number, Review review) {
  std::lock_guard lock(m_mutex);
  for (PullRequest &pr : m_pullRequests) {
    if (pr.repo == repo && pr.number == number) {
      // The update time moves forward only, so a review dated in the past leaves it alone. It has
      // to be read before the review is moved into the list on the next line.
      pr.updatedAt = std::max(pr.updatedAt, review.submittedAt);
      pr.reviews.push_back(std::move(review));
      return true;
    }
  }
  return false;
}

// Runs `change` with the lock held, so requests that need the list wait until it returns. The
// reference must not be kept for later, when nothing would guard it.
void FakeGitHub::edit(const std::function<void(std::vector<PullRequest> &)> &change) {
  std::lock_guard lock(m_mutex);
  change(m_pullRequests);
}

// An empty token turns the check off, and requests then pass with or without a header.
void FakeGitHub::expectToken(QString token) {
  std::lock_guard lock(m_mutex);
  m_token = std::move(token);
}

// The header must be exactly "Bearer " and the token. The lock is given up on return, before the
// handler goes on to graphQL(), which takes it for itself.
bool FakeGitHub::authorized(const httplib::Request &request, httplib::Response &response) {
  std::lock_guard lock(m_mutex);
  if (m_token.isEmpty())
    return true;
  if (request.get_header_value("Authorization") == "Bearer " + m_token.toStdString())
    return true;
  ++m_unauthorized;
  response.status = 401;
  setJson(response, R"({"message":"Bad credentials"})");
  return false;
}

// A body that is not a JSON object yields an empty query, which matches none of the known
// beginnings and ends in the error at the bottom.
std::string FakeGitHub::graphQL(const std::string &body) {
  const QJsonObject request = QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
  const QString query = request.value("query").toString();
  const QJsonObject variables = request.value("variables").toObject();
  const QUrl root = url();
  // Held until the answer is complete, because the hits below are pointers into the list and a
  // change to it could leave them dangling.
  std::lock_guard lock(m_mutex);

  if (query.startsWith(QLatin1String("query PullRequests("))) {
    ++m_searches;
    // Terms are split at spaces and all of them must match. An empty search has no terms and so
    // finds every pull request.
    const QStringList terms = variables.value("search").toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    std::vector<const PullRequest *> hits;
    for (const PullRequest &pr : m_pullRequests) {
      if (std::all_of(terms.begin(), terms.end(), [&](const QString &t) { return matchesTerm(pr, t, m_viewer); }))
        hits.push_back(&pr);
    }
    // The cursor is simply the offset of the next hit as text. A missing or null cursor reads as
    // an empty string, which converts to 0, the first page.
    const int offset = variables.value("after").toString().toInt();
    // Pages hold up to 100 hits. With 250, the first ends at cursor "100" and the second at "200";
    // the third runs from 200 to 250 and reports no next page.
    const int end = std::min<int>(offset + 100, int(hits.size()));
    QJsonArray nodes;
    for (int i = offset; i < end; ++i)
      nodes.append(searchNode(*hits[i], root));
    QJsonObject pageInfo{{"hasNextPage", end < int(hits.size())},
                         {"endCursor", end < int(hits.size()) ? QJsonValue(QString::number(end)) : QJsonValue()}};
    return compact(
        QJsonObject{{"data", QJsonObject{{"viewer", login(m_viewer)},
                                         {"search", QJsonObject{{"nodes", nodes}, {"pageInfo", pageInfo}}}}}});
  }

  if (query.startsWith(QLatin1String("query RequiredChecks("))) {
    QJsonObject data;
    // Walks number0, number1 and so on up to the first one missing, and answers each under p0, p1
    // and so on. With number0 and number2 alone, just p0 is answered.
    for (int i = 0; variables.contains(QStringLiteral("number%1").arg(i)); ++i)
      data.insert(QStringLiteral("p%1").arg(i),
                  QJsonObject{{"pullRequest", QJsonObject{{"headRefOid", QString(40, QLatin1Char('0'))},
                                                          {"statusCheckRollup", QJsonValue::Null}}}});
    return compact(QJsonObject{{"data", data}});
  }

  if (query.startsWith(QLatin1String("query NotificationActivity"))) {
    QJsonObject data;
    const std::vector<ActivityField> fields = activityFields(query);
    // A document counts as one scan however many timeline fields it holds, and one that asks
    // solely for the viewer's own activity is not counted.
    if (std::any_of(fields.begin(), fields.end(), [](const ActivityField &f) { return !f.viewerActivity; }))
      ++m_activityScans;
    for (const ActivityField &field : fields) {
      const auto pr = std::find_if(m_pullRequests.begin(), m_pullRequests.end(), [&field](const PullRequest &p) {
        return p.repo.compare(field.repo, Qt::CaseInsensitive) == 0 && p.number == field.number;
      });
      // An unknown pull request gives null under its alias, and the other fields are still
      // answered.
      if (pr == m_pullRequests.end()) {
        data.insert(field.alias, QJsonValue::Null);
        continue;
      }
      const QJsonObject node =
          field.viewerActivity ? viewerActivityNode(*pr, m_viewer) : activityNode(*pr, m_viewer, field.since, root);
      data.insert(field.alias, QJsonObject{{"pullRequest", node}});
    }
    return compact(QJsonObject{{"data", data}});
  }

  if (query.startsWith(QLatin1String("query Organizations")))
    return compact(QJsonObject{
        {"data", QJsonObject{{"viewer", QJsonObject{{"organizations", QJsonObject{{"nodes", QJsonArray()}}}}}}}});

  // A query the application newly starts to send fails visibly here until an answer is added
  // above.
  return compact(graphQLError(QStringLiteral("This fake does not answer that query.")));
}

// Makes the same list for the same arguments, with nothing random, so counts can be worked out
// from the index.
std::vector<FakeGitHub::PullRequest> FakeGitHub::generated(int count, const QString &viewer, const QDateTime &now) {
  static const QStringList repos{QStringLiteral("acme/web"), QStringLiteral("acme/api"), QStringLiteral("acme/cli"),
                                 QStringLiteral("tools/build"), QStringLiteral("tools/docs")};
  static const QStringList people{QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("carol"),
                                  QStringLiteral("dave")};
  std::vector<PullRequest> result;
  for (int i = 0; i < count; ++i) {
    PullRequest pr;
    pr.repo = repos[i % repos.size()];
    // Numbers run on across repositories, so no two generated pull requests share one.
    pr.number = 1000 + i;
    pr.title = QStringLiteral("Change number %1 to the %2 code").arg(i).arg(pr.repo.section(QLatin1Char('/'), 1));
    // Creation dates lie 1 to 30 days back.
    pr.createdAt = now.addDays(-(i % 30) - 1);
    // Updates lie 1 to 500 minutes back: index 0 gives 60 seconds and index 499 gives 30,000. That
    // is under a day, so an update always falls after the creation.
    pr.updatedAt = now.addSecs(-60 * (i % 500) - 60);
    // A third each is written by the viewer, waits for the viewer's review or is assigned to the
    // viewer. For example, index 1 is bob's with a review request and index 2 is dave's with the
    // viewer as assignee.
    switch (i % 3) {
    case 0:
      pr.author = viewer;
      break;
    case 1:
      pr.author = people[i % people.size()];
      pr.reviewRequests = {viewer};
      break;
    default:
      pr.author = people[(i + 1) % people.size()];
      pr.assignees = {viewer};
      break;
    }
    if (i % 7 == 0)
      pr.labels = {QStringLiteral("bug")};
    result.push_back(std::move(pr));
  }
  return result;
}

} // namespace zorvane::test
