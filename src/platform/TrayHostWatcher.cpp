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
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <memory>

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

QDBusMessage busCall(const QString &method) {
  const QString bus = QStringLiteral("org.freedesktop.DBus");
  return QDBusMessage::createMethodCall(bus, QStringLiteral("/org/freedesktop/DBus"), bus, method);
}

bool isHostName(const QString &name) {
  return std::any_of(std::begin(hostNamePrefixes), std::end(hostNamePrefixes),
                     [&](const QString &prefix) { return name.startsWith(prefix); });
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
      if (m_statusNotifierHost) {
        askForHostProcesses();
      } else {
        ++m_processQuestion;
        m_statusNotifierHostProcesses.clear();
      }
      update();
    });
  }

private:
  // The watcher does not say who the hosts are: their names on the bus do, and the bus knows the
  // process behind each name.
  void askForHostProcesses() {
    const quint64 question = ++m_processQuestion;
    auto *names = new QDBusPendingCallWatcher(m_bus.asyncCall(busCall(QStringLiteral("ListNames"))), this);
    connect(names, &QDBusPendingCallWatcher::finished, this, [this, question](QDBusPendingCallWatcher *call) {
      const QDBusPendingReply<QStringList> answer = *call;
      call->deleteLater();
      if (question != m_processQuestion)
        return;
      QStringList hosts = answer.value();
      hosts.removeIf([](const QString &name) { return !isHostName(name); });
      if (hosts.isEmpty()) {
        m_statusNotifierHostProcesses.clear();
        update();
        return;
      }
      auto found = std::make_shared<std::vector<qint64>>();
      auto answersLeft = std::make_shared<qsizetype>(hosts.size());
      const auto answered = [this, found, answersLeft] {
        if (--*answersLeft > 0)
          return;
        std::sort(found->begin(), found->end());
        m_statusNotifierHostProcesses = *found;
        update();
      };
      for (const QString &host : std::as_const(hosts)) {
        QDBusMessage ask = busCall(QStringLiteral("GetConnectionUnixProcessID"));
        ask << host;
        auto *process = new QDBusPendingCallWatcher(m_bus.asyncCall(ask), this);
        connect(process, &QDBusPendingCallWatcher::finished, this,
                [this, question, found, answered](QDBusPendingCallWatcher *call) {
                  const QDBusPendingReply<uint> answer = *call;
                  call->deleteLater();
                  if (question != m_processQuestion)
                    return;
                  if (!answer.isError())
                    found->push_back(answer.value());
                  answered();
                });
      }
    });
  }

  // Nothing is told before the bus has answered: whoever makes a tray icon then learns both kinds
  // at once, as Qt does when it chooses.
  void update() {
    if (!m_busAnswered)
      return;
    const Hosts now{m_statusNotifierHost, m_xembedTray, m_statusNotifierWatcher, m_statusNotifierHostProcesses};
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
  std::vector<qint64> m_statusNotifierHostProcesses;
  // Answers to an earlier question about the hosts' processes are stale.
  quint64 m_processQuestion = 0;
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
