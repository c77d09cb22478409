/*
 * Checks a GitHub connection by sending a few read requests and turning each outcome into a report
 * row. Every request passes through send, which applies the time limit and turns an unusable
 * answer into a DiagnosticError. capture and decodeOutcome then carry failures as values, and
 * explanation puts them into the user's words. runCheck reports on the whole connection and
 * runRepositoryCheck on one repository; both await one request before starting the next, so rows
 * come out in display order.
 */
#include "auth/ConnectionDiagnostics.h"

#include "auth/GitHubAuthError.h"
#include "auth/GitHubCLIAuthError.h"
#include "platform/DateText.h"
#include "platform/Json.h"

#include <QDateTime>

#include <cmath>
#include <exception>
#include <map>
#include <optional>
#include <set>

namespace zorvane {

// Const and held by shared_ptr, so that running coroutines can share it without locking and keep
// it alive until the last of them ends.
struct ConnectionDiagnostics::Context {
  GitHubConnection connection;
  QString host;
};

namespace {

using Status = ConnectionDiagnostic::Status;
using Rows = std::vector<ConnectionDiagnostic>;
using Context = ConnectionDiagnostics::Context;

// A GitHub answer that is not a usable success.
class DiagnosticError : public std::runtime_error {
public:
  // The constructor is private, so an error comes from one of these two: http for an answer with a
  // non-success status, invalidResponse for one that has no status or the wrong shape. explanation
  // relies on an absent status meaning the latter.
  static DiagnosticError http(int status, bool sso, bool limited) { return DiagnosticError(status, sso, limited); }
  static DiagnosticError invalidResponse() { return DiagnosticError(std::nullopt, false, false); }

