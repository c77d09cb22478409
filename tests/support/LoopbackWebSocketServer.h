#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <QWebSocketProtocol>
#include <QWebSocketServer>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class QTcpSocket;
class QWebSocket;

namespace zorvane::test {

// A WebSocket server on 127.0.0.1, driven by the test's own event loop. Plain
// HTTP requests on the same port can be passed on to another loopback server
// (forwardHttpTo), so one base URL serves an HTTP endpoint and a WebSocket.
class LoopbackWebSocketServer {
public:
  struct Handshake {
    QByteArray method;
    QByteArray path;                          // with its query
    std::map<QByteArray, QByteArray> headers; // names lower-cased

    QByteArray header(const QByteArray &name) const;
  };

  // A frame read from a silent peer's client, unmasked.
  struct Frame {
    int opcode; // 0x1 text, 0x2 binary, 0x8 close, 0x9 ping, 0xA pong
    QByteArray payload;
  };

  // One client that completed (or was refused) the handshake, in arrival order.
  struct Connection {
    Handshake handshake;
    QWebSocket *socket = nullptr; // none for refused, held and silent connections
    bool open = true;
    std::vector<QString> texts;
    std::vector<QByteArray> binaries;
    std::vector<Frame> frames;        // silent connections only
    QTcpSocket *raw = nullptr;        // silent connections only: frames are written by hand
    std::optional<quint16> closeCode; // the code the client closed with
  };

  LoopbackWebSocketServer();
  ~LoopbackWebSocketServer();
  LoopbackWebSocketServer(const LoopbackWebSocketServer &) = delete;
  LoopbackWebSocketServer &operator=(const LoopbackWebSocketServer &) = delete;

  // Requests that are not WebSocket upgrades go to 127.0.0.1:`port`, byte for byte.
  void forwardHttpTo(int port) { m_httpPort = port; }
  // Later upgrade requests are answered with this HTTP status (e.g. 401), or upgraded again (none).
  void refuseUpgrades(std::optional<int> status) { m_refuseWith = status; }
  // Later connections complete the handshake, then read without ever answering:
  // no pong, no close reply, no messages. A peer that has gone away silently.
  void setSilent(bool silent) { m_silent = silent; }
  // Later upgrade requests are read and never answered: a handshake that hangs.
  void holdUpgrades(bool hold) { m_hold = hold; }
  // Completes the handshakes held so far, as a slow server would in the end.
  void releaseHeldUpgrades();

  void start();
  int port() const;
  // "http://127.0.0.1:<port>" followed by `path`.
  QUrl url(const QString &path = {}) const;

  std::size_t connectionCount() const { return m_connections.size(); }
  Connection &connection(std::size_t index) { return *m_connections.at(index); }

  void sendText(std::size_t index, const QString &text);
  void sendBinary(std::size_t index, const QByteArray &bytes);
  void close(std::size_t index, QWebSocketProtocol::CloseCode code = QWebSocketProtocol::CloseCodeNormal);

  // The head of an unmasked server frame whose payload of `length` bytes follows separately.
  static QByteArray frameHead(int opcode, quint64 length, bool final);
  // Writes bytes as they are on a silent connection; false once the client has gone.
  bool writeRaw(std::size_t index, const QByteArray &bytes);

private:
  void accept(QTcpSocket *socket);
  void route(QTcpSocket *socket);
  void forward(QTcpSocket *socket);
  void refuse(QTcpSocket *socket, int status);
  void answerSilently(QTcpSocket *socket, Connection *connection);
  void adopt(QWebSocket *socket);

  QTcpServer m_tcp;
  QWebSocketServer m_webSockets;
  std::optional<int> m_httpPort;
  std::optional<int> m_refuseWith;
  bool m_silent = false;
  bool m_hold = false;
  std::vector<std::unique_ptr<Connection>> m_connections;
  std::map<quint16, Connection *> m_upgrading; // by the client's port
  std::vector<std::pair<QPointer<QTcpSocket>, Connection *>> m_held;
};

} // namespace zorvane::test
