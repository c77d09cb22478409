#include "platform/TrayHostWatcher.h"

#include "platform/Logging.h"
#include "platform/X11SideConnection.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QHash>
#include <QTimer>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

namespace zorvane {

ZORVANE_LOGGING_CATEGORY(lcTrayHosts, "tray-hosts")

void TrayHostWatcher::setHosts(const Hosts &hosts) {
  if (hosts == m_hosts)
    return;
  m_hosts = hosts;
  Q_EMIT hostsChanged();
}

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
// A host takes a name of this kind on the bus (followed by its process or an id of its own).
const QString hostNamePrefixes[] = {QStringLiteral("org.kde.StatusNotifierHost-"),
                                    QStringLiteral("org.freedesktop.StatusNotifierHost-")};
// The namespaces those names are in, so that the bus tells only the changes there; the prefix is
// checked here. Qt 6.4 watches a namespace for a watched name that ends in "*" after it (not
// documented; "org.kde.*" would ask the bus for "org.kde.", which it refuses).
const QString hostNameSpaces[] = {QStringLiteral("org.kde*"), QStringLiteral("org.freedesktop*")};
// Where an item is on its bus name, and the interfaces a host that shows it reads there.
const QString itemPath = QStringLiteral("/StatusNotifierItem");
const QString itemInterfaces[] = {QStringLiteral("org.kde.StatusNotifierItem"),
                                  QStringLiteral("org.freedesktop.StatusNotifierItem")};

QDBusMessage busCall(const QString &method) {
  const QString bus = QStringLiteral("org.freedesktop.DBus");
  return QDBusMessage::createMethodCall(bus, QStringLiteral("/org/freedesktop/DBus"), bus, method);
}

bool isHostName(const QString &name) {
  return std::any_of(std::begin(hostNamePrefixes), std::end(hostNamePrefixes),
                     [&](const QString &prefix) { return name.startsWith(prefix); });
}

// A read of the item's properties, as a host that shows the item makes; a script that only
// activates it reads nothing.
bool readsTheItem(const QDBusMessage &call) {
  if (call.path() != itemPath || call.interface() != QLatin1String("org.freedesktop.DBus.Properties") ||
      (call.member() != QLatin1String("Get") && call.member() != QLatin1String("GetAll")))
    return false;
  const QList<QVariant> arguments = call.arguments();
  return !arguments.isEmpty() && std::find(std::begin(itemInterfaces), std::end(itemInterfaces),
                                           arguments.constFirst().toString()) != std::end(itemInterfaces);
}

// For a watcher that has its name but not yet its object: up to 2 s.
constexpr auto askAgainAfter = std::chrono::milliseconds(50);
constexpr int unreadyAnswersAllowed = 40;

class DesktopTrayHostWatcher final : public TrayHostWatcher {
  Q_OBJECT
public:
  DesktopTrayHostWatcher() : m_bus(QDBusConnection::sessionBus()) {
    if (!m_bus.isConnected()) {
      m_busAnswered = true;
      return;
    }
    auto *owners = new QDBusServiceWatcher(watcherService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(owners, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &owner) {
              // A new owner holds none of the items the last one did, and is asked once it answers.
              m_statusNotifierWatcher = false;
              m_statusNotifierHost = false;
              update();
              m_unreadyAnswersLeft = owner.isEmpty() ? 0 : unreadyAnswersAllowed;
              if (!owner.isEmpty())
                askForStatusNotifierHost();
            });
    for (const char *change : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
      m_bus.connect(watcherService, watcherPath, watcherService, QLatin1String(change), this,
                    SLOT(askForStatusNotifierHost()));
    m_unreadyAnswersLeft = unreadyAnswersAllowed;
    askForStatusNotifierHost();
    followHosts();
  }

  ~DesktopTrayHostWatcher() override {
    const std::lock_guard lock(itemReaderListeners().mutex);
    std::erase(itemReaderListeners().watchers, this);
  }

  // XEmbed trays. A tray announces itself to the root window when it takes the selection; its
  // window's end is its leaving.
  void watchX11() {
    int screenNumber = 0;
    m_x = X11SideConnection::open(&screenNumber);
    if (!m_x) {
      qCInfo(lcTrayHosts) << "no X server connection; only StatusNotifierItem hosts are looked for";
      return;
    }
    m_traySelection = atom("_NET_SYSTEM_TRAY_S" + QByteArray::number(screenNumber));
    m_manager = atom("MANAGER");
    xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(m_x->get()));
    for (int i = 0; i < screenNumber && screen.rem; ++i)
      xcb_screen_next(&screen);
    if (screen.rem)
      listenTo(screen.data->root);
    m_x->listen([this](const xcb_generic_event_t &event) { xEvent(event); },
                [] { qCWarning(lcTrayHosts) << "lost the X server connection; an XEmbed tray that comes later goes unseen"; });
    lookAtTraySelection();
  }

private Q_SLOTS:
  void askForStatusNotifierHost() {
    QDBusMessage get = QDBusMessage::createMethodCall(watcherService, watcherPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << watcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    // Asking must not start a watcher the desktop does not run.
    get.setAutoStartService(false);
    auto *reply = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    // Answers come in the order asked: the last one is the freshest.
    connect(reply, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
      const QDBusPendingReply<QDBusVariant> answer = *call;
      call->deleteLater();
      // A watcher takes its name before its object is there, and says nothing more until a host
      // registers: ask again shortly, so that the item registers before the host looks.
      if (answer.isError() && answer.error().type() == QDBusError::UnknownObject && m_unreadyAnswersLeft > 0) {
        --m_unreadyAnswersLeft;
        QTimer::singleShot(askAgainAfter, this, &DesktopTrayHostWatcher::askForStatusNotifierHost);
      }
      m_statusNotifierWatcher = !answer.isError();
      m_statusNotifierHost = m_statusNotifierWatcher && answer.value().variant().toBool();
      m_busAnswered = true;
      update();
    });
  }

private:
  // The watcher does not say who the hosts are, and may not say when one goes. A host is a process
  // that owns a host name, or one that reads the item to show it: hosts that register under their
  // unique bus name own no host name, and one may take its name after it registered. Each is
  // followed on the bus until it goes, so a process that later gets a gone host's id is no host.
  void followHosts() {
    auto *hostNames = new QDBusServiceWatcher(this);
    hostNames->setConnection(m_bus);
    hostNames->setWatchedServices({std::begin(hostNameSpaces), std::end(hostNameSpaces)});
    connect(hostNames, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &name, const QString &, const QString &owner) { hostNameOwnerChanged(name, owner); });
    listHostNames();

