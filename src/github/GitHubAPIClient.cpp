/*
 * Fetches pull requests, required check results, teams, members, logins and organizations from
 * GitHub and turns failures into text for the user. Each request gets a token from the connection,
 * sends GraphQL or REST through it, then decodes the body into plain values. The search pages by
 * cursor and reports failure by throwing. The other requests use the non-throwing connection calls
 * and answer failure with an empty, missing or partial result, so their callers must read the
 * result itself. Errors that do escape are meant to pass through userFacingMessage, which picks
 * the text by exception type.
 */
#include "github/GitHubAPIClient.h"

#include "auth/GitHubAuthError.h"
#include "auth/GitHubCLIAuthError.h"
#include "auth/GitHubOAuthError.h"
#include "github/GitHubDecoding.h"
#include "github/GitHubPath.h"
#include "github/GitHubQueries.h"
#include "inbox/PullRequestDeduplicator.h"
#include "inbox/QueryPlan.h"
#include "platform/HttpTransportError.h"
#include "platform/Json.h"

#include <QTextBoundaryFinder>
#include <QUrl>

namespace zorvane {

namespace {

// Used both as the requested size and as the end test: a page with fewer records than this counts
// as the last. GitHub caps per_page at 100, so with 101 here a full page of 100 would look short
// and end the lookup after one request.
constexpr int pageSize = 100;
// Bounds the REST loops at 20 requests, that is 20 × 100 = 2,000 records.
constexpr int maximumLookupPages = 20;

// The noreturn mark lets decodePage end with this call instead of a return value.
[[noreturn]] void throwInvalidResponse() {
  throw GitHubAuthError(GitHubAuthError::invalidResponse);
}

// ---- search ----

struct DecodedPage {
  QString login;
  std::vector<PullRequest> pullRequests;
  bool hasNextPage = false;
  std::optional<QString> endCursor;
};

// Returns a page only when login, search, nodes and page info are all there. Otherwise it throws
// the first GraphQL error message, or invalidResponse when there is none. A DecodingError from a
// wrong type passes through to the caller.
DecodedPage decodePage(const QByteArray &body) {
  const json::Value envelope = json::Value::parse(body);
  // Decoded whole first: a wrong type anywhere fails the page.
  std::optional<QString> login;
  // Two levels of absence: the outer optional is a missing list, the inner one a null entry in the
  // list. The first fails the page, the second is skipped.
  std::optional<std::vector<std::optional<GitHubPullRequestNode>>> nodes;
  std::optional<GitHubPageInfo> pageInfo;
  bool hasSearch = false;
  const json::Value data = envelope["data"];
  if (!data.isAbsentOrNull()) {
    const json::Value viewer = data["viewer"];
    if (!viewer.isAbsentOrNull())
      login = viewer.required<QString>("login");
    const json::Value search = data["search"];
    if (!search.isAbsentOrNull()) {
      hasSearch = true;
      nodes = GitHubDecoding::optionalNodes<GitHubPullRequestNode>(search, "nodes");
      pageInfo = search.optional<GitHubPageInfo>("pageInfo");
    }
  }
  std::vector<QString> messages;
  const json::Value errors = envelope["errors"];
  if (!errors.isAbsentOrNull()) {
    for (const json::Value &error : errors.elements())
      messages.push_back(error.required<QString>("message"));
  }

  // Complete data wins over reported errors, since a GraphQL answer may carry both. hasNextPage is
  // itself optional, and this tests its presence, not its value, so a last page holding false
  // passes too.
  if (login && hasSearch && nodes && pageInfo && pageInfo->hasNextPage) {
    DecodedPage page;
    page.login = *login;
    for (const auto &node : *nodes) {
      if (!node)
        continue;
      // A node that yields no model is dropped without failing the page.
      if (auto pr = node->model())
        page.pullRequests.push_back(std::move(*pr));
    }
    page.hasNextPage = *pageInfo->hasNextPage;
    page.endCursor = pageInfo->endCursor;
    return page;
  }
  if (!messages.empty())
    throw GitHubGraphQLError(messages.front());
  throwInvalidResponse();
}

// The parameters are values because the coroutine still needs them after it suspends; references
// could dangle by then.
QCoro::Task<DecodedPage> fetchPage(GitHubConnection connection, QString search, std::optional<QString> after,
                                   QString token) {
  QJsonObject variables{{QStringLiteral("search"), search}};
  // The first request leaves the variable out, which starts the search at its beginning.
  if (after)
    variables.insert(QStringLiteral("after"), *after);
  HttpRequest request = connection.graphQLRequest(token, GitHubQueries::pullRequestSearch(), variables);
  const HttpResponse response = co_await connection.send(std::move(request));
  // The body of an error status is not decoded, so a message inside it does not reach the user.
  if (!response.isSuccess())
    throwInvalidResponse();
  co_return decodePage(response.body);
}

// Collects the pages one after another with a single token taken at the start. An exception on a
// later page discards the earlier ones.
QCoro::Task<GitHubPullRequestResponse> runSearch(GitHubConnection connection, QString search) {
  const QString token = co_await connection.accessToken();
  std::optional<QString> login;
  std::optional<QString> cursor;
  std::vector<PullRequest> pullRequests;
  for (int pagesBefore = 0;; ++pagesBefore) {
    DecodedPage page = co_await fetchPage(connection, search, cursor, token);
    if (!login)
      login = page.login;
    for (PullRequest &pr : page.pullRequests)
      pullRequests.push_back(std::move(pr));
    if (!page.hasNextPage)
      break;
    // More pages without a cursor cannot be followed: a missing cursor would leave "after" out of
    // the next request and fetch the first page again.
    if (!page.endCursor || page.endCursor->isEmpty())
      throwInvalidResponse();
    // A twentieth page that still has more fails the search: no partial result.
    if (pagesBefore + 1 >= GitHubAPIClient::maximumSearchPages)
      throwInvalidResponse();
    cursor = page.endCursor;
  }
  // The login is set here, because the loop body ran at least once and decodePage returns only
  // pages that have one. Duplicates are removed across the joined pages, since results can shift
  // from one page to another between requests.
  co_return GitHubPullRequestResponse{*login, PullRequestDeduplicator::byURL(pullRequests)};
}

// ---- required checks ----

struct CheckTarget {
  PullRequest pullRequest;
  // The two halves of the repository name, kept apart because the query takes them as separate
  // variables.
  QString owner;
  QString name;
};

// Both fields may be missing from an otherwise usable answer; runCheckSummaries turns a missing
// rollup into unknown.
struct CheckAnswer {
  std::optional<QString> headRefOid;
  std::optional<GitHubStatusCheckRollup> statusCheckRollup;
};

// alias -> the answer's pull request (none: no usable pull request under that alias)
std::map<QString, std::optional<CheckAnswer>> decodeCheckAnswers(const QByteArray &body) {
  std::map<QString, std::optional<CheckAnswer>> answers;
  // The errors list is not read, so aliases that did resolve still count when others failed. A
  // wrong type under one alias throws and costs the whole batch.
  const json::Value data = json::Value::parse(body)["data"];
  if (data.isAbsentOrNull())
    return answers;
  for (const QString &alias : data.keys()) {
    const json::Value repository = data[alias];
    // Stays empty for a null repository or pull request. The alias is still entered, and the
    // caller treats it like a missing one.
    std::optional<CheckAnswer> answer;
    if (!repository.isAbsentOrNull()) {
      const json::Value pullRequest = repository["pullRequest"];
      if (!pullRequest.isAbsentOrNull())
        answer = CheckAnswer{pullRequest.optional<QString>("headRefOid"),
                             pullRequest.optional<GitHubStatusCheckRollup>("statusCheckRollup")};
    }
    answers.emplace(alias, std::move(answer));
  }
  return answers;
}

// A pull request without an entry in the result got no usable answer; one marked unknown was
// answered, but without checks that can be relied on for its commit.
QCoro::Task<std::map<QString, PullRequestCheckSummary>> runCheckSummaries(GitHubConnection connection,
                                                                          std::vector<PullRequest> pullRequests) {
  std::vector<CheckTarget> targets;
  // Duplicates go first, so that a pull request takes up one place in the batches.
  for (PullRequest &pr : PullRequestDeduplicator::byURL(pullRequests)) {
    const QStringList pieces = pr.repo.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Anything but two non-empty pieces is skipped: "owner" and "a/b/c" get no summary, while
    // "owner/name/" still passes because empty pieces are ignored.
    if (pieces.size() == 2)
      targets.push_back({std::move(pr), pieces[0], pieces[1]});
  }
  std::map<QString, PullRequestCheckSummary> summaries;
  // Leaves before a token is requested when there is nothing to ask.
  if (targets.empty())
    co_return summaries;

  const std::optional<QString> token = co_await connection.tryAccessToken();
  if (!token)
    co_return summaries;

  const int batchSize = GitHubAPIClient::checkSummaryBatchSize;
  for (std::size_t start = 0; start < targets.size(); start += batchSize) {
    // The last batch may be shorter, and the query is built for exactly this count. With a batch
    // size of 20, for example, 45 targets would go out as 20, 20 and 5.
    const int count = static_cast<int>(std::min<std::size_t>(batchSize, targets.size() - start));
    QJsonObject variables;
    for (int i = 0; i < count; ++i) {
      const CheckTarget &target = targets[start + i];
      // Numbering restarts at 0 in each batch. The names owner0, repo0, number0 and the alias p0
      // read below must match what GitHubQueries::requiredChecks builds.
      const QString index = QString::number(i);
      variables.insert(QStringLiteral("owner") + index, target.owner);
      variables.insert(QStringLiteral("repo") + index, target.name);
      variables.insert(QStringLiteral("number") + index, target.pullRequest.number);
    }
    HttpRequest request = connection.graphQLRequest(*token, GitHubQueries::requiredChecks(count), variables);

    // A failed batch adds nothing; the next one follows.
    const std::optional<HttpResponse> response = co_await connection.trySend(std::move(request));
    if (!response || !response->isSuccess())
      continue;
    // The batch is decoded completely before a summary is stored, so a malformed answer leaves no
    // half-filled batch behind.
    std::map<QString, std::optional<CheckAnswer>> answers;
    try {
      answers = decodeCheckAnswers(response->body);
    } catch (const json::DecodingError &) {
      continue;
    }

    for (int i = 0; i < count; ++i) {
      const PullRequest &pr = targets[start + i].pullRequest;
      // The alias leads back to the target by position: in a batch with start 20, p3 belongs to
      // targets[23].
      auto it = answers.find(QStringLiteral("p") + QString::number(i));
      if (it == answers.end() || !it->second)
        continue;
      const CheckAnswer &answer = *it->second;
      PullRequestCheckSummary summary;
      // Without a known head commit the comparison is skipped and the rollup accepted. With one, a
      // missing headRefOid also counts as different.
      if (pr.headCommitOID && answer.headRefOid != pr.headCommitOID)
        summary = PullRequestCheckSummary::unknown; // the checks belong to another commit
      else if (!answer.statusCheckRollup)
        summary = PullRequestCheckSummary::unknown;
      else
        summary = answer.statusCheckRollup->summary();
      // Keyed by the deduplicator's identity, not by the alias, which repeats in every batch.
      summaries.insert_or_assign(PullRequestDeduplicator::identity(pr), summary);
    }
  }
  co_return summaries;
}

// ---- REST lookups ----

GitHubConnection::QueryItems pageItems(int page) {
  // GitHub numbers REST pages from 1, which is why the loops below start there.
  return {{QStringLiteral("per_page"), QString::number(pageSize)}, {QStringLiteral("page"), QString::number(page)}};
}

// An error status keeps the teams of earlier pages and passes false with them. No response, or a
// page that does not decode, drops them and returns the default value. A finished loop passes
// true.
QCoro::Task<GitHubReviewTeams> runReviewTeams(GitHubConnection connection) {
  const std::optional<QString> token = co_await connection.tryAccessToken();
  if (!token)
    co_return GitHubReviewTeams{};
  std::vector<QString> teams;
  for (int page = 1; page <= maximumLookupPages; ++page) {
    HttpRequest request = connection.restRequest(*token, QStringLiteral("/user/teams"), pageItems(page));
    const std::optional<HttpResponse> response = co_await connection.trySend(std::move(request));
    if (!response)
      co_return GitHubReviewTeams{};
    if (!response->isSuccess())
      co_return GitHubReviewTeams{QueryPlan::normalizedTeams(teams), false};
    std::size_t records = 0;
    try {
      for (const json::Value &record : json::Value::parse(response->body).elements()) {
        // Counts raw records, not added teams: a page of 100 with three lacking an organization
        // must still count as full, or the next page would not be requested.
        ++records;
        const QString slug = record.required<QString>("slug");
        if (auto organization = record.optional<GitHubOrganization>("organization"))
          teams.push_back(organization->login + QLatin1Char('/') + slug);
      }
    } catch (const json::DecodingError &) {
      co_return GitHubReviewTeams{};
    }
    // A full page may also be the last. With exactly 100 teams, a second request returns 0 records
    // and ends the loop here.
    if (records < pageSize)
      break;
  }
  co_return GitHubReviewTeams{QueryPlan::normalizedTeams(teams), true};
}

// None means the members could not be determined; an empty list means the team has none. A failure
// on any page discards the logins already read.
QCoro::Task<std::optional<std::vector<QString>>> runTeamMembers(GitHubConnection connection, QString team) {
  const QStringList pieces = team.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  // Validated, not only encoded: the URL layer would resolve "." and ".." segments.
  if (pieces.size() != 2 || !GitHubPath::isName(pieces[0]) || !GitHubPath::isName(pieces[1]))
    co_return std::nullopt;
  const std::optional<QString> token = co_await connection.tryAccessToken();
  if (!token)
    co_return std::nullopt;
  const QString path = QStringLiteral("/orgs/") + GitHubPath::segment(pieces[0]) + QStringLiteral("/teams/") +
                       GitHubPath::segment(pieces[1]) + QStringLiteral("/members");
  std::vector<QString> logins;
  for (int page = 1; page <= maximumLookupPages; ++page) {
    HttpRequest request = connection.restRequest(*token, path, pageItems(page));
    const std::optional<HttpResponse> response = co_await connection.trySend(std::move(request));
    if (!response || !response->isSuccess())
      co_return std::nullopt;
    std::size_t records = 0;
    try {
      for (const json::Value &record : json::Value::parse(response->body).elements()) {
        ++records;
        logins.push_back(record.required<QString>("login"));
      }
    } catch (const json::DecodingError &) {
      co_return std::nullopt;
    }
    if (records < pageSize)
      break;
  }
  co_return logins;
}

QCoro::Task<std::optional<QString>> runCurrentLogin(GitHubConnection connection) {
  const std::optional<QString> token = co_await connection.tryAccessToken();
  if (!token)
    co_return std::nullopt;
  HttpRequest request = connection.restRequest(*token, QStringLiteral("/user"));
  const std::optional<HttpResponse> response = co_await connection.trySend(std::move(request));
  if (!response || !response->isSuccess())
    co_return std::nullopt;
  // The operand of co_return is evaluated inside the try, so a body without a login is caught and
  // gives none.
  try {
    co_return json::Value::parse(response->body).required<QString>("login");
  } catch (const json::DecodingError &) {
    co_return std::nullopt;
  }
}

// Callers cannot tell failure from having no organizations: both give an empty list. It sends one
// request and follows no further pages.
QCoro::Task<std::vector<QString>> runOrganizations(GitHubConnection connection) {
  const std::optional<QString> token = co_await connection.tryAccessToken();
  if (!token)
    co_return std::vector<QString>{};
  HttpRequest request = connection.graphQLRequest(*token, GitHubQueries::organizations());
  const std::optional<HttpResponse> response = co_await connection.trySend(std::move(request));
  if (!response || !response->isSuccess())
    co_return std::vector<QString>{};
  std::vector<QString> logins;
  try {
    // Each level is required, so an answer with errors and no data ends in the catch below.
    const json::Value nodes = json::Value::parse(response->body)
                                  .required<json::Value>("data")
                                  .required<json::Value>("viewer")
                                  .required<json::Value>("organizations")
                                  .required<json::Value>("nodes");
    // Null nodes are skipped, but one node that does not decode empties the whole result.
    for (const json::Value &node : nodes.elements()) {
      if (!node.isAbsentOrNull())
        logins.push_back(node.as<GitHubOrganization>().login);
    }
  } catch (const json::DecodingError &) {
    co_return std::vector<QString>{};
  }
  co_return logins;
}

// ---- messages ----

QString transportMessage(HttpTransportError::Kind kind) {
  using Kind = HttpTransportError::Kind;
  // There is no default label, so a compiler that checks switches can point out a newly added
  // kind. The last three kinds share the general text below.
  switch (kind) {
  case Kind::NotConnected:
    return QStringLiteral("No internet connection.");
  case Kind::ConnectionLost:
    return QStringLiteral("Network connection lost. Try refreshing.");
  case Kind::TimedOut:
    return QStringLiteral("GitHub request timed out. Try refreshing.");
  case Kind::CannotFindHost:
  case Kind::CannotConnectToHost:
    return QStringLiteral("Can't connect to GitHub.");
  case Kind::SecureConnectionFailed:
    return QStringLiteral("Can't establish a secure connection to GitHub.");
  case Kind::Cancelled:
    return QStringLiteral("GitHub request was cancelled.");
  case Kind::UnsafeRequest:
  case Kind::ResponseTooLarge:
  case Kind::Other:
    break;
  }
  return QStringLiteral("GitHub network request failed. Try refreshing.");
}

QString authMessage(GitHubAuthError::Case value) {
  switch (value) {
  case GitHubAuthError::missingClientID:
    return QStringLiteral("GitHub sign-in is not configured.");
  case GitHubAuthError::invalidResponse:
    return QStringLiteral("GitHub returned an unexpected response.");
  case GitHubAuthError::authorizationExpired:
  case GitHubAuthError::refreshUnavailable:
    return QStringLiteral("GitHub sign-in expired. Sign in again.");
  case GitHubAuthError::authorizationDenied:
    return QStringLiteral("GitHub access was denied. Sign in again.");
  }
  // Reached only by a value that matches no case above.
  return QStringLiteral("GitHub returned an unexpected response.");
}

// One line, trimmed, at most 160 user-perceived characters.
QString tidied(QString text) {
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  text = text.trimmed();
  // Blank input gets a general text, which userFacingMessage relies on when it passes an empty
  // string.
  if (text.isEmpty())
    return QStringLiteral("GitHub request failed.");
  constexpr int limit = 160;
  // Walks by grapheme so that the cut cannot split an emoji or separate a letter from its accent.
  // Positions are UTF-16 indexes, as left() expects.
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  int cut = -1;
  while (graphemes.toNextBoundary() != -1) {
    ++count;
    // Remembers the end of character 159, leaving room for the ellipsis. A text of 160 characters
    // is returned whole; at the 161st the result becomes 159 characters plus the ellipsis, again
    // 160.
    if (count == limit - 1)
      cut = graphemes.position();
    if (count > limit)
      return text.left(cut) + QChar(0x2026);
  }
  return text;
}

} // namespace

GitHubAPIClient::GitHubAPIClient(GitHubConnection connection)
    : m_connection(std::move(connection)), m_inlineCommentCache(std::make_shared<ViewerInlineCommentCache>()) {}

// Delegates, so that the inline comment cache is created in one place.
GitHubAPIClient::GitHubAPIClient(AccessTokenProvider tokenProvider, std::shared_ptr<HttpTransport> transport,
                                 QUrl apiRoot)
    : GitHubAPIClient(GitHubConnection(std::move(tokenProvider), std::move(transport), std::move(apiRoot))) {}

// Like the methods below, this is no coroutine itself: it passes a copy of the connection to a
// free one, so the returned task does not refer to this object.
QCoro::Task<GitHubPullRequestResponse> GitHubAPIClient::fetch(QString search) const {
  return runSearch(m_connection, std::move(search));
}

QCoro::Task<std::map<QString, PullRequestCheckSummary>>
GitHubAPIClient::checkSummaries(std::vector<PullRequest> pullRequests) const {
  return runCheckSummaries(m_connection, std::move(pullRequests));
}

QCoro::Task<GitHubReviewTeams> GitHubAPIClient::reviewTeams() const {
  return runReviewTeams(m_connection);
}

QCoro::Task<std::optional<std::vector<QString>>> GitHubAPIClient::teamMembers(QString team) const {
  return runTeamMembers(m_connection, std::move(team));
}

QCoro::Task<std::optional<QString>> GitHubAPIClient::currentLogin() const {
  return runCurrentLogin(m_connection);
}

QCoro::Task<std::vector<QString>> GitHubAPIClient::organizations() const {
  return runOrganizations(m_connection);
}

// Rethrowing is how the type behind the pointer becomes visible. A null pointer, or something not
// derived from std::exception, falls through to the general failure text.
QString GitHubAPIClient::userFacingMessage(std::exception_ptr error) {
  try {
    if (error)
      std::rethrow_exception(error);
  } catch (const std::exception &e) {
    return userFacingMessage(e);
  } catch (...) {
  }
  return tidied(QString());
}

// Tests the known types in turn. Only the final fallback is tidied here; GraphQL, OAuth and CLI
// texts are returned as the error supplies them.
QString GitHubAPIClient::userFacingMessage(const std::exception &error) {
  if (auto *transport = dynamic_cast<const HttpTransportError *>(&error))
    return transportMessage(transport->kind());
  if (auto *graphQL = dynamic_cast<const GitHubGraphQLError *>(&error))
    return graphQL->message();
  if (auto *oauth = dynamic_cast<const GitHubOAuthError *>(&error))
    return oauth->errorDescription().value_or(QStringLiteral("GitHub authorization failed."));
  if (auto *cli = dynamic_cast<const GitHubCLIAuthError *>(&error))
    return cli->description();
  if (auto *auth = dynamic_cast<const GitHubAuthError *>(&error))
    return authMessage(auth->value());
  // Search pages with a wrong type arrive here, because fetch does not catch decoding errors. The
  // decoding detail is left out of the text.
  if (dynamic_cast<const json::DecodingError *>(&error))
    return QStringLiteral("GitHub returned incomplete data. Try refreshing.");
  return tidied(QString::fromUtf8(error.what()));
}

} // namespace zorvane
