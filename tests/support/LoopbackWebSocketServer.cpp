/*
 * Accepts TCP connections itself, peeks at each request head and then decides who gets the socket.
 * Plain HTTP is piped to another port or answered with 404; an upgrade is recorded as a Connection
 * and then refused, held, answered by hand or given to QWebSocketServer, whose finished sockets
 * come back through adopt(). All of it runs on signals, so the event loop must turn for anything
 * to arrive. Connection records live as long as the server, and the socket handlers write into
 * them through plain pointers.
 */
#include "support/LoopbackWebSocketServer.h"

#include <QCryptographicHash>
#include <QTcpSocket>
#include <QWebSocket>

#include <stdexcept>
#include <utility>

#include <sys/socket.h>
#include <unistd.h>

namespace zorvane::test {

namespace {

// Gives nothing until the blank line that ends the head has arrived. "GET /ws?x=1 HTTP/1.1" yields
// the method "GET" and the path "/ws?x=1"; parts that are absent come out empty, and of repeated
// headers the last one wins.
std::optional<LoopbackWebSocketServer::Handshake> parseHead(const QByteArray &bytes) {
  const qsizetype end = bytes.indexOf("\r\n\r\n");
  if (end < 0)
    return std::nullopt;
  const QList<QByteArray> lines = bytes.left(end).split('\n');
  const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
  LoopbackWebSocketServer::Handshake head;
  head.method = requestLine.value(0);
  head.path = requestLine.value(1);
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    if (colon > 0)
      head.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
  }
  return head;
}

// A duplicate of a socket's descriptor: the socket stays readable until this closes too.
struct OwnDescriptor {
  explicit OwnDescriptor(int d) : descriptor(d) {}
  ~OwnDescriptor() { close(); }
  OwnDescriptor(const OwnDescriptor &) = delete;
  OwnDescriptor &operator=(const OwnDescriptor &) = delete;
  // The exchange leaves -1 behind, so the destructor does nothing after an explicit close and
  // cannot close a number the system has since given to another file.
  void close() {
    if (descriptor >= 0)
      ::close(std::exchange(descriptor, -1));
  }
  int descriptor;
};

// Client frames are always masked; anything shorter than a whole frame waits for more bytes.
std::optional<LoopbackWebSocketServer::Frame> takeFrame(QByteArray &buffer) {
  if (buffer.size() < 2)
    return std::nullopt;
  // Plain char may be signed; without the cast a byte such as 0x81 would spread its sign bit into
  // the lengths below.
  const auto byte = [&](qsizetype i) { return static_cast<quint8>(buffer[i]); };
  qsizetype offset = 2;
  // Seven bits hold lengths up to 125. The value 126 means that two length bytes follow, 127 that
  // eight do, highest byte first: 0x01 0x2C gives 300.
  quint64 length = byte(1) & 0x7F;
  if (length == 126) {
    if (buffer.size() < 4)
      return std::nullopt;
    length = (quint64(byte(2)) << 8) | byte(3);
    offset = 4;
  } else if (length == 127) {
    if (buffer.size() < 10)
      return std::nullopt;
    length = 0;
    for (int i = 0; i < 8; ++i)
      length = (length << 8) | byte(2 + i);
    offset = 10;
  }
  const bool masked = byte(1) & 0x80;
  const qsizetype maskAt = offset;
  if (masked)
    offset += 4;
  if (quint64(buffer.size() - offset) < length)
    return std::nullopt;
  // Only the opcode is kept from the first byte, so the parts of a fragmented message appear as
  // separate frames, the later ones with opcode 0.
  LoopbackWebSocketServer::Frame frame{byte(0) & 0x0F, buffer.mid(offset, qsizetype(length))};
  if (masked)
    for (qsizetype i = 0; i < frame.payload.size(); ++i)
      frame.payload[i] = char(frame.payload[i] ^ buffer[maskAt + (i % 4)]);
  // Removed only after unmasking, which still reads the mask from the buffer. Bytes of a following
  // frame stay for the next call.
  buffer.remove(0, offset + qsizetype(length));
  return frame;
}

} // namespace

QByteArray LoopbackWebSocketServer::Handshake::header(const QByteArray &name) const {
  auto it = headers.find(name.toLower());
  return it == headers.end() ? QByteArray() : it->second;
}

LoopbackWebSocketServer::LoopbackWebSocketServer()
    : m_webSockets(QStringLiteral("loopback"), QWebSocketServer::NonSecureMode) {
  // QWebSocketServer never listens here. This server takes the connections and passes on the
  // chosen ones, which is how one port serves both protocols.
  QObject::connect(&m_tcp, &QTcpServer::newConnection, &m_tcp, [this] {
    while (QTcpSocket *socket = m_tcp.nextPendingConnection())
      accept(socket);
  });
  QObject::connect(&m_webSockets, &QWebSocketServer::newConnection, &m_webSockets, [this] {
    while (QWebSocket *socket = m_webSockets.nextPendingConnection())
      adopt(socket);
  });
}

