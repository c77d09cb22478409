#pragma once

#include <QObject>

namespace zorvane {

// The process-wide "ZorvaneGitHubAuthenticationChanged" notification: posted on the main thread
// whenever the signed-in state changes inside a session (sign-in, sign-out in GitHub App mode,
// credentials discarded). Observers are connected directly, so they have run by the time the
// operation that posted it returns.
class AuthenticationNotifications : public QObject {
  Q_OBJECT
public:
  static constexpr const char *gitHubAuthenticationChangedName = "ZorvaneGitHubAuthenticationChanged";

  static AuthenticationNotifications &shared();

  // Emits gitHubAuthenticationChanged(); call on the main thread.
  void postGitHubAuthenticationChanged();

Q_SIGNALS:
  void gitHubAuthenticationChanged();

private:
  AuthenticationNotifications() = default;
};

} // namespace zorvane
