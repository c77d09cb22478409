/*
 * Fetches what a following run needs from GitHub: repository names, open pull requests, CODEOWNERS
 * texts and changed paths. The public members at the end forward to the coroutines above them,
 * which send requests through the client's connection. GraphQL answers pass through connectionPage
 * and nextCursor, REST lists through followingList and runList. A page that fails ends the call
 * with an exception, so the pages read before it are not handed out as if they were the whole
 * list.
 */
#include "auth/GitHubAuthError.h"
#include "github/GitHubDecoding.h"
#include "github/GitHubPath.h"
#include "github/GitHubPullRequestNode.h"
#include "github/following/FollowingAPIError.h"
#include "github/following/FollowingQueries.h"
#include "github/following/GitHubFollowingClient.h"
#include "platform/HttpTransportError.h"
#include "platform/Worker.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <array>

namespace zorvane {

namespace {

using Client = GitHubFollowingClient;

// Sent as per_page and also used to recognize the last page, so both uses must keep the same
// value. GitHub caps per_page at 100: with a larger number here, a full page would look like the
// last one.
constexpr int pageSize = 100;

// Being noreturn, it lets callers dereference or convert a value straight after the check that
// guards it.
[[noreturn]] void failInvalidResponse() {
  throw GitHubAuthError(GitHubAuthError::invalidResponse);
}

// ---- GraphQL ----

// One page of a GraphQL connection, checked as both following queries need it.
struct ConnectionPage {
  QJsonArray nodes; // objects
  bool hasNextPage = false;
  // Left unchecked here because the last page may have a null cursor; nextCursor checks it when
  // another page is needed.
  QJsonValue endCursor;
};

// Walks from "data" down the given keys, so {"viewer", "watching"} reads data.viewer.watching, and
// throws invalidResponse when a step is not an object. A repository that comes back as null
// therefore fails instead of looking like one with no pull requests.
ConnectionPage connectionPage(const HttpResponse &response, std::initializer_list<const char *> path) {
  const QJsonObject top = GitHubDecoding::successObject(response);
  // Errors fail the page even when data came along.
  const QJsonValue errors = top.value(QStringLiteral("errors"));
  // An absent or empty array passes.
  if (errors.isArray() && !errors.toArray().isEmpty())
    failInvalidResponse();

  QJsonValue at = top.value(QStringLiteral("data"));
  for (const char *key : path) {
    if (!at.isObject())
      failInvalidResponse();
    at = at.toObject().value(QLatin1String(key));
  }
  // The loop checks a value before stepping into it, so the value behind the last key still needs
  // this check. A missing key gives an undefined value, which is not an object either.
  if (!at.isObject())
    failInvalidResponse();
  const QJsonObject connection = at.toObject();
  const QJsonValue nodes = connection.value(QStringLiteral("nodes"));
  const QJsonValue pageInfo = connection.value(QStringLiteral("pageInfo"));
  if (!nodes.isArray() || !pageInfo.isObject())
    failInvalidResponse();
  const QJsonArray nodeList = nodes.toArray();
  // toObject() turns a null node into an empty object without complaint, so the nodes are checked
  // before a caller converts them.
  if (!std::all_of(nodeList.begin(), nodeList.end(), [](const QJsonValue &node) { return node.isObject(); }))
    failInvalidResponse();
  const QJsonValue hasNextPage = pageInfo.toObject().value(QStringLiteral("hasNextPage"));
  // toBool() would read a missing or mistyped value as false and end the list early as if it were
  // complete.
  if (!hasNextPage.isBool())
    failInvalidResponse();
  return {nodeList, hasNextPage.toBool(), pageInfo.toObject().value(QStringLiteral("endCursor"))};
}

// The cursor of the next page: a text not met before in this call, within the page limit.
QString nextCursor(const ConnectionPage &page, std::set<QString> &seen, int pagesRead) {
  // pagesRead includes the page just read: the page at the limit may be the last one, but it may
  // not ask for another.
  if (!page.endCursor.isString() || pagesRead >= Client::maximumPages)
    failInvalidResponse();
  const QString cursor = page.endCursor.toString();
  // insert reports false for a cursor already met; following it would fetch the same pages again.
  if (!seen.insert(cursor).second)
    failInvalidResponse();
  return cursor;
}

// Returns the names as GitHub spells them, while runOwnerRepositories returns them normalized.
QCoro::Task<std::vector<QString>> runWatchedRepositories(Client client, QString token) {
  std::vector<QString> names;
  std::set<QString> seen;
  QJsonObject variables;
  // Counting from 1 makes this the number of pages read by the time nextCursor gets it.
  for (int page = 1;; ++page) {
    HttpRequest request = client.connection().graphQLRequest(token, FollowingQueries::watchedRepositories(), variables);
    const HttpResponse response = co_await client.connection().send(std::move(request));
    const ConnectionPage answer = connectionPage(response, {"viewer", "watching"});
    for (const QJsonValue &node : answer.nodes) {
      const QJsonObject object = node.toObject();
      // A null nameWithOwner fails the page here, while a node that lacks the field is merely
      // skipped below.
      if (!std::all_of(object.begin(), object.end(), [](const QJsonValue &value) { return value.isString(); }))
        failInvalidResponse();
      if (object.contains(QStringLiteral("nameWithOwner")))
        names.push_back(object.value(QStringLiteral("nameWithOwner")).toString());
    }
    if (!answer.hasNextPage)
      break;
    // Replaced as a whole, since the cursor is this query's only variable.
    variables = QJsonObject{{QStringLiteral("after"), nextCursor(answer, seen, page)}};
  }
  co_return names;
}

QCoro::Task<std::vector<PullRequest>> runOpenPullRequests(Client client, QString repo, QString token) {
  // Empty parts are dropped before counting: "acme//app" gives two pieces, while "acme" gives one
  // and "acme/app/x" three, and both of those fail.
  const QStringList pieces = repo.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  // Sent as variables, yet checked as a path piece would be: nothing else names a repository.
  if (pieces.size() != 2 || !GitHubPath::isName(pieces[0]) || !GitHubPath::isName(pieces[1]))
    failInvalidResponse();
  std::vector<PullRequest> pullRequests;
  std::set<QString> seen;
  QJsonObject variables{{QStringLiteral("owner"), pieces[0]}, {QStringLiteral("name"), pieces[1]}};
  for (int page = 1;; ++page) {
    HttpRequest request = client.connection().graphQLRequest(token, FollowingQueries::openPullRequests(), variables);
    const HttpResponse response = co_await client.connection().send(std::move(request));
    const ConnectionPage answer = connectionPage(response, {"repository", "pullRequests"});
    for (const QJsonValue &node : answer.nodes) {
      std::optional<PullRequest> pr = json::Value(node, QStringLiteral("nodes")).as<GitHubPullRequestNode>().model();
      // A pull request that cannot be shown fails the whole list rather than vanish from it.
      if (!pr)
        failInvalidResponse();
      pullRequests.push_back(std::move(*pr));
    }
    if (!answer.hasNextPage)
      break;
    // Overwrites the cursor of the page before and keeps owner and name, which the query requires
    // on each page.
    variables.insert(QStringLiteral("after"), nextCursor(answer, seen, page));
  }
  co_return pullRequests;
}

// ---- REST ----

template <class T>
QCoro::Task<std::vector<T>> runList(Client client, QString path, GitHubConnection::QueryItems query, QString token) {
  std::vector<T> elements;
  for (int page = 1;; ++page) {
    // A fresh copy for each page, so that per_page and page are added once instead of piling up.
    GitHubConnection::QueryItems items = query;
    items.emplace_back(QStringLiteral("per_page"), QString::number(pageSize));
    items.emplace_back(QStringLiteral("page"), QString::number(page));
    HttpRequest request = client.connection().restRequest(token, path, items);
    const HttpResponse response = co_await client.connection().send(std::move(request));
    // The status travels in the error because runOwnerRepositories must tell a 404 from other
    // failures. A response without a status is reported as 0.
    if (!response.isSuccess())
      throw FollowingAPIError::httpStatus(response.statusCode.value_or(0));
    // Decoded whole first: one bad element fails the page.
    std::vector<T> decoded = json::Value::parse(response.body).as<std::vector<T>>();
    const std::size_t count = decoded.size();
    for (T &element : decoded)
      elements.push_back(std::move(element));
    // A page that is not full is the last. A list of 250 ends on its third page, with 50 elements;
    // one of 200 also needs a third page, which comes back empty.
    if (count != std::size_t(pageSize))
      break;
    // Reached only after a full page, so a list that exactly fills the last permitted page fails
    // as well: nothing has shown that it ends there.
    if (page >= Client::maximumPages)
      throw FollowingAPIError::unavailable(QStringLiteral("List is longer than %1 pages").arg(Client::maximumPages));
  }
  co_return elements;
}

// Picks one of three endpoints: the viewer's own list, an organization's, or a user's when GitHub
// knows no such organization.
QCoro::Task<std::vector<QString>> runOwnerRepositories(Client client, QString owner, QString viewer, QString token) {
  // Sent as normalized, never as typed: the name stands in the path.
  const QString login = owner.trimmed().toLower();
  if (!GitHubPath::isName(login))
    failInvalidResponse();
  std::vector<FollowingRepository> repositories;
  // /user/repos lists what the token's own user can reach, private repositories included;
  // affiliation=owner leaves out those of other owners.
  if (login == viewer.trimmed().toLower()) {
    GitHubConnection::QueryItems items{{QStringLiteral("affiliation"), QStringLiteral("owner")}};
    repositories = co_await client.followingList<FollowingRepository>(QStringLiteral("/user/repos"), items, token);
  } else {
    // co_await is not allowed inside a catch handler, so the handler only notes the 404 and the
    // second request is made after it.
    bool notAnOrganization = false;
    try {
      repositories = co_await client.followingList<FollowingRepository>(
          QStringLiteral("/orgs/") + GitHubPath::segment(login) + QStringLiteral("/repos"), {}, token);
    } catch (const FollowingAPIError &error) {
      // An error without a status, such as a list of too many pages, compares unequal to 404 and
      // is rethrown too.
      if (error.status() != 404)
        throw;
      notAnOrganization = true;
    }
    if (notAnOrganization)
      repositories = co_await client.followingList<FollowingRepository>(
          QStringLiteral("/users/") + GitHubPath::segment(login) + QStringLiteral("/repos"), {}, token);
  }
  std::vector<QString> names;
  for (const FollowingRepository &repository : repositories) {
    // A full_name that does not normalize to "owner/name" is left out without failing the list.
    if (std::optional<QString> name = Client::normalizedFollowingRepository(repository.full_name))
      names.push_back(std::move(*name));
  }
  co_return names;
}

// Returns the text of the first CODEOWNERS file found at `base`, or nullopt when all three places
// answer 404. A file that exists but is empty gives an empty text, not nullopt.
QCoro::Task<std::optional<QString>> runCodeOwnersText(Client client, QString repo, QString base, QString token) {
  const std::optional<QString> repository = GitHubPath::repository(repo);
  if (!repository)
    failInvalidResponse();
  // The order matters, as the first file found hides the others; GitHub searches these places in
  // the same order.
  static const std::array locations{QStringLiteral(".github/CODEOWNERS"), QStringLiteral("CODEOWNERS"),
                                    QStringLiteral("docs/CODEOWNERS")};
  for (const QString &location : locations) {
    GitHubConnection::QueryItems items{{QStringLiteral("ref"), base}};
    HttpRequest request =
        client.connection().restRequest(token, *repository + QStringLiteral("/contents/") + location, items);
    // Asks for the file's own bytes as the body, instead of JSON that wraps them in Base64.
    request.headers.set("Accept", "application/vnd.github.raw+json");
    request.headers.remove("X-GitHub-Api-Version");
    // The transport stops reading past the limit, so a huge file is never held whole.
    request.maximumResponseBytes = Client::maximumCodeOwnersBytes;
    HttpResponse response;
    bool tooLarge = false;
    try {
      response = co_await client.connection().send(std::move(request));
    } catch (const HttpTransportError &error) {
      if (error.kind() != HttpTransportError::Kind::ResponseTooLarge)
        throw;
      tooLarge = true;
    }
    if (tooLarge)
      throw FollowingAPIError::unavailable(QStringLiteral("CODEOWNERS is unreadable or exceeds 3 MB"));
    // Only a 404 leads on to the next place. After any other failure a file may still exist here,
    // and a later one must not be taken in its stead.
    if (response.statusCode == 404)
      continue;
    if (!response.isSuccess())
      throw FollowingAPIError::unavailable(QStringLiteral("Repository contents access denied"));
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text;
    // The decoder runs when its result is converted to QString, so hasError() has an answer only
    // after this assignment. Invalid UTF-8 fails the file, since replacement characters would
    // alter its patterns.
    if (response.body.size() <= Client::maximumCodeOwnersBytes)
      text = decoder(response.body);
    if (response.body.size() > Client::maximumCodeOwnersBytes || decoder.hasError())
      throw FollowingAPIError::unavailable(QStringLiteral("CODEOWNERS is unreadable or exceeds 3 MB"));
    co_return text;
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<CodeOwners>> runCodeOwners(Client client, QString repo, QString base, QString token) {
  const std::optional<QString> text = co_await client.followingCodeOwnersText(repo, base, token);
  if (!text)
    co_return std::nullopt;
  // Compiling a large file takes a while: away from the main loop.
  auto parse = [text = *text] {
    // Stops only when the application quits, upon which the constructor throws Stopped. There is
    // no time budget here, unlike in the repository scan, which fetches the text itself and
    // compiles it through workOn.
    return CodeOwners(text, {}, [] { return Cancellation::applicationQuitting().isCancelled(); });
  };
  Completion<CodeOwners> parsing = onWorker(parse);
  CodeOwners parsed = co_await parsing;
  co_return parsed;
}

// Lists the paths a pull request touches, with the old path of a renamed file next to its new one,
// so that the owners of either can match.
QCoro::Task<std::vector<QString>> runChangedPaths(Client client, PullRequest pullRequest, QString token) {
  // GitHub lists no more than 3,000 files of a pull request, so a larger one is refused before any
  // request is spent on it. An unknown count skips this check and the one after the download.
  if (pullRequest.changedFileCount && *pullRequest.changedFileCount > Client::maximumChangedFiles)
    throw FollowingAPIError::unavailable(QStringLiteral("More than 3,000 changed files"));
  const std::optional<QString> repository = GitHubPath::repository(pullRequest.repo);
  if (!repository)
    failInvalidResponse();
  const std::vector<FollowingFile> files = co_await client.followingList<FollowingFile>(
      *repository + QStringLiteral("/pulls/") + QString::number(pullRequest.number) + QStringLiteral("/files"), {},
      token);
  // Compares files, not paths: three files of which one was renamed count as 3 here but give 4
  // paths below.
  if (pullRequest.changedFileCount && qsizetype(*pullRequest.changedFileCount) != qsizetype(files.size()))
    throw FollowingAPIError::unavailable(QStringLiteral("Changed file list is incomplete"));
  std::vector<QString> paths;
  paths.reserve(files.size());
  for (const FollowingFile &file : files) {
    paths.push_back(file.filename);
    if (file.previous_filename)
      paths.push_back(*file.previous_filename);
  }
  co_return paths;
}

} // namespace

FollowingRepository FollowingRepository::decode(const json::Value &value) {
  return {value.required<QString>("full_name")};
}

// The old name is optional because GitHub sends it only for some files, such as renamed ones.
FollowingFile FollowingFile::decode(const json::Value &value) {
  return {value.required<QString>("filename"), value.optional<QString>("previous_filename")};
}

template <class T>
QCoro::Task<std::vector<T>> GitHubFollowingClient::followingList(QString path, GitHubConnection::QueryItems query,
                                                                 QString token) const {
  // *this is copied into the coroutine, so the task does not depend on this client object staying
  // alive; the other forwarding members do the same.
  return runList<T>(*this, std::move(path), std::move(query), std::move(token));
}
// The template's body is visible only in this source file, so each element type used elsewhere
// needs an instantiation here, or its callers will not link.
template QCoro::Task<std::vector<FollowingRepository>>
    GitHubFollowingClient::followingList<FollowingRepository>(QString, GitHubConnection::QueryItems, QString) const;
template QCoro::Task<std::vector<FollowingFile>>
    GitHubFollowingClient::followingList<FollowingFile>(QString, GitHubConnection::QueryItems, QString) const;

// `owner` and `viewer` may come as typed: both are trimmed and lower-cased before they are
// compared.
QCoro::Task<std::vector<QString>> GitHubFollowingClient::followingOwnerRepositories(QString owner, QString viewer,
                                                                                    QString token) const {
  return runOwnerRepositories(*this, std::move(owner), std::move(viewer), std::move(token));
}

QCoro::Task<std::vector<QString>> GitHubFollowingClient::followingWatchedRepositories(QString token) const {
  return runWatchedRepositories(*this, std::move(token));
}

QCoro::Task<std::vector<PullRequest>> GitHubFollowingClient::followingOpenPullRequests(QString repo,
                                                                                       QString token) const {
  return runOpenPullRequests(*this, std::move(repo), std::move(token));
}

// `base` is sent as the ref to read from; the repository scan passes a base commit id.
QCoro::Task<std::optional<QString>> GitHubFollowingClient::followingCodeOwnersText(QString repo, QString base,
                                                                                   QString token) const {
  return runCodeOwnersText(*this, std::move(repo), std::move(base), std::move(token));
}

QCoro::Task<std::optional<CodeOwners>> GitHubFollowingClient::followingCodeOwners(QString repo, QString base,
                                                                                  QString token) const {
  return runCodeOwners(*this, std::move(repo), std::move(base), std::move(token));
}

// Reads just the repo, number and changedFileCount of the pull request.
QCoro::Task<std::vector<QString>> GitHubFollowingClient::followingChangedPaths(PullRequest pullRequest,
                                                                               QString token) const {
  return runChangedPaths(*this, std::move(pullRequest), std::move(token));
}

} // namespace zorvane