  std::optional<int> status; // none: invalid response
  // GitHub named SSO in a response header of the refusal.
  bool sso;
  // The answer's headers showed an exhausted quota or asked for a wait.
  bool limited;

private:
  DiagnosticError(std::optional<int> status, bool sso, bool limited)
      : std::runtime_error("GitHub check failed"), status(status), sso(sso), limited(limited) {}
};

const QString incompleteText = QStringLiteral("GitHub returned an incomplete response. Retry the check.");
const QString genericText = QStringLiteral("Could not complete the GitHub check. Check your connection and retry.");

// Rethrows the stored exception so that the catch clauses can sort it by type. The text is fixed
// here, except for GitHubCLIAuthError, whose own description is used; an exception of another type
// ends in genericText. The pointer must not be null, since rethrowing a null one is undefined.
QString explanation(std::exception_ptr error, const QString &host) {
  try {
    std::rethrow_exception(error);
  } catch (const GitHubCLIAuthError &e) {
    return e.description();
  } catch (const GitHubAuthError &) {
    return QStringLiteral("GitHub App authorization is missing or expired. Sign in again.");
  } catch (const DiagnosticError &e) {
    // This exit must stay first: the switch below dereferences the status.
    if (!e.status)
      return incompleteText;
    // Limit and SSO are tested before the status because they can share code 403 with a plain
    // refusal. A 403 with X-RateLimit-Remaining: 0 thus gives the quota text, where the switch
    // would send the user to check permissions.
    if (e.limited)
      return QStringLiteral("GitHub's API rate limit is active. Wait for the quota reset before retrying.");
    if (e.sso)
      return QStringLiteral("GitHub requires organization SSO authorization. Reauthorize your connection.");
    switch (*e.status) {
    case 401:
      return QStringLiteral("GitHub rejected the credential. Sign in again or run gh auth login --hostname ") + host +
             QLatin1Char('.');
    case 403:
      return QStringLiteral("GitHub denied access. Check the App permissions or CLI token scopes.");
    case 404:
      return QStringLiteral("GitHub could not find this resource or the selected connection cannot access it.");
    default:
      return QStringLiteral("GitHub returned HTTP %1. Retry the check.").arg(*e.status);
    }
  } catch (...) {
  }
  return genericText;
}

// Once capture or decodeOutcome has filled it, exactly one of the two members is set. Callers test
// error first and may then dereference value without another check.
template <class T> struct Outcome {
  std::optional<T> value;
  std::exception_ptr error;
};

// Awaits a task that may throw, turning its failure into a value: no await may sit in a handler.
template <class T> QCoro::Task<Outcome<T>> capture(QCoro::Task<T> task) {
  Outcome<T> outcome;
  try {
    outcome.value.emplace(co_await task);
  } catch (...) {
    // Whatever was thrown is kept, cancellation included, so a caller can report this step and
    // still go on to the next one.
    outcome.error = std::current_exception();
  }
  co_return outcome;
}

// Sends one request within the check's limit; once cancelled, fails without sending.
QCoro::Task<HttpResponse> send(std::shared_ptr<const Context> context, std::shared_ptr<Cancellation> cancellation,
                               HttpRequest request) {
  // The pointer is null when setCancellation was never called, so this call has to accept null. A
  // cancellation between two requests shows up here, at the start of the next one.
  throwIfCancelled(cancellation);
  // The check's limit holds for the whole request, not only for a silent one.
  request.deadline = ConnectionDiagnostics::requestTimeout;
  const HttpResponse response = co_await context->connection.send(std::move(request));
  // Without an HTTP status there is nothing to classify, and the dereference of statusCode further
  // down depends on this exit.
  if (!response.isHttp())
    throw DiagnosticError::invalidResponse();
  if (response.isSuccess())
    co_return response;
  // Either sign is enough: a spent quota reports 0 remaining, while a secondary limit can send
  // Retry-After with quota left over. A missing X-RateLimit-Remaining yields an empty optional,
  // which does not equal "0".
  const bool limited =
      response.headers.value("X-RateLimit-Remaining") == QByteArray("0") || response.headers.contains("Retry-After");
  throw DiagnosticError::http(*response.statusCode, response.headers.contains("X-GitHub-SSO"), limited);
}

// A plain function, not a coroutine: the reference parameters are read before it returns, and send
// takes its own copies of both pointers. The returned task therefore does not depend on the
// caller's arguments.
QCoro::Task<HttpResponse> get(const std::shared_ptr<const Context> &context,
                              const std::shared_ptr<Cancellation> &cancellation, const QString &token,
                              const QString &path,
                              const GitHubConnection::QueryItems &items = GitHubConnection::QueryItems()) {
  return send(context, cancellation, context->connection.restRequest(token, path, items));
}

// A POST of {"query"} alone.
QCoro::Task<HttpResponse> postGraphQL(const std::shared_ptr<const Context> &context,
                                      const std::shared_ptr<Cancellation> &cancellation, const QString &token,
                                      const QString &query) {
  // Goes through send like the REST calls, so the limit, cancellation and status handling are the
  // same. Success here means only that HTTP succeeded; the body can still hold GraphQL errors,
  // which runCheck looks for.
  HttpRequest request = context->connection.graphQLRequest(token, query);
  request.headers.set("Accept", "application/vnd.github+json");
  request.headers.set("X-GitHub-Api-Version", "2022-11-28");
  return send(context, cancellation, std::move(request));
}

// The records the checks read; a missing or mistyped required key fails the whole body.

struct Account {
  QString login;
  // When absent, installationRow treats the account like an organization, because only "User"
  // lifts the members requirement.
  std::optional<QString> type;
  static Account decode(const json::Value &v) { return {v.required<QString>("login"), v.optional<QString>("type")}; }
};

struct Budget {
  qint64 remaining;
  qint64 limit;
  double reset; // seconds since 1970
  static Budget decode(const json::Value &v) {
    // The bound below also protects resetTime, which multiplies by 1000 and converts to qint64:
    // 1e11 seconds become 1e14 milliseconds, far inside that type's range. NaN and infinity are
    // caught by the isfinite test.
    const double reset = v.required<double>("reset");
    // Far outside any real reset time, and beyond what a date can hold.
    if (!std::isfinite(reset) || std::fabs(reset) > 1e11)
      v["reset"].fail(QStringLiteral("date out of range"));
    return {v.required<qint64>("remaining"), v.required<qint64>("limit"), reset};
  }
};

struct RateLimits {
  // Keyed by GitHub's resource name; runCheck looks up "core" and "graphql" and ignores the
  // others.
  std::map<QString, Budget> resources;
  static RateLimits decode(const json::Value &v) { return {v.required<std::map<QString, Budget>>("resources")}; }
};

struct GraphQLFailure {
  QString message; // read, never shown
  static GraphQLFailure decode(const json::Value &v) { return {v.required<QString>("message")}; }
};

// A GraphQL server may answer HTTP 200 with errors, with data or with both, so both parts are
// optional here and runCheck decides. If "data" is present, though, it must contain a viewer with
// a login, or decoding fails.
struct GraphQLIdentity {
  std::optional<Account> viewer; // none: no "data"
  std::optional<std::vector<GraphQLFailure>> errors;
  static GraphQLIdentity decode(const json::Value &v) {
    GraphQLIdentity identity;
    if (const auto data = v.optional<json::Value>("data"))
      identity.viewer = data->required<Account>("viewer");
    identity.errors = v.optional<std::vector<GraphQLFailure>>("errors");
    return identity;
  }
};

struct Installation {
  qint64 id;
  Account account;
  // "all" is the one value told apart; anything else is shown as a selection.
  QString repositorySelection;
  // Permission name to granted level, such as "checks" to "read".
  std::map<QString, QString> permissions;
  std::vector<QString> events;
  // Only its presence counts, as the mark of a suspension; the time itself is not shown.
  std::optional<QString> suspendedAt;
  static Installation decode(const json::Value &v) {
    return {v.required<qint64>("id"),
            v.required<Account>("account"),
            v.required<QString>("repository_selection"),
            v.required<std::map<QString, QString>>("permissions"),
            v.required<std::vector<QString>>("events"),
            v.optional<QString>("suspended_at")};
  }
};

struct Installations {
  // GitHub's total over all pages, which tells the page loop when to stop, while the vector holds
  // a single page.
  qint64 totalCount;
  std::vector<Installation> installations;
  static Installations decode(const json::Value &v) {
    return {v.required<qint64>("total_count"), v.required<std::vector<Installation>>("installations")};
  }
};

struct Repository {
  QString fullName;
  bool isPrivate;
  static Repository decode(const json::Value &v) {
    return {v.required<QString>("full_name"), v.required<bool>("private")};
  }
};

template <class T> T decodeBody(const QByteArray &body) {
  return json::Value::parse(body).as<T>();
}

// Continues a captured answer into a decoded record. An earlier failure is passed on unchanged, so
// the user reads why the request failed and not that a body was unreadable; a decoding failure
// becomes the error only when the request itself succeeded.
template <class T> Outcome<T> decodeOutcome(const Outcome<HttpResponse> &answer) {
  Outcome<T> outcome;
  if (answer.error) {
    outcome.error = answer.error;
    return outcome;
  }
  try {
    outcome.value.emplace(decodeBody<T>(answer.value->body));
  } catch (...) {
    outcome.error = std::current_exception();
  }
  return outcome;
}

// The value is in seconds and may have a fraction: 1700000000.5 becomes 1700000000500
// milliseconds. Budget::decode has already limited its size, which llround and the cast need.
QString resetTime(double reset) {
  return DateText::shortTime(
      QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(reset * 1000.0)), Qt::UTC));
}

