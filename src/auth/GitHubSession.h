#pragma once

#include "auth/AccessTokenProvider.h"
#include "auth/GitHubAuthClient.h"
#include "auth/GitHubCLIAuth.h"
#include "auth/GitHubDeviceCode.h"
#include "auth/TokenStore.h"
#include "config/Config.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "platform/InfoDictionary.h"
#include "platform/Timers.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace zorvane {

// The one owner of the user's GitHub credential and of the authentication mode; every client's
// token provider is a session. In GitHub App mode the credential is the device-flow record in the
// token store, refreshed shortly before it expires; in command-line-tool mode it is the token `gh`
// holds. Sign-in, sign-out in GitHub App mode and discarded credentials post
// AuthenticationNotifications' gitHubAuthenticationChanged() before the operation returns.
//
// Lives on the main thread. Copies share one session; its operations keep it alive while they run.
class GitHubSession {
public:
  // Called on the main thread with the code to show; sign-in's clock starts when it returns.
  using OnCode = std::function<void(const GitHubDeviceCode &)>;

  // A token that expires within this margin is refreshed first.
  static constexpr std::chrono::seconds refreshMargin{60};
  // Added to the polling interval after each "slow_down" answer.
  static constexpr qint64 slowDownIncrement = 5;

  GitHubSession(GitHubAuthClient auth, std::shared_ptr<TokenStore> store, std::shared_ptr<GitHubCLIAuth> cliAuth,
                const Clock &clock = Clock::system(), Timers &timers = Timers::system());

  // "ZorvaneGitHubAppClientID" of the build's information values; empty when the build sets none
  // (sign-in then answers GitHubAuthError::missingClientID).
  static QString clientID(const InfoDictionary &info = InfoDictionary::main());

  // The process-wide session. Made on first use by makeDefault() over a network transport of its
  // own, unless setShared() installed another before.
  static GitHubSession shared();
  static void setShared(GitHubSession session);
  // The application's session: the built-in client identifier, the credentials in the keyring
  // (service "dev.zorvane.app.credentials-v7", account "github-user-token"), and `gh` as located
  // in this process's PATH now.
  static GitHubSession makeDefault(std::shared_ptr<HttpTransport> transport,
                                   QUrl webRoot = GitHubAuthClient::defaultWebRoot());

  Config::AuthenticationMode authenticationMode() const;
  const std::shared_ptr<GitHubCLIAuth> &cliAuth() const;

  // The token to send as "Bearer". Command-line-tool mode: the `gh` token (GitHubCLIAuthError).
  // GitHub App mode: the stored access token, refreshed first when it expires within the margin;
  // callers that find it due while a refresh runs share that refresh. Throws the store's errors,
  // GitHubAuthError::authorizationDenied when nothing is stored, GitHubAuthError::refreshUnavailable
  // after discarding a record that cannot be refreshed (or whose refresh token or client the server
  // refused), or the refresh's other errors: transport, server failures, OAuth errors that refuse
  // nothing, unreadable answers (the record is kept).
  QCoro::Task<QString> accessToken(QDateTime now) const;
  // accessToken() with the clock's time at each call.
  AccessTokenProvider tokenProvider(const Clock &clock = Clock::system()) const;

  // A new mode forgets the cached `gh` token; the same mode changes nothing. Posts nothing.
  void setAuthenticationMode(Config::AuthenticationMode mode);
  // Whether the current mode has a credential (GitHub App mode: a stored record, expired or not).
  // Never throws.
  QCoro::Task<bool> isAuthenticated() const;
  // The device flow in GitHub App mode (GitHubCLIAuthError::notAuthenticated otherwise, with
  // nothing sent). Polls every `interval` seconds, 5 more after each "slow_down", until the code
  // expires (GitHubAuthError::authorizationExpired). Cancelling ends the wait with
  // OperationCancelled; nothing is stored then.
  QCoro::Task<void> signIn(OnCode onCode, std::shared_ptr<Cancellation> cancellation = nullptr) const;
  // GitHub App mode: deletes the record (a store error passes, nothing posted) and posts.
  // Command-line-tool mode: forgets the cached `gh` token only.
  QCoro::Task<void> signOut() const;

  // What copies share; opaque outside the implementation.
  struct State;

private:
  std::shared_ptr<State> m_state;
};

} // namespace zorvane
