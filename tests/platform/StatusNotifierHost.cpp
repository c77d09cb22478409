// A StatusNotifierItem host of the tests' own, a process apart on the session bus, in the ways hosts
// differ that the application cannot see from the watcher:
//   --register unique|name|none
//                           registers with the watcher under its unique bus name, under its host
//                           name org.kde.StatusNotifierHost-<pid> (default), or not at all
//   --name-after <ms>       takes that host name only so long after registering; without it, a host
//                           registered by name takes it first, one registered by unique name never
//   --read                  reads every registered item's properties, as a host that shows them does
//   --activate              activates every registered item once, and reads nothing, as a script does
// It prints a line on standard output as each step is done ("registered", "named", "read <item>",
// "activated <item>") and runs until it is ended.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTimer>

#include <cstdio>

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");

void say(const QString &line) {
  std::printf("%s\n", qPrintable(line));
  std::fflush(stdout);
}

class Host : public QObject {
  Q_OBJECT
public:
  Host(bool read, bool activate) : m_read(read), m_activate(activate) {}

  enum class Registration { unique, name, none };

  bool start(Registration registration, int nameAfter) {
    const QString name = QStringLiteral("org.kde.StatusNotifierHost-%1").arg(QCoreApplication::applicationPid());
    if (registration == Registration::name && nameAfter < 0 && !takeName(name))
      return false;
    if (m_read || m_activate) {
      m_bus.connect(watcherService, watcherPath, watcherService, QStringLiteral("StatusNotifierItemRegistered"), this,
                    SLOT(itemRegistered(QString)));
    }
    if (registration != Registration::none) {
      QDBusMessage call = QDBusMessage::createMethodCall(watcherService, watcherPath, watcherService,
                                                         QStringLiteral("RegisterStatusNotifierHost"));
      call << (registration == Registration::unique ? m_bus.baseService() : name);
      const QDBusMessage answer = m_bus.call(call, QDBus::Block, 10000);
      if (answer.type() != QDBusMessage::ReplyMessage) {
        std::fprintf(stderr, "the watcher refused the host: %s\n", qPrintable(answer.errorMessage()));
        return false;
      }
      say(QStringLiteral("registered"));
    }
    if (nameAfter >= 0) {
      QTimer::singleShot(nameAfter, this, [this, name] {
        if (!takeName(name))
          QCoreApplication::exit(1);
      });
    }
    if (m_read || m_activate) {
      QDBusMessage get = QDBusMessage::createMethodCall(watcherService, watcherPath,
                                                        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
      get << watcherService << QStringLiteral("RegisteredStatusNotifierItems");
      const QDBusMessage items = m_bus.call(get, QDBus::Block, 10000);
      if (items.type() == QDBusMessage::ReplyMessage && !items.arguments().isEmpty()) {
        for (const QString &item : items.arguments().constFirst().value<QDBusVariant>().variant().toStringList())
          itemRegistered(item);
      }
    }
    return true;
  }

private Q_SLOTS:
  void itemRegistered(const QString &item) {
    // An item is named by its bus name, or by its bus name and object path.
    const qsizetype slash = item.indexOf(QLatin1Char('/'));
    const QString service = slash < 0 ? item : item.left(slash);
    const QString path = slash < 0 ? QStringLiteral("/StatusNotifierItem") : item.mid(slash);
    if (m_read) {
      QDBusMessage getAll = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                           QStringLiteral("GetAll"));
      getAll << itemInterface;
      if (m_bus.call(getAll, QDBus::Block, 10000).type() == QDBusMessage::ReplyMessage)
        say(QStringLiteral("read ") + item);
    }
    if (m_activate) {
      QDBusMessage activate = QDBusMessage::createMethodCall(service, path, itemInterface, QStringLiteral("Activate"));
      activate << 0 << 0;
      if (m_bus.call(activate, QDBus::Block, 10000).type() == QDBusMessage::ReplyMessage)
        say(QStringLiteral("activated ") + item);
    }
  }

private:
  bool takeName(const QString &name) {
    if (!m_bus.registerService(name)) {
      std::fprintf(stderr, "could not take %s\n", qPrintable(name));
      return false;
    }
    say(QStringLiteral("named"));
    return true;
  }

  QDBusConnection m_bus = QDBusConnection::sessionBus();
  bool m_read = false;
  bool m_activate = false;
};

} // namespace

int main(int argc, char **argv) {
  QCoreApplication application(argc, argv);
  Host::Registration registration = Host::Registration::name;
  bool read = false, activate = false;
  int nameAfter = -1;
  const QStringList arguments = QCoreApplication::arguments();
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString &argument = arguments.at(i);
    if (argument == QLatin1String("--register") && i + 1 < arguments.size()) {
      const QString kind = arguments.at(++i);
      registration = kind == QLatin1String("unique") ? Host::Registration::unique
                     : kind == QLatin1String("none") ? Host::Registration::none
                                                     : Host::Registration::name;
    } else if (argument == QLatin1String("--name-after") && i + 1 < arguments.size()) {
      nameAfter = arguments.at(++i).toInt();
    } else if (argument == QLatin1String("--read")) {
      read = true;
    } else if (argument == QLatin1String("--activate")) {
      activate = true;
    } else {
      std::fprintf(stderr, "unknown argument %s\n", qPrintable(argument));
      return 2;
    }
  }
  Host host(read, activate);
  if (!host.start(registration, nameAfter))
    return 1;
  return application.exec();
}

#include "StatusNotifierHost.moc"