// Collects what the installation lacks, phrases it in a fixed order of sentences, then derives the
// status from the same facts. For a User account with read access to pull_requests and checks, no
// statuses entry and the pull_request event, missing is {statuses}; the text lists "commit status
// results" as unavailable, adds that pull request listing works, and the row is a warning.
ConnectionDiagnostic installationRow(const Installation &installation) {
  // pull_requests has no label, so its absence never enters the "Unavailable" list; it has a
  // sentence of its own.
  static const std::vector<std::pair<QString, QString>> labels = {
      {QStringLiteral("checks"), QStringLiteral("CI check results")},
      {QStringLiteral("statuses"), QStringLiteral("commit status results")},
      {QStringLiteral("members"), QStringLiteral("organization team lookup")},
  };
  QStringList needed{QStringLiteral("pull_requests"), QStringLiteral("checks"), QStringLiteral("statuses")};
  // Team lookup makes sense only for organizations, so a personal account is not marked down for
  // lacking it.
  if (installation.account.type != QStringLiteral("User"))
    needed << QStringLiteral("members");
  std::set<QString> missing;
  for (const QString &permission : needed) {
    const auto level = installation.permissions.find(permission);
    // No entry at all and a level other than read or write count alike as missing.
    if (level == installation.permissions.end() ||
        (level->second != QLatin1String("read") && level->second != QLatin1String("write")))
      missing.insert(permission);
  }
  const bool pullRequestsMissing = missing.count(QStringLiteral("pull_requests")) > 0;
  const bool suspended = installation.suspendedAt.has_value();
  const bool webhook = std::find(installation.events.begin(), installation.events.end(),
                                 QStringLiteral("pull_request")) != installation.events.end();

  QStringList sentences;
  sentences << (installation.repositorySelection == QLatin1String("all") ? QStringLiteral("All repositories.")
                                                                         : QStringLiteral("Selected repositories."));
  if (pullRequestsMissing)
    sentences << QStringLiteral(
        "Pull request access is missing. The installation owner must grant pull request read access.");
  // Walks needed and not missing, because the set is sorted by name: it would put members before
  // statuses, while needed keeps the order in which the permissions were listed.
  QStringList unavailable;
  for (const QString &permission : needed) {
    if (!missing.count(permission))
      continue;
    for (const auto &[name, label] : labels)
      if (name == permission)
        unavailable << label;
  }
  if (!unavailable.isEmpty()) {
    QString sentence = QStringLiteral("Unavailable: ") + unavailable.join(QStringLiteral(", ")) + QLatin1Char('.');
    // Added only when it is true: with pull request access missing it would contradict the
    // sentence written above.
    if (!pullRequestsMissing)
      sentence += QStringLiteral(" Pull request listing is available.");
    sentence += QStringLiteral(" The installation owner can review these permissions.");
    sentences << sentence;
  }
  sentences << (webhook ? QStringLiteral("Pull request webhooks enabled.")
                        : QStringLiteral("Pull request webhooks are not enabled."));
  if (suspended)
    sentences << QStringLiteral("Installation suspended. An organization owner must restore it.");

  // The most serious finding wins. Suspension or missing pull request access makes the row a
  // failure even if all else is in order; another missing permission, or no pull_request event,
  // makes it a warning.
  Status status = Status::success;
  if (suspended || pullRequestsMissing)
    status = Status::failure;
  else if (!missing.empty() || !webhook)
    status = Status::warning;
  return {QStringLiteral("installation-") + QString::number(installation.id),
          QStringLiteral("App access: ") + installation.account.login, sentences.join(QLatin1Char(' ')), status};
}

