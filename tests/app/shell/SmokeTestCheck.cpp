/*
 * Runs the application's test-notification command in D-Bus situations where delivery cannot
 * succeed, and compares its standard error with one fixed line. Each parameter's prepare sets up
 * its bus or fake server and hands back an environment; the test body then runs the application
 * twice with it, and happened confirms that the intended failure took place. The fakes are
 * function-local statics, so prepare and happened reach the same object. The refusing servers live
 * in this process and answer while the test waits on its event loop.
 */
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <optional>

#include "RunningApplication.h"
#include "support/Patience.h"
#include "support/QtPrinters.h"

// The notification smoke test where delivery fails, on a session bus without a notification server:
// whatever fails, its verdict is all it writes.
namespace zorvane::test {
namespace {

using namespace std::chrono_literals;

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");

// A notification server that answers one of its methods with an error.
class RefusingServer final : public QDBusVirtualObject {
public:
  explicit RefusingServer(QString refused) : m_refused(std::move(refused)) {}

  bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
    // The refused method is tested first, so the ordinary replies below never see it. The
    // increment counts the call and, being nonzero, leaves the condition true.
    if (message.member() == m_refused && ++refusals)
      return connection.send(
          message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"), QStringLiteral("no")));
    if (message.member() == QLatin1String("GetServerInformation"))
      return connection.send(message.createReply(
          QVariantList{QStringLiteral("refuser"), QStringLiteral("test"), QStringLiteral("1"), QStringLiteral("1.2")}));
    // Notify returns an unsigned id, hence uint(1): a plain int would go out as another D-Bus
    // type.
    if (message.member() == QLatin1String("Notify"))
      return connection.send(message.createReply(QVariantList{uint(1)}));
    return false;
  }
  QString introspect(const QString &) const override { return {}; }
  // Takes the notification service's name on the session bus.
  bool start() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object is in place before the name is taken, so a caller that finds the name also finds
    // the object.
    return bus.registerVirtualObject(path, this) && bus.registerService(service);
  }

