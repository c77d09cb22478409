#pragma once

#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>

namespace zorvane::test {

// An HTTP proxy on this machine that answers nothing and counts who came: the application's proxy
// while it lives, so every request Qt would send over plain HTTP to another host arrives here.
class CountingProxy {
public:
  CountingProxy() {
    m_listener.listen(QHostAddress::LocalHost);
    QObject::connect(&m_listener, &QTcpServer::newConnection, [this] {
      while (QTcpSocket *socket = m_listener.nextPendingConnection()) {
        ++m_connections;
        socket->setParent(&m_listener);
      }
    });
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), m_listener.serverPort()));
  }
  ~CountingProxy() { QNetworkProxy::setApplicationProxy(QNetworkProxy()); }
  CountingProxy(const CountingProxy &) = delete;
  CountingProxy &operator=(const CountingProxy &) = delete;

  int connections() const { return m_connections; }

private:
  QTcpServer m_listener;
  int m_connections = 0;
};

} // namespace zorvane::test