// Reads all pages before writing any installation row, so a failure on page 3 leaves one failure
// row and drops the pages already read. rows points into the caller's coroutine frame, so the
// caller must await this task to its end, as runCheck does.
QCoro::Task<void> checkInstallations(std::shared_ptr<const Context> context, std::shared_ptr<Cancellation> cancellation,
                                     QString token, Rows *rows) {
  const QString title = QStringLiteral("App access");
  std::vector<Installation> installations;
  qint64 totalCount = 0;
  // Ten pages of 100 make the 1,000 installations named in the last row's text; the page size,
  // this limit and that text must change together.
  constexpr int lastPage = 10;
  for (int page = 1;; ++page) {
    const GitHubConnection::QueryItems items{{QStringLiteral("per_page"), QStringLiteral("100")},
                                             {QStringLiteral("page"), QString::number(page)}};
    const Outcome<HttpResponse> answer =
        co_await capture(get(context, cancellation, token, QStringLiteral("/user/installations"), items));
    const Outcome<Installations> decoded = decodeOutcome<Installations>(answer);
    if (decoded.error) {
      rows->push_back(
          {QStringLiteral("installations"), title, explanation(decoded.error, context->host), Status::failure});
      co_return;
    }
    for (const Installation &installation : decoded.value->installations)
      installations.push_back(installation);
    // Taken from the newest page, so the loop follows a total that changes between requests.
    totalCount = decoded.value->totalCount;
    // With a total of 250 the list grows to 100, 200 and 250, and the loop ends after page 3. A
    // total of 0 ends it after page 1.
    if (static_cast<qint64>(installations.size()) >= totalCount)
      break;
    // An empty page while more was promised means the total cannot be reached; going on would only
    // repeat the request up to the last page.
    if (decoded.value->installations.empty()) {
      rows->push_back({QStringLiteral("installations"), title, incompleteText, Status::failure});
      co_return;
    }
    // Leaves the loop with fewer installations than the total, which is the condition for the
    // "installations-more" row.
    if (page == lastPage)
      break;
  }
  // An empty list arrives here only when GitHub reported no installations, since an empty page
  // below the total has already returned.
  if (installations.empty()) {
    rows->push_back({QStringLiteral("installations"), title,
                     QStringLiteral("No installations are accessible to this account. Ask an organization owner to "
                                    "install Zorvane and grant repository access."),
                     Status::warning});
    co_return;
  }
  for (const Installation &installation : installations)
    rows->push_back(installationRow(installation));
  if (static_cast<qint64>(installations.size()) < totalCount)
    rows->push_back({QStringLiteral("installations-more"), title,
                     QStringLiteral("Only the first 1,000 installations were checked. Use the repository test for a "
                                    "specific repository."),
                     Status::warning});
}