LoopbackWebSocketServer::~LoopbackWebSocketServer() {
  // The records are destroyed before the two server members that own the sockets. Cutting the
  // signals first keeps an adopted or silent socket that closes during destruction from writing
  // into a freed record.
  for (auto &connection : m_connections) {
    if (connection->socket)
      connection->socket->disconnect();
    if (connection->raw)
      connection->raw->disconnect();
  }
  m_tcp.close();
}

void LoopbackWebSocketServer::start() {
  // With no port given the system picks a free one, so port() and url() are of use only after this
  // call.
  if (!m_tcp.listen(QHostAddress::LocalHost))
    throw std::runtime_error("loopback WebSocket server could not listen");
}

int LoopbackWebSocketServer::port() const {
  return m_tcp.serverPort();
}

QUrl LoopbackWebSocketServer::url(const QString &path) const {
  return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void LoopbackWebSocketServer::accept(QTcpSocket *socket) {
  socket->setParent(&m_tcp);
  QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { route(socket); });
  // Bytes that came before the handler was connected may bring no further signal, so they are
  // looked at now.
  if (socket->bytesAvailable() > 0)
    route(socket);
}

// Looks at the request head without consuming it, then hands the socket on.
void LoopbackWebSocketServer::route(QTcpSocket *socket) {
  // Peeking leaves the head in the socket, as QWebSocketServer and the forwarding target both need
  // it from its first byte. An incomplete head is parsed again from the start when more arrives.
  const std::optional<Handshake> head = parseHead(socket->peek(socket->bytesAvailable()));
  if (!head)
    return;
  // From here the bytes belong to the next reader; without this, route() would run again on later
  // data.
  QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
  if (!head->header("upgrade").toLower().contains("websocket")) {
    forward(socket);
    return;
  }
  auto connection = std::make_unique<Connection>();
  connection->handshake = *head;
  // The record sits behind a unique_ptr, so this address holds when the vector grows.
  Connection *record = connection.get();
  m_connections.push_back(std::move(connection));
  // Refusing goes before holding, and holding before silence. The settings count at the moment the
  // head is complete, and a refused client is still recorded, as not open.
  if (m_refuseWith) {
    record->open = false;
    refuse(socket, *m_refuseWith);
  } else if (m_hold) {
    // The request stays unread, so that a release can still complete the handshake.
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [record] { record->open = false; });
    m_held.emplace_back(socket, record);
  } else if (m_silent) {
    answerSilently(socket, record);
  } else {
    // adopt() receives only a QWebSocket, so the client's port is what leads back to the record.
    // It is noted before the handover, to be there whenever the handshake ends.
    m_upgrading[socket->peerPort()] = record;
    m_webSockets.handleConnection(socket);
  }
}

// Takes the whole list at once, so no socket is released twice, and skips clients that have left.
// The hold setting stays as it is: later upgrades are still held until holdUpgrades(false).
void LoopbackWebSocketServer::releaseHeldUpgrades() {
  for (const auto &[socket, record] : std::exchange(m_held, {})) {
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
      continue;
    m_upgrading[socket->peerPort()] = record;
    m_webSockets.handleConnection(socket);
  }
}

void LoopbackWebSocketServer::forward(QTcpSocket *socket) {
  if (!m_httpPort) {
    socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
    return;
  }
  // A child of the client's socket, so it is deleted along with it. The first write passes on the
  // head that route() only peeked at, and the handlers below then copy both ways until either side
  // closes.
  auto *upstream = new QTcpSocket(socket);
  upstream->connectToHost(QHostAddress::LocalHost, quint16(*m_httpPort));
  upstream->write(socket->readAll()); // buffered until the connection is made
  QObject::connect(socket, &QTcpSocket::readyRead, upstream,
                   [socket, upstream] { upstream->write(socket->readAll()); });
  QObject::connect(upstream, &QTcpSocket::readyRead, socket,
                   [socket, upstream] { socket->write(upstream->readAll()); });
  QObject::connect(upstream, &QTcpSocket::disconnected, socket, [socket] { socket->disconnectFromHost(); });
  QObject::connect(socket, &QTcpSocket::disconnected, upstream, [upstream] { upstream->disconnectFromHost(); });
}

