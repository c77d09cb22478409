// A small application for the quitting test: `notifications_quit_during_comparison <pull requests>`
// runs a first processing run over that many pull requests, quits as soon as the run has handed its
// comparison to its worker, and returns from main as the application does, so that the process ends
// when its workers let it. It prints "quitting" as it quits, and at the end how many histories the
// run left ("histories 0": it was abandoned).
#include "notifications/ActivityNotificationCoordinator.h"
#include "platform/Cancellation.h"

#include <QCoreApplication>
#include <QTimeZone>
#include <QTimer>

#include <cstdio>

using namespace zorvane;

namespace {

QCoro::Task<bool> consumed(ActivityNotification) {
  co_return true;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  Cancellation::raiseWhenQuitting(app);
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() != 2)
    return 2;
  const QDateTime now(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
  // Every pull request has the same timeline: made once, it is shared, and the run is ready soon.
  std::vector<PRActivityEvent> timeline;
  for (int i = 0; i < 40; ++i)
    timeline.push_back({QStringLiteral("IC_%1").arg(i), Config::NotificationEvent::comment, now.addSecs(i - 60),
                        QStringLiteral("bob")});
  std::vector<PRActivitySnapshot> snapshots;
  for (int number = 1; number <= arguments[1].toInt(); ++number) {
    PullRequest pr;
    pr.number = number;
    pr.repo = QStringLiteral("acme/web");
    snapshots.push_back(PRActivitySnapshot{pr, QStringLiteral("OPEN"), false, timeline, now});
  }
  ActivityNotificationCoordinator coordinator(std::nullopt, consumed);
  QCoro::Task<void> run =
      coordinator.process(std::move(snapshots), QStringLiteral("jane"), Config::Notifications(), {}, {}, now);
  // The comparison is on its worker now; the quit comes before its result can.
  QTimer::singleShot(0, [] {
    std::puts("quitting");
    std::fflush(stdout);
    QCoreApplication::quit();
  });
  QCoreApplication::exec();
  std::printf("histories %zu\n", coordinator.histories().size());
  return 0;
}