// Without a token or a readable account the check ends with that one failure row, because the
// later requests would use the same credential. After that a failed step adds its row and the next
// step still runs.
QCoro::Task<Rows> runCheck(std::shared_ptr<const Context> context, std::shared_ptr<Cancellation> cancellation,
                           Config::AuthenticationMode mode) {
  const bool cliMode = mode == Config::AuthenticationMode::githubCLI;
  const QString accountTitle = QStringLiteral("GitHub account");
  Rows rows;

  // Fetched once and used for every request, so all rows describe the same credential.
  const Outcome<QString> token = co_await capture(context->connection.accessToken());
  if (token.error) {
    rows.push_back({QStringLiteral("account"), accountTitle, explanation(token.error, context->host), Status::failure});
    co_return rows;
  }

  // The raw answer is kept beside the decoded account because command-line mode reads a header
  // from it below.
  const Outcome<HttpResponse> userAnswer =
      co_await capture(get(context, cancellation, *token.value, QStringLiteral("/user")));
  const Outcome<Account> account = decodeOutcome<Account>(userAnswer);
  if (account.error) {
    rows.push_back(
        {QStringLiteral("account"), accountTitle, explanation(account.error, context->host), Status::failure});
    co_return rows;
  }
  rows.push_back({QStringLiteral("account"), accountTitle,
                  QStringLiteral("Signed in as ") + account.value->login +
                      QStringLiteral(". GitHub accepted the active credential."),
                  Status::success});

  if (cliMode) {
    // value is set here, as the account was decoded from it. A missing header and an empty one are
    // treated the same, and neither is a fault, so the row is only informational.
    const QByteArray scopes = userAnswer.value->headers.value("X-OAuth-Scopes").value_or(QByteArray());
    rows.push_back({QStringLiteral("scopes"), QStringLiteral("Token scopes"),
                    scopes.isEmpty() ? QStringLiteral("GitHub did not report OAuth scopes. Repository and notification "
                                                      "tests verify access directly.")
                                     : QString::fromUtf8(scopes),
                    Status::info});
  }

  const Outcome<HttpResponse> quotaAnswer =
      co_await capture(get(context, cancellation, *token.value, QStringLiteral("/rate_limit")));
  const Outcome<RateLimits> limits = decodeOutcome<RateLimits>(quotaAnswer);
  // Not knowing the quota does not show that access is broken, hence a warning where the account
  // and GraphQL steps report failure.
  if (limits.error) {
    rows.push_back({QStringLiteral("quota"), QStringLiteral("API quota"), explanation(limits.error, context->host),
                    Status::warning});
  } else {
    const auto &resources = limits.value->resources;
    for (const QString &key : {QStringLiteral("core"), QStringLiteral("graphql")}) {
      const auto found = resources.find(key);
      // A missing resource gets no row in this loop; only a missing "core" is reported, after it.
      if (found == resources.end())
        continue;
      const Budget &budget = found->second;
      // Strictly below: 499 remaining is a warning, 500 is still a success. The REST text below
      // repeats the number, so both must change together.
      const bool low = budget.remaining < 500;
      QString detail =
          QStringLiteral("%1 of %2 remaining. Resets at %3.")
              .arg(QString::number(budget.remaining), QString::number(budget.limit), resetTime(budget.reset));
      if (key == QLatin1String("core") && low)
        detail += QStringLiteral(" Zorvane pauses per-PR REST lookups below 500 remaining.");
      rows.push_back({QStringLiteral("quota-") + key,
                      key == QLatin1String("core") ? QStringLiteral("REST quota") : QStringLiteral("GraphQL quota"),
                      detail, low ? Status::warning : Status::success});
    }
    // Also applies when "graphql" was found, in which case its row stands and this one follows it.
    if (!resources.count(QStringLiteral("core")))
      rows.push_back({QStringLiteral("quota"), QStringLiteral("API quota"),
                      QStringLiteral("GitHub did not return quota information."), Status::warning});
  }

  const QString graphQLTitle = QStringLiteral("Pull request API");
  const Outcome<HttpResponse> graphQLAnswer =
      co_await capture(postGraphQL(context, cancellation, *token.value, ConnectionDiagnostics::connectionCheckQuery()));
  const Outcome<GraphQLIdentity> identity = decodeOutcome<GraphQLIdentity>(graphQLAnswer);
  if (identity.error) {
    rows.push_back(
        {QStringLiteral("graphql"), graphQLTitle, explanation(identity.error, context->host), Status::failure});
  } else if ((identity.value->errors && !identity.value->errors->empty()) || !identity.value->viewer ||
             identity.value->viewer->login.isEmpty()) {
    // Reached with a successful HTTP answer: any listed error, no data or an empty login counts as
    // failure, even if a viewer came along with the errors.
    rows.push_back({QStringLiteral("graphql"), graphQLTitle, incompleteText, Status::failure});
  } else {
    rows.push_back({QStringLiteral("graphql"), graphQLTitle,
                    QStringLiteral("GraphQL is responding as ") + identity.value->viewer->login +
                        QStringLiteral(". Zorvane uses this API to load your inbox."),
                    Status::success});
  }

  if (cliMode) {
    // One item is enough, since only the success of the request counts and the body is not
    // decoded.
    const GitHubConnection::QueryItems items{{QStringLiteral("per_page"), QStringLiteral("1")}};
    const Outcome<HttpResponse> notifications =
        co_await capture(get(context, cancellation, *token.value, QStringLiteral("/notifications"), items));
    const QString title = QStringLiteral("Notification access");
    if (notifications.error)
      rows.push_back({QStringLiteral("notifications"), title,
                      explanation(notifications.error, context->host) +
                          QStringLiteral(" If permission is missing, run gh auth refresh --hostname ") + context->host +
                          QStringLiteral(" --scopes notifications. Scheduled refreshes still work."),
                      Status::warning});
    else
      rows.push_back({QStringLiteral("notifications"), title,
                      QStringLiteral("GitHub accepts notification requests. CLI mode uses polling and scheduled "
                                     "refreshes, with no webhook connection."),
                      Status::success});
    // App installations belong to the GitHub App mode, so the command-line check stops before
    // them.
    co_return rows;
  }

  co_await checkInstallations(context, cancellation, *token.value, &rows);
  co_return rows;
}

