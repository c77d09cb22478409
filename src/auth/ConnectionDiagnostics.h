#pragma once

#include "auth/AccessTokenProvider.h"
#include "auth/ConnectionDiagnostic.h"
#include "config/Config.h"
#include "github/GitHubConnection.h"
#include "platform/Cancellation.h"

#include <QString>

#include <chrono>
#include <memory>
#include <vector>

namespace zorvane {

// The live connection check and the repository test of the settings window: each step tries the
// active credential against GitHub and becomes one row in words a user can act on. Never throws.
// One request at a time, each with a 15-second limit; requests only read.
class ConnectionDiagnostics {
public:
  static constexpr std::chrono::seconds requestTimeout{15};
  static QString connectionCheckQuery() { return QStringLiteral("query ZorvaneConnectionCheck { viewer { login } }"); }

  // `gitHubHost` is the host name the advice texts name after "--hostname".
  ConnectionDiagnostics(AccessTokenProvider accessToken, std::shared_ptr<HttpTransport> transport,
                        QUrl apiRoot = GitHubConnection::defaultAPIRoot(),
                        QString gitHubHost = QStringLiteral("github.com"));

  // Once cancelled, every request still to come fails (and is reported) without being sent.
  void setCancellation(std::shared_ptr<Cancellation> cancellation) { m_cancellation = std::move(cancellation); }

  // Account, token scopes (command-line-tool mode), API quota, GraphQL, then notification access
  // (command-line-tool mode) or the App installations (GitHub App mode).
  QCoro::Task<std::vector<ConnectionDiagnostic>> check(Config::AuthenticationMode mode) const;
  // One row "repository" for the owner/name text the user typed.
  QCoro::Task<std::vector<ConnectionDiagnostic>> checkRepository(QString repository) const;

  // Whether `text` (already trimmed) is an owner/name pair that may be put in a request path.
  static bool isValidRepository(const QString &text);

  struct Context;

private:
  std::shared_ptr<const Context> m_context;
  std::shared_ptr<Cancellation> m_cancellation;
};

} // namespace zorvane