void LoopbackWebSocketServer::refuse(QTcpSocket *socket, int status) {
  socket->readAll();
  socket->write("HTTP/1.1 " + QByteArray::number(status) +
                " Refused\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  // Closes only after the pending answer has been written.
  socket->disconnectFromHost();
}

// Does the handshake by hand on the bare socket, because a QWebSocket would answer pings and close
// frames by itself.
void LoopbackWebSocketServer::answerSilently(QTcpSocket *socket, Connection *connection) {
  const QByteArray request = socket->readAll();
  const QByteArray key = connection->handshake.header("sec-websocket-key");
  // The WebSocket protocol fixes this proof: the client's key with this constant appended, hashed
  // with SHA-1 and written in Base64. A client rejects the upgrade if it differs.
  const QByteArray accept =
      QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
  socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                "Sec-WebSocket-Accept: " +
                accept + "\r\n\r\n");
  connection->raw = socket;
  // Whatever follows the blank line already belongs to frames. The buffer is shared because the
  // handlers use it after this method has returned.
  auto buffer = std::make_shared<QByteArray>(request.mid(request.indexOf("\r\n\r\n") + 4));
  auto take = [connection, buffer] {
    while (std::optional<Frame> frame = takeFrame(*buffer)) {
      // A close payload starts with its code, high byte first: 0x03 0xE8 gives 1000. A close
      // without a payload leaves the code unset.
      if (frame->opcode == 0x8 && frame->payload.size() >= 2)
        connection->closeCode = quint16((quint8(frame->payload[0]) << 8) | quint8(frame->payload[1]));
      connection->frames.push_back(std::move(*frame));
    }
  };
  auto read = [socket, buffer, take] {
    buffer->append(socket->readAll());
    take();
  };
  QObject::connect(socket, &QTcpSocket::readyRead, socket, read);
  // A client that closes with bytes of ours unread resets the connection. When a write of ours
  // meets the reset before a read does, Qt closes the socket unread, and the client's last frames
  // (its close) would go with it: a descriptor of our own keeps them readable.
  auto own = std::make_shared<OwnDescriptor>(::dup(int(socket->socketDescriptor())));
  QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, connection, buffer, take, own] {
    // What Qt has already read comes before what the kernel still holds, which keeps the stream in
    // order. MSG_DONTWAIT keeps recv from blocking the event loop once nothing is left.
    buffer->append(socket->readAll());
    char bytes[4096];
    ssize_t got = 0;
    while (own->descriptor >= 0 && (got = ::recv(own->descriptor, bytes, sizeof bytes, MSG_DONTWAIT)) > 0)
      buffer->append(bytes, qsizetype(got));
    own->close();
    take();
    connection->open = false;
    connection->raw = nullptr;
  });
  // Frames that arrived together with the request may cause no further signal, so they are taken
  // now.
  read();
}

void LoopbackWebSocketServer::adopt(QWebSocket *socket) {
  socket->setParent(&m_webSockets);
  auto it = m_upgrading.find(socket->peerPort());
  if (it == m_upgrading.end()) {
    socket->abort();
    return;
  }
  Connection *connection = it->second;
  // The system may give the same port to a later client, so the entry must not outlive its use.
  m_upgrading.erase(it);
  connection->socket = socket;
  QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                   [connection](const QString &text) { connection->texts.push_back(text); });
  QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket,
                   [connection](const QByteArray &bytes) { connection->binaries.push_back(bytes); });
  QObject::connect(socket, &QWebSocket::disconnected, socket, [connection, socket] {
    connection->open = false;
    connection->closeCode = quint16(socket->closeCode());
  });
}

void LoopbackWebSocketServer::sendText(std::size_t index, const QString &text) {
  // Needs a connection that adopt() has taken over. The count already grows when the request head
  // is read, so wait for the handshake and not just for the count; an index out of range throws.
  connection(index).socket->sendTextMessage(text);
}

void LoopbackWebSocketServer::sendBinary(std::size_t index, const QByteArray &bytes) {
  connection(index).socket->sendBinaryMessage(bytes);
}

void LoopbackWebSocketServer::close(std::size_t index, QWebSocketProtocol::CloseCode code) {
  connection(index).socket->close(code);
}

// Picks the shortest length form. A final text frame of 300 bytes starts 0x81, 126, 0x01, 0x2C;
// one of 70000 bytes has 127 and then eight length bytes. The mask bit stays clear, as the
// protocol demands of a server.
QByteArray LoopbackWebSocketServer::frameHead(int opcode, quint64 length, bool final) {
  QByteArray head;
  head.append(char((final ? 0x80 : 0x00) | (opcode & 0x0F)));
  if (length < 126) {
    head.append(char(length));
  } else if (length <= 0xFFFF) {
    head.append(char(126));
    head.append(char(length >> 8));
    head.append(char(length & 0xFF));
  } else {
    head.append(char(127));
    for (int shift = 56; shift >= 0; shift -= 8)
      head.append(char((length >> shift) & 0xFF));
  }
  return head;
}

// True means that the bytes were queued on the socket, not that the client has read them.
bool LoopbackWebSocketServer::writeRaw(std::size_t index, const QByteArray &bytes) {
  QTcpSocket *socket = connection(index).raw;
  if (!socket || socket->state() != QAbstractSocket::ConnectedState)
    return false;
  socket->write(bytes);
  return true;
}

} // namespace zorvane::test
