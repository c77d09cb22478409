#pragma once

#include "platform/ProcessRunner.h"
#include "platform/SingleFlight.h"

#include <QCoroTask>
#include <QProcessEnvironment>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace zorvane {

// The token that the GitHub command-line tool `gh` holds: read by running
// `gh auth token --hostname <host>` and kept in memory until invalidate(). Main thread only.
class GitHubCLIAuth {
public:
  static constexpr std::chrono::seconds runDeadline{15};
  static QString defaultHostname() { return QStringLiteral("github.com"); }

  // `executablePath` is the tool located at start-up, none when it was not found.
  explicit GitHubCLIAuth(std::optional<QString> executablePath,
                         std::shared_ptr<ProcessRunner> runner = std::make_shared<QProcessRunner>(),
                         std::chrono::milliseconds deadline = runDeadline, QString hostname = defaultHostname());

  const std::optional<QString> &executablePath() const { return m_state->executablePath; }

  // The cached token, or the tool's. Callers that ask while the tool runs share that one run.
  // Throws GitHubCLIAuthError: notInstalled (no tool, or it cannot start), notAuthenticated (it
  // failed), commandFailed (it timed out or printed no single token).
  QCoro::Task<QString> accessToken();
  // Forgets the cached token; a run still going then caches nothing.
  void invalidate();

  // The first executable file "gh" in the absolute folders of the environment's PATH, then in
  // /opt/homebrew/bin, /usr/local/bin and /usr/bin; each folder tried once. Relative PATH entries
  // are skipped: they would run a program from whatever folder is current.
  static std::optional<QString>
  locateExecutable(const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

  // The printed token, or none when the output is not one token: one trailing newline is removed,
  // and what is left must be UTF-8 and a usable token (tokenText::isUsable).
  static std::optional<QString> tokenFromOutput(const QByteArray &output);

private:
  struct State {
    std::optional<QString> executablePath;
    std::shared_ptr<ProcessRunner> runner;
    std::chrono::milliseconds deadline;
    QString hostname;
    std::optional<QString> cachedToken;
    quint64 generation = 0;
    SingleFlight<QString> run;
  };
  static QCoro::Task<QString> runTool(std::shared_ptr<State> state);

  std::shared_ptr<State> m_state;
};

} // namespace zorvane
