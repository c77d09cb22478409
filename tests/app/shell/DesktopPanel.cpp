/*
 * Plays the StatusNotifierWatcher and a host on a D-Bus connection, and acts on tray items as
 * their client. An application registers through the exported slot, which stores its bus name;
 * item() hands that name to tests, which pass it back to reach the item. Property reads,
 * activation and the menu layout are blocking calls of up to five seconds, while the final menu
 * event is only sent. start() must succeed before an application can register.
 */
#include "DesktopPanel.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDateTime>

namespace zorvane::test {

namespace {

const QString itemPath = QStringLiteral("/StatusNotifierItem");
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");

// Yields an invalid QVariant on an error, a timeout or an empty reply, so callers test the value
// itself. Get wraps its result in a variant, hence the extra unwrapping.
QVariant remoteProperty(const QDBusConnection &bus, const QString &service, const QString &path,
                        const QString &interface, const QString &name) {
  QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("Get"));
  call << interface << name;
  const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
    return {};
  return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

// One node of a DBusMenu layout: (id, properties, children).
struct MenuNode {
  int id = 0;
  QVariantMap properties;
  std::vector<MenuNode> children;
};

// A QDBusArgument is a forward-only stream, so the reads must follow the order of the wire
// structure. Each child arrives boxed in a variant holding its own structure, which the recursion
// opens.
MenuNode readNode(const QDBusArgument &argument) {
  MenuNode node;
  argument.beginStructure();
  argument >> node.id >> node.properties;
  argument.beginArray();
  while (!argument.atEnd()) {
    QDBusVariant child;
    argument >> child;
    node.children.push_back(readNode(child.variant().value<QDBusArgument>()));
  }
  argument.endArray();
  argument.endStructure();
  return node;
}

// Depth first, a node before its children, so the first match in menu order wins. Every underscore
// is dropped from the entry's text but not from `label`: "_Refresh" matches "Refresh".
std::optional<int> findEntry(const MenuNode &node, const QString &label) {
  QString text = node.properties.value(QStringLiteral("label")).toString();
  text.remove(QLatin1Char('_'));
  if (text == label)
    return node.id;
  for (const MenuNode &child : node.children) {
    if (const auto id = findEntry(child, label))
      return id;
  }
  return std::nullopt;
}

} // namespace

bool DesktopPanel::start(QDBusConnection bus) {
  m_bus = bus;
  // The object is exported before the name is claimed, so whoever sees the watcher appear can call
  // it at once.
  if (!m_bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                QDBusConnection::ExportAllProperties))
    return false;
  return m_bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")) &&
         m_bus.registerService(QStringLiteral("org.kde.StatusNotifierHost-%1").arg(QCoreApplication::applicationPid()));
}

// message() describes the bus call being handled, so the path form works only when called over
// D-Bus. A repeated registration adds no second entry but is still announced.
void DesktopPanel::RegisterStatusNotifierItem(const QString &service) {
  // An item may name itself by object path; its bus name is then the caller's.
  const QString name = service.startsWith(QLatin1Char('/')) ? message().service() : service;
  if (!m_items.contains(name))
    m_items << name;
  Q_EMIT StatusNotifierItemRegistered(name);
}

void DesktopPanel::RegisterStatusNotifierHost(const QString &) {
  Q_EMIT StatusNotifierHostRegistered();
}

// Names are only appended, so the answer stays the same once there is one.
std::optional<QString> DesktopPanel::item() const {
  if (m_items.isEmpty())
    return std::nullopt;
  return m_items.constFirst();
}

std::optional<QString> PanelItem::toolTip() const {
  const QVariant value = remoteProperty(m_bus, m_service, itemPath, itemInterface, QStringLiteral("ToolTip"));
  if (!value.canConvert<QDBusArgument>())
    return std::nullopt;
  // (icon name, [(width, height, pixels)], title, text)
  const QDBusArgument argument = value.value<QDBusArgument>();
  QString iconName, title, text;
  argument.beginStructure();
  argument >> iconName;
  argument.beginArray();
  // The pixmaps are read only to move the stream on to the title behind them.
  while (!argument.atEnd()) {
    int width = 0, height = 0;
    QByteArray pixels;
    argument.beginStructure();
    argument >> width >> height >> pixels;
    argument.endStructure();
  }
  argument.endArray();
  argument >> title >> text;
  argument.endStructure();
  return title;
}

bool PanelItem::activate(QPoint at) const {
  QDBusMessage call = QDBusMessage::createMethodCall(m_service, itemPath, itemInterface, QStringLiteral("Activate"));
  call << at.x() << at.y();
  return m_bus.call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

bool PanelItem::clickMenuEntry(const QString &label) const {
  const QVariant menu = remoteProperty(m_bus, m_service, itemPath, itemInterface, QStringLiteral("Menu"));
  // A failed property read converts to an empty path, which ends here too.
  const QString menuPath = menu.value<QDBusObjectPath>().path();
  if (menuPath.isEmpty())
    return false;
  const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");
  QDBusMessage layoutCall = QDBusMessage::createMethodCall(m_service, menuPath, menuInterface, QStringLiteral("GetLayout"));
  // Parent 0 is the menu's root, depth -1 asks for all levels, and only labels are requested.
  layoutCall << 0 << -1 << QStringList{QStringLiteral("label")};
  const QDBusMessage layout = m_bus.call(layoutCall, QDBus::Block, 5000);
  // The reply is a revision followed by the layout, hence two arguments and index 1.
  if (layout.type() != QDBusMessage::ReplyMessage || layout.arguments().size() < 2)
    return false;
  const std::optional<int> id = findEntry(readNode(layout.arguments().at(1).value<QDBusArgument>()), label);
  if (!id)
    return false;
  QDBusMessage event = QDBusMessage::createMethodCall(m_service, menuPath, menuInterface, QStringLiteral("Event"));
  // The types must match the Event signature: int id, string, variant, unsigned 32-bit time.
  event << *id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0))
        << uint(QDateTime::currentSecsSinceEpoch());
  // Not waited for: the entry may end the application before it answers.
  return m_bus.send(event);
}

} // namespace zorvane::test
