/*
 * Supplies GitHub access tokens from either the gh tool or a stored GitHub App record, and runs
 * the device sign-in that creates that record. The public methods pass the shared State to
 * coroutines in `detail`, which therefore do not depend on the session object staying alive. In
 * app mode appAccessToken() loads the record and, when it is nearly expired, sends callers through
 * one shared renew(). Each write or delete of the record raises recordGeneration once it has
 * succeeded, and work that waited compares generations before acting on what it read.
 */
#include "auth/GitHubSession.h"

#include "auth/AuthenticationNotifications.h"
#include "auth/GitHubAuthError.h"
#include "auth/GitHubCLIAuthError.h"
#include "auth/GitHubOAuthError.h"
#include "auth/KeychainTokenStore.h"
#include "auth/OAuthSeconds.h"
#include "platform/KeychainSecretStore.h"
#include "platform/Logging.h"
#include "platform/NetworkHttpTransport.h"
#include "platform/SingleFlight.h"

#include <optional>

ZORVANE_LOGGING_CATEGORY(lcSession, "session")

namespace zorvane {

// Shared by copies of the session, its token providers and running coroutines. The clock and
// timers are plain pointers, so both must outlive all of these.
struct GitHubSession::State {
  GitHubAuthClient auth;
  std::shared_ptr<TokenStore> store;
  std::shared_ptr<GitHubCLIAuth> cliAuth;
  const Clock *clock;
  Timers *timers;
  Config::AuthenticationMode mode = Config::AuthenticationMode::githubCLI;
  // Moves on whenever the session writes or deletes the stored record, so that work begun on an
  // older record can tell.
  quint64 recordGeneration = 0;
  // The one refresh (or discard) of a due record; none means the record changed meanwhile.
  SingleFlight<std::optional<QString>> renewal;
};

using Renewal = SingleFlight<std::optional<QString>>;

namespace {

void postAuthenticationChanged() {
  AuthenticationNotifications::shared().postGitHubAuthenticationChanged();
}

} // namespace

namespace detail {

// Deletes the record and tells everyone; a failing delete passes its error and posts nothing.
static QCoro::Task<void> discardRecord(std::shared_ptr<GitHubSession::State> state) {
  // The delete comes first: if it throws, the generation stays and listeners are not told of a
  // change that did not happen.
  co_await state->store->clear();
  ++state->recordGeneration;
  postAuthenticationChanged();
}

// Trades the refresh token for new credentials and returns the new access token. It returns none
// when the record changed meanwhile, and throws refreshUnavailable after discarding a record that
// can no longer be refreshed.
static QCoro::Task<std::optional<QString>> renew(std::shared_ptr<GitHubSession::State> state,
                                                 GitHubCredentials credentials, QDateTime now) {
  // Read before the request is awaited, so that a sign-in or sign-out during the wait shows up as
  // a different number.
  const quint64 generation = state->recordGeneration;
  // An unknown refresh expiry counts as still usable; one equal to `now` counts as expired.
  const bool refreshable =
      credentials.refreshToken && (!credentials.refreshTokenExpiresAt || *credentials.refreshTokenExpiresAt > now);
  if (!refreshable) {
    qCInfo(lcSession) << "The GitHub App token expired and cannot be refreshed; the stored credentials are discarded";
    co_await discardRecord(state);
    throw GitHubAuthError(GitHubAuthError::refreshUnavailable);
  }
  std::optional<GitHubTokenResponse> response;
  // C++ allows no co_await inside a catch handler, so the refusal is carried out of it and the
  // record is discarded below.
  std::optional<QString> refusal;
  try {
    response = co_await state->auth.refresh(*credentials.refreshToken);
  } catch (const GitHubOAuthError &error) {
    // Any other failure (a server error, an unreadable answer, no answer) says nothing about the
    // token: it passes to the caller, the record stays and the next call tries again.
    if (!error.refusesGrant())
      throw;
    refusal = error.error();
  }
  if (refusal) {
    // Refresh tokens are single use: one the server refused will never work again.
    qCWarning(lcSession).nospace() << "GitHub refused the token refresh (" << *refusal
                                   << "); the stored credentials are discarded";
    // The refused token belonged to an older record; discarding now would delete the credentials
    // that replaced it.
    if (state->recordGeneration != generation)
      co_return std::nullopt;
    co_await discardRecord(state);
    throw GitHubAuthError(GitHubAuthError::refreshUnavailable);
  }
  if (state->recordGeneration != generation) {
    // Signed in or out while the refresh ran: its result belongs to a record that is gone.
    co_return std::nullopt;
  }
  // Lifetimes are added to the `now` the caller passed, not to the time the answer arrived, so a
  // slow request does not push the expiry later.
  GitHubCredentials fresh = GitHubCredentials::fromResponse(*response, now);
  co_await state->store->save(fresh);
  ++state->recordGeneration;
  qCDebug(lcSession) << "GitHub App token refreshed";
  co_return fresh.accessToken;
}

// Returns the stored token while it is fresh enough, otherwise starts a renewal or joins the
// running one. A renewal that yields none sends the loop round again to load the newer record.
static QCoro::Task<QString> appAccessToken(std::shared_ptr<GitHubSession::State> state, QDateTime now) {
  // A few rounds at most: another round starts only when the record changed while this one waited.
  constexpr int rounds = 4;
  for (int round = 1;; ++round) {
    const bool lastRound = round == rounds;
    // While a renewal runs, the stored record is about to be replaced, so it is not loaded.
    if (!state->renewal.isRunning()) {
      const quint64 generation = state->recordGeneration;
      const std::optional<GitHubCredentials> credentials = co_await state->store->load();
      // The record changed during the load, so it is read again; the last round uses what it got
      // instead of looping on.
      if (state->recordGeneration != generation && !lastRound)
        continue;
      if (!credentials)
        throw GitHubAuthError(GitHubAuthError::authorizationDenied);
      // A token without an expiry date is never renewed.
      if (!credentials->accessTokenExpiresAt)
        co_return credentials->accessToken;
      // Must outlast the margin, not just `now`: a token that expires exactly at now plus the
      // margin is already due.
      if (*credentials->accessTokenExpiresAt > now.addSecs(GitHubSession::refreshMargin.count()))
        co_return credentials->accessToken;
      // Checked again because load() suspended: another caller may have started a renewal in the
      // meantime, and a second one would send the same single-use refresh token.
      if (!state->renewal.isRunning()) {
        const GitHubCredentials due = *credentials;
        // Named: GCC 12 destroys a capturing lambda temporary inside a co_await expression twice.
        Renewal::Operation operation = [state, due, now] { return renew(state, due, now); };
        std::optional<QString> token = co_await state->renewal.run(std::move(operation));
        if (token)
          co_return *token;
        if (lastRound)
          throw GitHubAuthError(GitHubAuthError::refreshUnavailable);
        continue;
      }
    }
    // A refresh is on its way: its result is this caller's too.
    Renewal::Operation join = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    // The join operation only yields none, so if it were run itself, this caller would take
    // another round instead of refreshing from an old record.
    std::optional<QString> token = co_await state->renewal.run(std::move(join));
    if (token)
      co_return *token;
    if (lastRound)
      throw GitHubAuthError(GitHubAuthError::refreshUnavailable);
  }
}

// The mode is read when the call starts, so switching it affects later calls and not one already
// waiting. `now` matters only in app mode.
static QCoro::Task<QString> accessToken(std::shared_ptr<GitHubSession::State> state, QDateTime now) {
  if (state->mode == Config::AuthenticationMode::githubCLI) {
    std::shared_ptr<GitHubCLIAuth> cli = state->cliAuth;
    co_return co_await cli->accessToken();
  }
  co_return co_await appAccessToken(state, now);
}

// In app mode a stored record is enough, even an expired one, and no refresh is tried; in gh mode
// the tool must deliver a token. Any exception, a store failure included, becomes false.
static QCoro::Task<bool> isAuthenticated(std::shared_ptr<GitHubSession::State> state) {
  try {
    if (state->mode == Config::AuthenticationMode::githubCLI) {
      std::shared_ptr<GitHubCLIAuth> cli = state->cliAuth;
      co_await cli->accessToken();
      co_return true;
    }
    const std::optional<GitHubCredentials> credentials = co_await state->store->load();
    co_return credentials.has_value();
  } catch (...) {
    co_return false;
  }
}

static QCoro::Task<void> signIn(std::shared_ptr<GitHubSession::State> state, GitHubSession::OnCode onCode,
                                std::shared_ptr<Cancellation> cancellation) {
  // In gh mode the login belongs to the tool, so the error's text sends the user to `gh auth
  // login`.
  if (state->mode == Config::AuthenticationMode::githubCLI)
    throw GitHubCLIAuthError(GitHubCLIAuthError::notAuthenticated);
  const GitHubDeviceCode code = co_await state->auth.requestDeviceCode();
  // Checked after the wait so that a cancelled sign-in does not still show its code.
  throwIfCancelled(cancellation);
  if (onCode)
    onCode(code);

  const QDateTime deadline = state->clock->now().addSecs(code.expiresIn);
  qint64 interval = code.interval;
  for (;;) {
    // The check precedes the sleep, so one poll can fall on or after the deadline: with 900
    // seconds and an interval of 5, a check at 895 passes, the poll follows at 900, and the next
    // check throws.
    if (state->clock->now() >= deadline)
      throw GitHubAuthError(GitHubAuthError::authorizationExpired);
    // Sleeping first means that even the first poll comes a full interval after the code was
    // shown.
    const bool waited = co_await state->timers->sleep(std::chrono::seconds(interval), cancellation);
    if (!waited)
      throw OperationCancelled();
    const GitHubAuthClient::PollResult poll = co_await state->auth.pollForToken(code.deviceCode);
    // A token that arrives after cancellation is dropped here, before it can be saved.
    throwIfCancelled(cancellation);
    if (!poll.token) {
      // The longer interval stays for the remaining polls, and each further request to slow down
      // adds to it; pollInterval() is applied to every new sum.
      if (poll.slowDown)
        interval = oauth::pollInterval(interval + GitHubSession::slowDownIncrement);
      continue;
    }
    // Saved before the notification, so that listeners who ask for a token find the new record.
    co_await state->store->save(GitHubCredentials::fromResponse(*poll.token, state->clock->now()));
    ++state->recordGeneration;
    qCInfo(lcSession) << "Signed in to GitHub";
    postAuthenticationChanged();
    co_return;
  }
}

// In gh mode only the cached token is forgotten: the tool stays logged in, the next request runs
// it again, and no notification is posted. App mode deletes the stored record.
static QCoro::Task<void> signOut(std::shared_ptr<GitHubSession::State> state) {
  if (state->mode == Config::AuthenticationMode::githubCLI) {
    state->cliAuth->invalidate();
    co_return;
  }
  co_await discardRecord(state);
  qCInfo(lcSession) << "Signed out of GitHub";
}

} // namespace detail

GitHubSession::GitHubSession(GitHubAuthClient auth, std::shared_ptr<TokenStore> store,
                             std::shared_ptr<GitHubCLIAuth> cliAuth, const Clock &clock, Timers &timers)
    : m_state(std::make_shared<State>(State{std::move(auth),
                                            std::move(store),
                                            std::move(cliAuth),
                                            &clock,
                                            &timers,
                                            Config::AuthenticationMode::githubCLI,
                                            0,
                                            {}})) {}

// A missing entry gives an empty identifier, which requestDeviceCode() answers with
// missingClientID.
QString GitHubSession::clientID(const InfoDictionary &info) {
  return info.text(QStringLiteral("ZorvaneGitHubAppClientID")).value_or(QString());
}

namespace {

// Never destroyed: its network transport must not outlive the application object at exit.
std::optional<GitHubSession> &sharedSession() {
  static auto *session = new std::optional<GitHubSession>;
  return *session;
}

} // namespace

GitHubSession GitHubSession::shared() {
  std::optional<GitHubSession> &session = sharedSession();
  // Built on first use, so a session installed earlier through setShared() keeps the default one
  // from being created.
  if (!session)
    session = makeDefault(std::make_shared<NetworkHttpTransport>());
  return *session;
}

// Copies handed out before keep their old state; only later shared() calls see the new session.
void GitHubSession::setShared(GitHubSession session) {
  sharedSession() = std::move(session);
}

GitHubSession GitHubSession::makeDefault(std::shared_ptr<HttpTransport> transport, QUrl webRoot) {
  return GitHubSession(GitHubAuthClient(clientID(), std::move(transport), std::move(webRoot)),
                       std::make_shared<KeychainTokenStore>(std::make_shared<KeychainSecretStore>()),
                       std::make_shared<GitHubCLIAuth>(GitHubCLIAuth::locateExecutable()));
}

Config::AuthenticationMode GitHubSession::authenticationMode() const {
  return m_state->mode;
}

const std::shared_ptr<GitHubCLIAuth> &GitHubSession::cliAuth() const {
  return m_state->cliAuth;
}

QCoro::Task<QString> GitHubSession::accessToken(QDateTime now) const {
  return detail::accessToken(m_state, std::move(now));
}

// The provider keeps the state alive but not the clock, which must outlive it. Time and mode are
// read at each call, so one provider follows later mode changes.
AccessTokenProvider GitHubSession::tokenProvider(const Clock &clock) const {
  std::shared_ptr<State> state = m_state;
  const Clock *source = &clock;
  return [state, source] { return detail::accessToken(state, source->now()); };
}

// A real change drops the cached gh token, so returning to gh mode asks the tool afresh; setting
// the same mode again keeps the cache. The stored app record is left alone.
void GitHubSession::setAuthenticationMode(Config::AuthenticationMode mode) {
  if (mode == m_state->mode)
    return;
  m_state->mode = mode;
  m_state->cliAuth->invalidate();
}

QCoro::Task<bool> GitHubSession::isAuthenticated() const {
  return detail::isAuthenticated(m_state);
}

QCoro::Task<void> GitHubSession::signIn(OnCode onCode, std::shared_ptr<Cancellation> cancellation) const {
  return detail::signIn(m_state, std::move(onCode), std::move(cancellation));
}

QCoro::Task<void> GitHubSession::signOut() const {
  return detail::signOut(m_state);
}

} // namespace zorvane
