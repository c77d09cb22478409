// A small application for the quitting test:
// `following_quit_during_scan <GitHub root> <path end> [<ms>]` scans acme/web for code ownership on
// that GitHub, quits as soon as the answer to a request whose path ends so has been handed on (the
// work that follows it has begun), or that many milliseconds later, and returns from main as the
// application does, so that the process ends when its workers let it. It prints "quitting" as it quits
// and, as it ends, "cpu after quitting: <ms>": the CPU time it used meanwhile, which a loaded machine
// does not stretch as it stretches the wall time.
#include "github/following/GitHubFollowingClient.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "platform/NetworkHttpTransport.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace zorvane;

namespace {

std::atomic<std::int64_t> cpuAtQuit{0}; // in nanoseconds

void printCpuAfterQuitting() {
  const std::chrono::nanoseconds used = processCpuTime() - std::chrono::nanoseconds(cpuAtQuit.load());
  std::printf("cpu after quitting: %lld\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(used).count()));
}

QCoro::Task<QString> anyToken() {
  co_return QStringLiteral("tok");
}

// Quits `delay` after the answer to a request whose path ends in `pathEnd` was handed on (on the
// next turn of the event loop at the soonest): by then the scan has started what follows that answer.
class QuitAfterAnswer final : public HttpTransport {
public:
  QuitAfterAnswer(std::shared_ptr<HttpTransport> transport, QString pathEnd, std::chrono::milliseconds delay)
      : m_transport(std::move(transport)), m_pathEnd(std::move(pathEnd)), m_delay(delay) {}

  QCoro::Task<HttpResponse> send(HttpRequest request) override {
    const bool last = request.url.path().endsWith(m_pathEnd);
    HttpResponse response = co_await m_transport->send(std::move(request));
    if (last) {
      QTimer::singleShot(m_delay, Qt::PreciseTimer, [] {
        cpuAtQuit = processCpuTime().count();
        std::puts("quitting");
        std::fflush(stdout);
        QCoreApplication::quit();
      });
    }
    co_return response;
  }

private:
  std::shared_ptr<HttpTransport> m_transport;
  QString m_pathEnd;
  std::chrono::milliseconds m_delay;
};

} // namespace

int main(int argc, char **argv) {
  // Once the application, which waits for the workers, has gone.
  std::atexit(printCpuAfterQuitting);
  QCoreApplication app(argc, argv);
  Cancellation::raiseWhenQuitting(app);
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() != 3 && arguments.size() != 4)
    return 2;
  const std::chrono::milliseconds delay(arguments.size() == 4 ? arguments[3].toInt() : 0);
  auto transport = std::make_shared<QuitAfterAnswer>(std::make_shared<NetworkHttpTransport>(), arguments[2], delay);
  GitHubFollowingClient client{GitHubAPIClient(GitHubConnection(anyToken, transport, QUrl(arguments[1])))};
  // No time limit: only the quit may end the work.
  GitHubFollowingClient::CodeOwnersBudget budget;
  budget.limit = std::chrono::hours(24);
  client.setCodeOwnersBudget(budget);
  QCoro::Task<FollowingResult> scan =
      client.followingRepository(QStringLiteral("acme/web"), {}, true, {QStringLiteral("@me")}, QStringLiteral("tok"));
  QCoreApplication::exec();
  return 0;
}