// Goes through input, token, repository and pull request list, and stops at the first failure with
// a single row. The second request is needed because a credential may read a repository's data and
// still be refused its pull requests.
QCoro::Task<Rows> runRepositoryCheck(std::shared_ptr<const Context> context, std::shared_ptr<Cancellation> cancellation,
                                     QString repository) {
  const QString id = QStringLiteral("repository");
  const QString title = QStringLiteral("Repository access");
  // Must come before the test, which accepts no spaces: a pasted " owner/name " passes only
  // because of it.
  repository = repository.trimmed();
  if (!ConnectionDiagnostics::isValidRepository(repository))
    co_return Rows{{id, title, QStringLiteral("Enter a repository as owner/name, for example tolvik/web-client-ssr."),
                    Status::failure}};

  // Captures by reference, which holds because it is called only inside this coroutine, whose
  // frame owns id, title and context.
  const auto failure = [&](std::exception_ptr error) {
    return Rows{{id, title,
                 explanation(error, context->host) +
                     QStringLiteral(" Check the repository name, your account's access, and organization SSO "
                                    "authorization. In GitHub App mode, the installation must also include this "
                                    "repository."),
                 Status::failure}};
  };

  const Outcome<QString> token = co_await capture(context->connection.accessToken());
  if (token.error)
    co_return failure(token.error);
  // The text goes into the path unescaped; isValidRepository has limited it to one slash and
  // characters that need no escaping.
  const QString path = QStringLiteral("/repos/") + repository;
  const Outcome<Repository> found =
      decodeOutcome<Repository>(co_await capture(get(context, cancellation, *token.value, path)));
  if (found.error)
    co_return failure(found.error);
  // Asks for one open pull request at most; a repository with none answers with an empty array,
  // which passes as well.
  const GitHubConnection::QueryItems items{{QStringLiteral("state"), QStringLiteral("open")},
                                           {QStringLiteral("per_page"), QStringLiteral("1")}};
  const Outcome<HttpResponse> pulls =
      co_await capture(get(context, cancellation, *token.value, path + QStringLiteral("/pulls"), items));
  if (pulls.error)
    co_return failure(pulls.error);
  // Any JSON array will do; its content is not read.
  std::exception_ptr pullsError;
  try {
    if (!json::Value::parse(pulls.value->body).raw().isArray())
      pullsError = std::make_exception_ptr(DiagnosticError::invalidResponse());
  } catch (...) {
    // A body that is not JSON keeps its parse error, while JSON of another kind is reported as an
    // incomplete response.
    pullsError = std::current_exception();
  }
  if (pullsError)
    co_return failure(pullsError);
  // Shows the name GitHub returned, which can differ from the typed one in letter case or after a
  // rename.
  co_return Rows{{id, title,
                  found.value->fullName + QStringLiteral(": ") +
                      (found.value->isPrivate ? QStringLiteral("private") : QStringLiteral("public")) +
                      QStringLiteral(" repository and pull requests are readable with the selected connection."),
                  Status::success}};
}

} // namespace

