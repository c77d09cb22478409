/*
 * Runs the gh tool to get a token and caches it in a State block that copies of the object share.
 * accessToken() answers from the cache or goes through the single flight around runTool(), which
 * starts the process, sorts its endings into error cases and passes the output to
 * tokenFromOutput(). A generation counter keeps a run that began before an invalidate() from
 * refilling the cache. locateExecutable() stands apart: it finds a path that can be given to the
 * constructor.
 */
#include "auth/GitHubCLIAuth.h"

#include "auth/GitHubCLIAuthError.h"
#include "auth/TokenText.h"
#include "platform/Logging.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include <set>

ZORVANE_LOGGING_CATEGORY(lcGitHubCLI, "github-cli")

namespace zorvane {

GitHubCLIAuth::GitHubCLIAuth(std::optional<QString> executablePath, std::shared_ptr<ProcessRunner> runner,
                             std::chrono::milliseconds deadline, QString hostname)
    : m_state(std::make_shared<State>()) {
  m_state->executablePath = std::move(executablePath);
  m_state->runner = std::move(runner);
  m_state->deadline = deadline;
  m_state->hostname = std::move(hostname);
}

QCoro::Task<QString> GitHubCLIAuth::accessToken() {
  if (m_state->cachedToken && !m_state->cachedToken->isEmpty()) {
    // A copy: QCoro's co_return moves from an lvalue it is given.
    QString token = *m_state->cachedToken;
    co_return token;
  }
  // The operation holds its own reference to the state, so a run in progress survives the
  // destruction of this object.
  std::shared_ptr<State> state = m_state;
  // Named: GCC 12 destroys a capturing lambda temporary inside a co_await expression twice.
  SingleFlight<QString>::Operation operation = [state] { return runTool(state); };
  co_return co_await state->run.run(std::move(operation));
}

void GitHubCLIAuth::invalidate() {
  m_state->cachedToken.reset();
  // A run that started at generation 3 finds 4 when it ends: its callers still get the token, but
  // it is not cached.
  ++m_state->generation;
}

QCoro::Task<QString> GitHubCLIAuth::runTool(std::shared_ptr<State> state) {
  if (!state->executablePath)
    throw GitHubCLIAuthError(GitHubCLIAuthError::notInstalled);
  // Taken before the process starts, because invalidate() can be called while this coroutine
  // waits.
  const quint64 generation = state->generation;
  ProcessRequest request;
  request.program = *state->executablePath;
  request.arguments = {QStringLiteral("auth"), QStringLiteral("token"), QStringLiteral("--hostname"), state->hostname};
  request.deadline = state->deadline;
  request.outputLimit = 64 * 1024;
  const ProcessResult result = co_await state->runner->run(std::move(request));

  using Ending = ProcessResult::Ending;
  switch (result.ending) {
  case Ending::failedToStart:
    qCWarning(lcGitHubCLI) << "gh could not be started";
    throw GitHubCLIAuthError(GitHubCLIAuthError::notInstalled);
  case Ending::timedOut:
    qCWarning(lcGitHubCLI) << "gh did not finish in time and was stopped";
    throw GitHubCLIAuthError(GitHubCLIAuthError::commandFailed);
  case Ending::outputLimitExceeded:
    qCWarning(lcGitHubCLI) << "gh printed too much and was stopped";
    throw GitHubCLIAuthError(GitHubCLIAuthError::commandFailed);
  case Ending::crashed:
  case Ending::exited:
    break;
  }
  // A crash counts as a failed command here, so it is reported as notAuthenticated just like a
  // non-zero exit code.
  if (result.ending != Ending::exited || result.exitCode != 0) {
    qCInfo(lcGitHubCLI) << "gh auth token failed with exit code" << result.exitCode;
    throw GitHubCLIAuthError(GitHubCLIAuthError::notAuthenticated);
  }
  const std::optional<QString> token = tokenFromOutput(result.standardOutput);
  if (!token) {
    qCWarning(lcGitHubCLI) << "gh auth token printed no usable token";
    throw GitHubCLIAuthError(GitHubCLIAuthError::commandFailed);
  }
  if (state->generation == generation)
    state->cachedToken = *token;
  co_return *token;
}

std::optional<QString> GitHubCLIAuth::tokenFromOutput(const QByteArray &output) {
  QByteArray bytes = output;
  // "abc\n" becomes "abc", while "abc\n\n" keeps one newline for isUsable() to judge.
  if (bytes.endsWith('\n'))
    bytes.chop(1);
  // Stateless makes a multi-byte sequence cut off at the end an error instead of holding it back
  // for a next call.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder(bytes);
  if (decoder.hasError() || !tokenText::isUsable(text))
    return std::nullopt;
  return text;
}

std::optional<QString> GitHubCLIAuth::locateExecutable(const QProcessEnvironment &environment) {
  QStringList candidates;
  if (environment.contains(QStringLiteral("PATH"))) {
    for (const QString &entry : environment.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts))
      if (QDir::isAbsolutePath(entry))
        candidates.append(entry);
  }
  candidates << QStringLiteral("/opt/homebrew/bin") << QStringLiteral("/usr/local/bin") << QStringLiteral("/usr/bin");
  std::set<QString> tried;
  for (const QString &folder : candidates) {
    // insert() reports false for a folder already seen, compared as text, so /usr/bin in PATH is
    // not looked at again from the fixed list.
    if (!tried.insert(folder).second)
      continue;
    const QString path = QDir(folder).filePath(QStringLiteral("gh"));
    const QFileInfo info(path);
    // isFile() follows symbolic links, so a linked gh counts, while a folder named gh, which may
    // be executable too, does not.
    if (info.isFile() && info.isExecutable())
      return path;
  }
  return std::nullopt;
}

} // namespace zorvane