  int refusals = 0;

private:
  QString m_refused;
};

// A session bus of its own whose notification service is activatable and dies by a signal when the
// bus starts it.
class BusWithAFailingService {
public:
  bool start() {
    QFile serviceFile(m_dir.filePath(QStringLiteral("notifications.service")));
    QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
    if (!serviceFile.open(QIODevice::WriteOnly) || !config.open(QIODevice::WriteOnly))
      return false;
    // The shell expands $$ to its own process id and kills itself, so the service ends without
    // ever taking its name.
    serviceFile.write("[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=/bin/sh -c 'kill -KILL $$'\n");
    serviceFile.close();
    config.write(QStringLiteral(R"(<busconfig>
  <type>session</type>
  <listen>unix:path=%1/bus</listen>
  <auth>EXTERNAL</auth>
  <servicedir>%1</servicedir>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
)")
                     .arg(m_dir.path())
                     .toUtf8());
    // Both files are closed, and so flushed, before the daemon starts and reads them.
    config.close();
    // With --nofork the daemon stays this QProcess's own child, which the destructor can kill;
    // --print-address puts the bus address on standard output.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                    QStringLiteral("--nopidfile"), QStringLiteral("--print-address")});
    if (!m_daemon.waitForStarted(test::patience))
      return false;
    // The address may arrive in pieces, so they are gathered until the newline that ends it.
    return QTest::qWaitFor(
        [this] {
          m_address += m_daemon.readAllStandardOutput();
          return m_address.contains('\n');
        },
        test::patience);
  }
  // Runs before the members are destroyed, so the daemon is gone before its directory is removed.
  ~BusWithAFailingService() {
    m_daemon.kill();
    m_daemon.waitForFinished(5000);
  }
  QString address() const { return QString::fromUtf8(m_address).trimmed(); }
  // Whether the bus started the service and saw it killed.
  bool sawTheServiceDie() {
    // Output is added to what earlier calls read, so a death once seen stays seen.
    m_log += m_daemon.readAllStandardError();
    return m_log.contains("received signal");
  }

private:
  QTemporaryDir m_dir;
  QProcess m_daemon;
  QByteArray m_address;
  QByteArray m_log;
};

// One way for delivery to fail. prepare runs once, happened after each of the two runs; its
// default suits cases with nothing to observe from here.
struct Outcome {
  const char *label;
  // Readies the session for the run and returns the application's environment; none when it could not.
  std::function<std::optional<QProcessEnvironment>(QProcessEnvironment)> prepare;
  // Whether the run met the failure it is about.
  std::function<bool()> happened = [] { return true; };
};

void PrintTo(const Outcome &outcome, std::ostream *out) {
  *out << outcome.label;
}

class SmokeTest : public ::testing::TestWithParam<Outcome> {};

TEST_P(SmokeTest, AFailedDeliveryReportsItsVerdictAndNothingElse) {
  const std::optional<QProcessEnvironment> environment = GetParam().prepare(QProcessEnvironment::systemEnvironment());
  ASSERT_TRUE(environment);
  for (const bool everyLogLine : {false, true}) {
    SCOPED_TRACE(everyLogLine ? "every log line on" : "default logging");
    // A crash, a timeout or a nonzero status gives an empty optional, which equals no string and
    // fails here too: a failed delivery still has to exit with 0.
    EXPECT_EQ(RunningApplication::smokeTestOutput(*environment, everyLogLine),
              QStringLiteral("notification delivery failed\n"));
    EXPECT_TRUE(GetParam().happened());
  }
}

BusWithAFailingService &busWithAFailingService() {
  static BusWithAFailingService bus;
  return bus;
}

// One server per refused method, built in place on first request and returned again later with its
// count. Map nodes do not move, so the reference and the registered object stay valid.
RefusingServer &serverRefusing(const QString &method) {
  static std::map<QString, RefusingServer> servers;
  return servers.try_emplace(method, method).first->second;
}

const QString serverInformation = QStringLiteral("GetServerInformation");
const QString notify = QStringLiteral("Notify");

INSTANTIATE_TEST_SUITE_P(
    Outcomes, SmokeTest,
    ::testing::Values(Outcome{"no session bus",
                              [](QProcessEnvironment environment) -> std::optional<QProcessEnvironment> {
                                environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                                                   QStringLiteral("unix:path=/nonexistent/zorvane-bus"));
                                return environment;
                              }},
                      Outcome{"no notification service",
                              [](QProcessEnvironment environment) -> std::optional<QProcessEnvironment> {
                                return environment;
                              }},
                      Outcome{"a service that dies as the bus starts it",
                              [](QProcessEnvironment environment) -> std::optional<QProcessEnvironment> {
                                // The address is known only once start() has succeeded.
                                if (!busWithAFailingService().start())
                                  return std::nullopt;
                                environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                                                   busWithAFailingService().address());
                                return environment;
                              },
                              [] { return busWithAFailingService().sawTheServiceDie(); }},
                      Outcome{"a server that refuses to say what it is",
                              [](QProcessEnvironment environment) -> std::optional<QProcessEnvironment> {
                                if (!serverRefusing(serverInformation).start())
                                  return std::nullopt;
                                return environment;
                              },
                              [] { return serverRefusing(serverInformation).refusals > 0; }},
                      Outcome{"a server that refuses the notification",
                              [](QProcessEnvironment environment) -> std::optional<QProcessEnvironment> {
                                // This server still answers GetServerInformation, so the error
                                // comes only at Notify.
                                if (!serverRefusing(notify).start())
                                  return std::nullopt;
                                return environment;
                              },
                              [] { return serverRefusing(notify).refusals > 0; }}),
    [](const ::testing::TestParamInfo<Outcome> &info) {
      // Test names may not hold spaces, so only letters and digits are kept: "no session bus"
      // becomes "nosessionbus". Labels must still differ after that.
      std::string name;
      for (const char *c = info.param.label; *c; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c)))
          name += *c;
      }
      return name;
    });

} // namespace
} // namespace zorvane::test