// requestTimeout is used twice: here as the connection's request timeout, and in send as the
// deadline for the whole request.
ConnectionDiagnostics::ConnectionDiagnostics(AccessTokenProvider accessToken, std::shared_ptr<HttpTransport> transport,
                                             QUrl apiRoot, QString gitHubHost)
    : m_context(std::make_shared<const Context>(
          Context{GitHubConnection(std::move(accessToken), std::move(transport), std::move(apiRoot))
                      .withRequestTimeout(requestTimeout),
                  std::move(gitHubHost)})) {}

// Copies both pointers into the task at once. A later setCancellation therefore affects only
// checks started after it, and the task does not refer to this object.
QCoro::Task<std::vector<ConnectionDiagnostic>> ConnectionDiagnostics::check(Config::AuthenticationMode mode) const {
  return runCheck(m_context, m_cancellation, mode);
}

QCoro::Task<std::vector<ConnectionDiagnostic>> ConnectionDiagnostics::checkRepository(QString repository) const {
  return runRepositoryCheck(m_context, m_cancellation, std::move(repository));
}

// Empty pieces are kept by split, so "a//b" gives three pieces and "/b" gives two with the first
// empty; both are refused.
bool ConnectionDiagnostics::isValidRepository(const QString &text) {
  const QStringList pieces = text.split(QLatin1Char('/'));
  if (pieces.size() != 2)
    return false;
  for (const QString &piece : pieces) {
    // Dot segments would be resolved as path steps: "owner/.." would turn /repos/owner/.. into
    // /repos/.
    if (piece.isEmpty() || piece == QLatin1String(".") || piece == QLatin1String(".."))
      return false;
    for (const QChar c : piece) {
      const char16_t u = c.unicode();
      // Spelled out as ASCII ranges because QChar's own letter test would also admit letters such
      // as é. Characters like ? # and % would change the meaning of the URL and are refused too.
      const bool allowed = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' ||
                           u == '_' || u == '-';
      if (!allowed)
        return false;
    }
  }
  return true;
}

} // namespace zorvane