    m_itemReadersLeaving = new QDBusServiceWatcher(this);
    m_itemReadersLeaving->setConnection(m_bus);
    m_itemReadersLeaving->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(m_itemReadersLeaving, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString &reader) {
      m_itemReadersLeaving->removeWatchedService(reader);
      if (m_itemReaders.remove(reader))
        update();
    });
    if (!spyOnItemReaders()) {
      qCInfo(lcTrayHosts) << "this Qt lets no one see calls before they are dispatched; hosts are known by "
                             "their names alone";
      return;
    }
    const std::lock_guard lock(itemReaderListeners().mutex);
    itemReaderListeners().watchers.push_back(this);
  }

  void listHostNames() {
    const quint64 changesBefore = m_hostNameChanges;
    auto *names = new QDBusPendingCallWatcher(m_bus.asyncCall(busCall(QStringLiteral("ListNames"))), this);
    connect(names, &QDBusPendingCallWatcher::finished, this, [this, changesBefore](QDBusPendingCallWatcher *call) {
      const QDBusPendingReply<QStringList> answer = *call;
      call->deleteLater();
      // A change told meanwhile may be older or newer than this answer: ask again.
      if (m_hostNameChanges != changesBefore) {
        listHostNames();
        return;
      }
      for (const QString &name : answer.value()) {
        if (isHostName(name))
          askForNamedHost(name, name);
      }
    });
  }

  void hostNameOwnerChanged(const QString &name, const QString &owner) {
    if (!isHostName(name))
      return;
    ++m_hostNameChanges;
    if (!owner.isEmpty()) {
      askForNamedHost(name, owner);
    } else if (m_namedHosts.remove(name)) {
      update();
    }
  }

  // The process behind a host name, asked of its owner; answers to an earlier question about the
  // name are stale.
  void askForNamedHost(const QString &name, const QString &owner) {
    const quint64 question = ++m_processQuestion;
    m_namedHosts.insert(name, NamedHost{question, 0});
    update();
    askForProcess(owner, [this, name, question](std::optional<qint64> process) {
      const auto host = m_namedHosts.find(name);
      if (host == m_namedHosts.end() || host->question != question)
        return;
      if (process)
        host->process = *process;
      else
        m_namedHosts.erase(host);
      update();
    });
  }

  void itemReadBy(const QString &reader) {
    if (m_itemReaders.contains(reader))
      return;
    m_itemReaders.insert(reader, 0);
    // Before the question, so that its leaving is told however soon it leaves; a unique name
    // never comes back.
    m_itemReadersLeaving->addWatchedService(reader);
    askForProcess(reader, [this, reader](std::optional<qint64> process) {
      const auto found = m_itemReaders.find(reader);
      if (found == m_itemReaders.end())
        return;
      if (process) {
        *found = *process;
      } else {
        m_itemReaders.erase(found);
        m_itemReadersLeaving->removeWatchedService(reader);
      }
      update();
    });
  }

  template <typename Answered>
  void askForProcess(const QString &name, Answered answered) {
    QDBusMessage ask = busCall(QStringLiteral("GetConnectionUnixProcessID"));
    ask << name;
    auto *process = new QDBusPendingCallWatcher(m_bus.asyncCall(ask), this);
    connect(process, &QDBusPendingCallWatcher::finished, this, [answered](QDBusPendingCallWatcher *call) {
      const QDBusPendingReply<uint> answer = *call;
      call->deleteLater();
      answered(answer.isError() ? std::nullopt : std::optional<qint64>(answer.value()));
    });
  }

  // The bus hands every incoming method call to its spies before it is dispatched (Qt's
  // qDBusAddSpyHook, exported though in no public header): the senders of reads of the item are
  // the hosts that show it. Looked up at run time, so that a Qt without it still runs this. Each
  // incoming call then passes the main thread before it is dispatched, where this process's bus
  // objects live anyway.
  static bool spyOnItemReaders() {
    static const bool spying = [] {
      using Spy = void (*)(const QDBusMessage &);
      void *const symbol = dlsym(RTLD_DEFAULT, "_Z15qDBusAddSpyHookPFvRK12QDBusMessageE");
      if (symbol)
        reinterpret_cast<void (*)(Spy)>(symbol)(&DesktopTrayHostWatcher::incomingCall);
      return symbol != nullptr;
    }();
    return spying;
  }

  // On the main thread, or for a call this process makes to itself, on the calling thread.
  static void incomingCall(const QDBusMessage &call) {
    if (!readsTheItem(call))
      return;
    const QString reader = call.service();
    const std::lock_guard lock(itemReaderListeners().mutex);
    for (DesktopTrayHostWatcher *watcher : itemReaderListeners().watchers)
      QMetaObject::invokeMethod(watcher, [watcher, reader] { watcher->itemReadBy(reader); }, Qt::QueuedConnection);
  }

  struct ItemReaderListeners {
    std::mutex mutex;
    std::vector<DesktopTrayHostWatcher *> watchers;
  };
  // Never destroyed: the spy stays with the bus for as long as the process runs.
  static ItemReaderListeners &itemReaderListeners() {
    static auto *const listeners = new ItemReaderListeners;
    return *listeners;
  }

  // Nothing is told before the bus has answered: whoever makes a tray icon then learns both kinds
  // at once, as Qt does when it chooses.
  void update() {
    if (!m_busAnswered)
      return;
    std::vector<qint64> processes;
    for (const NamedHost &host : std::as_const(m_namedHosts)) {
      if (host.process != 0)
        processes.push_back(host.process);
    }
    for (const qint64 process : std::as_const(m_itemReaders)) {
      if (process != 0)
        processes.push_back(process);
    }
    std::sort(processes.begin(), processes.end());
    processes.erase(std::unique(processes.begin(), processes.end()), processes.end());
    const Hosts now{m_statusNotifierHost, m_xembedTray, m_statusNotifierWatcher, processes};
    if (now == hosts())
      return;
    qCInfo(lcTrayHosts) << "tray hosts: StatusNotifierItem" << now.statusNotifierItem << "XEmbed" << now.xembed
                        << "watcher" << now.statusNotifierWatcher << "host processes"
                        << now.statusNotifierHostProcesses;
    setHosts(now);
  }

  xcb_atom_t atom(const QByteArray &name) {
    xcb_connection_t *x = m_x->get();
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, uint16_t(name.size()), name.constData()), nullptr);
    const xcb_atom_t result = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return result;
  }

  void listenTo(xcb_window_t window) {
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_x->get(), window, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_x->get());
  }

  void lookAtTraySelection() {
    xcb_connection_t *x = m_x->get();
    xcb_get_selection_owner_reply_t *reply =
        xcb_get_selection_owner_reply(x, xcb_get_selection_owner(x, m_traySelection), nullptr);
    m_trayOwner = reply ? reply->owner : XCB_NONE;
    std::free(reply);
    // A window that is gone already answers with an error event, and the owner is asked for again
    // at the next announcement.
    if (m_trayOwner != XCB_NONE)
      listenTo(m_trayOwner);
    m_xembedTray = m_trayOwner != XCB_NONE;
    update();
  }

  void xEvent(const xcb_generic_event_t &event) {
    const uint8_t type = event.response_type & 0x7f;
    bool lookAgain = false;
    if (type == XCB_CLIENT_MESSAGE) {
      const auto &message = reinterpret_cast<const xcb_client_message_event_t &>(event);
      lookAgain = message.type == m_manager && message.format == 32 && message.data.data32[1] == m_traySelection;
    } else if (type == XCB_DESTROY_NOTIFY) {
      lookAgain = reinterpret_cast<const xcb_destroy_notify_event_t &>(event).window == m_trayOwner;
    }
    if (lookAgain)
      lookAtTraySelection();
  }

  QDBusConnection m_bus;
  bool m_busAnswered = false;
  // Answers still to be taken from a watcher that has its name but not yet its object.
  int m_unreadyAnswersLeft = 0;
  bool m_statusNotifierWatcher = false;
  bool m_statusNotifierHost = false;
  struct NamedHost {
    quint64 question = 0;
    // 0 until known.
    qint64 process = 0;
  };
  QHash<QString, NamedHost> m_namedHosts;
  quint64 m_processQuestion = 0;
  // Host names that changed owner: a list of names asked before the last change may be stale.
  quint64 m_hostNameChanges = 0;
  // The senders of reads of the item, and their processes (0 until known).
  QHash<QString, qint64> m_itemReaders;
  QDBusServiceWatcher *m_itemReadersLeaving = nullptr;
  bool m_xembedTray = false;
  std::unique_ptr<X11SideConnection> m_x;
  xcb_atom_t m_traySelection = XCB_NONE;
  xcb_atom_t m_manager = XCB_NONE;
  xcb_window_t m_trayOwner = XCB_NONE;
};

} // namespace

std::unique_ptr<TrayHostWatcher> TrayHostWatcher::forDesktop() {
  auto watcher = std::make_unique<DesktopTrayHostWatcher>();
  if (QGuiApplication::platformName() == QLatin1String("xcb"))
    watcher->watchX11();
  return watcher;
}

} // namespace zorvane

#include "TrayHostWatcher.moc"
