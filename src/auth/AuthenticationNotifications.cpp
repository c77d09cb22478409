/*
 * Creates the notifier on first use and never deletes it, so references stay valid through static
 * destruction. Posting asserts the main thread once an application object exists.
 */
#include "auth/AuthenticationNotifications.h"

#include <QCoreApplication>
#include <QThread>

namespace zorvane {

AuthenticationNotifications &AuthenticationNotifications::shared() {
  static AuthenticationNotifications *notifications = new AuthenticationNotifications;
  return *notifications;
}

void AuthenticationNotifications::postGitHubAuthenticationChanged() {
  Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
  Q_EMIT gitHubAuthenticationChanged();
}

} // namespace zorvane
