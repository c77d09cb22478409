#include "platform/TrayHostWatcher.h"

#include "support/Patience.h"
#include "support/StandInItem.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

// The session's StatusNotifierItem watcher on a private bus, with hosts of the test's own, each a
// process apart (platform_status_notifier_host), that come after the watcher is made, as a panel
// started after the application does. The application's item is a stand-in of the test's.
namespace zorvane {
namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");

// The application's item on a bus connection of its own, as Qt's tray icon puts it, registered
// with the watcher.
bool startItem(test::StandInItem &item) {
  QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("item"));
  const QString service = QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(QCoreApplication::applicationPid());
  if (!item.exportOn(bus) || !bus.registerService(service))
    return false;
  QDBusMessage registration = QDBusMessage::createMethodCall(watcherService, watcherPath, watcherService,
                                                             QStringLiteral("RegisterStatusNotifierItem"));
  registration << service;
  return bus.call(registration, QDBus::Block, test::patience).type() == QDBusMessage::ReplyMessage;
}

// A running host; ended (killed, as by a crash) when it goes.
class Host {
public:
  explicit Host(const QStringList &arguments) {
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(ZORVANE_STATUS_NOTIFIER_HOST), arguments);
  }
  ~Host() { end(); }
  Host(const Host &) = delete;
  Host &operator=(const Host &) = delete;

  // Whether it printed a line that starts with `start`.
  bool says(const QString &start) {
    return QTest::qWaitFor(
        [&] {
          m_output += QString::fromUtf8(m_process.readAllStandardOutput());
          const QStringList lines = m_output.split(QLatin1Char('\n'));
          return std::any_of(lines.begin(), lines.end(), [&](const QString &line) { return line.startsWith(start); });
        },
        test::patience);
  }
  qint64 process() const { return m_pid; }
  bool started() {
    m_process.waitForStarted(test::patience);
    m_pid = m_process.processId();
    return m_pid != 0;
  }
  void end() {
    m_process.kill();
    m_process.waitForFinished(test::patience);
  }

private:
  QProcess m_process;
  QString m_output;
  qint64 m_pid = 0;
};

bool lists(const TrayHostWatcher &watcher, qint64 process) {
  const std::vector<qint64> &processes = watcher.hosts().statusNotifierHostProcesses;
  return std::find(processes.begin(), processes.end(), process) != processes.end();
}

// A host is listed by its process once it owns a host name, however long after registering it
// takes it, or once it reads the item to show it, whatever it registered under; and it is no longer
// listed once it is gone, though the watcher says nothing of its leaving.
TEST(TrayHostWatcher, ListsEveryHostsProcessWhileItIsThere) {
  test::StandInItem item;
  ASSERT_TRUE(startItem(item));
  const std::unique_ptr<TrayHostWatcher> watcher = TrayHostWatcher::forDesktop();
  ASSERT_TRUE(QTest::qWaitFor([&] { return watcher->hosts().statusNotifierWatcher; }, test::patience));
  ASSERT_TRUE(watcher->hosts().statusNotifierHostProcesses.empty());

  struct Row {
    const char *label;
    QStringList arguments;
    // What it says once it is a host.
    QString done;
  };
  const Row rows[] = {
      {"owns its host name, then registers it", {}, QStringLiteral("registered")},
      {"registers its host name, and takes it a second later",
       {QStringLiteral("--name-after"), QStringLiteral("1000")},
       QStringLiteral("named")},
      {"registers by its unique name, owns no host name, and reads the item",
       {QStringLiteral("--register"), QStringLiteral("unique"), QStringLiteral("--read")},
       QStringLiteral("read ")},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.label);
    Host host(row.arguments);
    ASSERT_TRUE(host.started());
    ASSERT_TRUE(host.says(row.done));
    EXPECT_TRUE(QTest::qWaitFor([&] { return lists(*watcher, host.process()); }, test::patience)) << "a host";
    host.end();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !lists(*watcher, host.process()); }, test::patience)) << "gone";
  }
  EXPECT_TRUE(watcher->hosts().statusNotifierHostProcesses.empty());
}

// Who only activates the item (a script, an assistive tool) shows nothing and is no host, so a
// press in its windows is no click on the icon.
TEST(TrayHostWatcher, ACallerThatOnlyActivatesTheItemIsNoHost) {
  test::StandInItem item;
  ASSERT_TRUE(startItem(item));
  const std::unique_ptr<TrayHostWatcher> watcher = TrayHostWatcher::forDesktop();
  ASSERT_TRUE(QTest::qWaitFor([&] { return watcher->hosts().statusNotifierWatcher; }, test::patience));
  Host activator({QStringLiteral("--register"), QStringLiteral("none"), QStringLiteral("--activate")});
  ASSERT_TRUE(activator.started());
  ASSERT_TRUE(activator.says(QStringLiteral("activated ")));
  // Told after the activation, so listed after it, were the activation taken for a host's.
  Host reader({QStringLiteral("--register"), QStringLiteral("unique"), QStringLiteral("--read")});
  ASSERT_TRUE(reader.started());
  ASSERT_TRUE(reader.says(QStringLiteral("read ")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return lists(*watcher, reader.process()); }, test::patience));
  EXPECT_EQ(watcher->hosts().statusNotifierHostProcesses, std::vector<qint64>{reader.process()});
}

} // namespace
} // namespace zorvane
