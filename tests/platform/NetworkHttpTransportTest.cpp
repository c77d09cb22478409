#include "platform/NetworkHttpTransport.h"
#include "platform/HttpTransportError.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/BusyMainThread.h"
#include "support/CountingProxy.h"
#include "support/LoopbackHttp2Server.h"
#include "support/LoopbackHttpServer.h"
#include "support/Patience.h"
#include "support/QuittingApplication.h"
#include "support/RunTask.h"

using namespace zorvane;
using zorvane::test::BusyMainThread;
using zorvane::test::LoopbackHttp2Server;
using zorvane::test::LoopbackHttpServer;
using zorvane::test::runTask;
using Kind = HttpTransportError::Kind;
using namespace std::chrono_literals;

namespace {

HttpTransportError::Kind failureKind(QCoro::Task<HttpResponse> task) {
  try {
    runTask(std::move(task));
  } catch (const HttpTransportError &error) {
    return error.kind();
  }
  ADD_FAILURE() << "the request did not fail";
  return Kind::Other;
}

HttpTransportError::Kind failureKind(NetworkHttpTransport &transport, HttpRequest request) {
  return failureKind(transport.send(std::move(request)));
}

// Routes whose requests stay under way until the client goes: /stalled answers nothing, /trickle
// sends a byte every 10 ms (counted in `trickled`).
void serveRequestsThatStayUnderWay(LoopbackHttpServer &server, std::atomic<int> &trickled) {
  server.on("GET", "/stalled", [&server](const httplib::Request &, httplib::Response &res) {
    server.holdUntilStopped(std::chrono::seconds(60));
    res.set_content("late", "text/plain");
  });
  server.on("GET", "/trickle", [&trickled](const httplib::Request &, httplib::Response &res) {
    res.set_chunked_content_provider("text/plain", [&trickled](size_t, httplib::DataSink &sink) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ++trickled;
      return sink.write("x", 1);
    });
  });
}

// Holds up every thread but the main one for a while at the moments `at` picks, as a loaded machine
// may hold up the transport's thread just then. (Qt hands every event of every thread to this hook;
// an event filter would see only those of its own thread.)
class HeldUpThreads {
public:
  using Moment = bool (*)(QNetworkReply *reply, QEvent *event);

  HeldUpThreads(std::chrono::milliseconds stall, Moment at) {
    // Registered once and left: other threads may read Qt's list of hooks at any time.
    static const bool registered = QInternal::registerCallback(QInternal::EventNotifyCallback, &beforeEvent);
    Q_UNUSED(registered);
    s_at = at;
    s_stall = stall.count();
  }
  ~HeldUpThreads() { s_stall = 0; }
  HeldUpThreads(const HeldUpThreads &) = delete;
  HeldUpThreads &operator=(const HeldUpThreads &) = delete;

  // Each queued call a reply gets while its answer is a redirect: the request the redirect leads
  // to must be bounded once it is under way, not on a later turn of that thread.
  static bool atRedirects(QNetworkReply *reply, QEvent *event) {
    return event->type() == QEvent::MetaCall && !reply->isFinished() &&
           reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() / 100 == 3;
  }
  // Right after a request was handed to Qt's HTTP thread, before the read-ahead follows it: Qt 6.4
  // gives the reply a timer of its own just after it queued the request's start there.
  static bool onceStarted(QNetworkReply *, QEvent *event) { return event->type() == QEvent::ChildAdded; }

private:
  static bool beforeEvent(void **arguments) {
    const qint64 stall = s_stall.load();
    auto *reply = qobject_cast<QNetworkReply *>(static_cast<QObject *>(arguments[0]));
    if (stall > 0 && reply && QThread::currentThread() != QCoreApplication::instance()->thread() &&
        s_at.load()(reply, static_cast<QEvent *>(arguments[1])))
      std::this_thread::sleep_for(std::chrono::milliseconds(stall));
    return false; // the event goes on as usual
  }

  static inline std::atomic<qint64> s_stall = 0;
  static inline std::atomic<Moment> s_at = nullptr;
};

// A plain-HTTP server that keeps ahead of any reader: a thread per connection writes a chunked
// answer in blocks made once, with no work per chunk (the loopback servers above, built with the
// sanitizers as the tests are, fall behind Qt's own reader, which is not). On one connection it
// answers /away with a redirect to /endless, /small with "ok" and /endless without end, until the
// client goes or `stop` bytes are out.
class FastEndlessServer {
public:
  static constexpr qint64 stop = 128 * 1024 * 1024;

  FastEndlessServer() {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(m_listener, 16) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
      throw std::runtime_error("cannot listen on the loopback");
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] {
      for (int client; (client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
        const std::lock_guard lock(m_mutex);
        m_clients.push_back(client);
        m_servers.emplace_back([this, client] { serve(client); });
      }
    });
  }
  ~FastEndlessServer() {
    ::shutdown(m_listener, SHUT_RDWR);
    m_acceptor.join();
    ::close(m_listener);
    const std::lock_guard lock(m_mutex);
    for (const int client : m_clients)
      ::shutdown(client, SHUT_RDWR);
    for (std::thread &server : m_servers)
      server.join();
    for (const int client : m_clients)
      ::close(client);
  }
  FastEndlessServer(const FastEndlessServer &) = delete;
  FastEndlessServer &operator=(const FastEndlessServer &) = delete;

  QUrl url(const QString &path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path)); }

  // What went out for the answer that ended last; -1 when none ends.
  qint64 sentOnceEnded() {
    if (!QTest::qWaitFor([&] { return m_ended.load(); }, test::patience))
      return -1;
    m_ended = false;
    return m_sent.exchange(0);
  }

private:
  void serve(int client) {
    static const std::string block = [] {
      const std::string chunk = "10000\r\n" + std::string(64 * 1024, 'x') + "\r\n";
      std::string blocks;
      for (int i = 0; i < 16; ++i)
        blocks += chunk;
      return blocks;
    }();
    const auto send = [client](const std::string &bytes) {
      return ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    };
    std::string received;
    char buffer[4096];
    for (;;) {
      std::size_t end;
      while ((end = received.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0)
          return;
        received.append(buffer, std::size_t(got));
      }
      const std::string head = received.substr(0, end);
      received.erase(0, end + 4);
      if (head.rfind("GET /away ", 0) == 0) {
        if (!send("HTTP/1.1 302 Found\r\nLocation: /endless\r\nContent-Length: 0\r\n\r\n"))
          return;
      } else if (head.rfind("GET /endless ", 0) == 0) {
        bool going = send("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                          "Transfer-Encoding: chunked\r\n\r\n");
        qint64 sent = 0;
        while (going && sent < stop) {
          going = send(block);
          sent += going ? qint64(block.size()) : 0;
        }
        m_sent = sent;
        m_ended = true;
        if (!going || !send("0\r\n\r\n"))
          return;
      } else if (!send("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nok")) {
        return;
      }
    }
  }

  int m_listener = -1;
  quint16 m_port = 0;
  std::thread m_acceptor;
  std::mutex m_mutex;
  std::vector<int> m_clients;
  std::vector<std::thread> m_servers;
  std::atomic<qint64> m_sent = 0;
  std::atomic<bool> m_ended = false;
};

} // namespace

TEST(NetworkHttpTransport, ErrorStatusIsAnAnswerWithHeadersAndBody) {
  LoopbackHttpServer server;
  server.on("POST", "/things", [](const httplib::Request &, httplib::Response &res) {
    res.status = 404;
    res.set_header("X-RateLimit-Remaining", "7");
    res.set_content(R"({"message":"Not Found"})", "application/json");
  });
  server.start();

  NetworkHttpTransport transport;
  HttpRequest request;
  request.method = "POST";
  request.url = server.url(QStringLiteral("/things?a=1"));
  request.headers.set("Authorization", "Bearer secret");
  request.headers.set("Content-Type", "application/json");
  request.body = R"({"k":1})";
  const HttpResponse response = runTask(transport.send(request));

  EXPECT_EQ(response.statusCode, 404);
  EXPECT_FALSE(response.isSuccess());
  EXPECT_EQ(response.body, QByteArray(R"({"message":"Not Found"})"));
  EXPECT_EQ(response.headers.value("x-ratelimit-remaining"), QByteArray("7"));

  const auto received = server.received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].path, "/things");
  EXPECT_EQ(received[0].header("authorization"), "Bearer secret");
  EXPECT_EQ(received[0].body, R"({"k":1})");
}

TEST(NetworkHttpTransport, StalledServerTimesOutAsTimeoutNotCancel) {
  LoopbackHttpServer server;
  server.on("GET", "/slow", [&server](const httplib::Request &, httplib::Response &res) {
    server.holdUntilStopped(std::chrono::seconds(5));
    res.set_content("late", "text/plain");
  });
  server.start();

  NetworkHttpTransport transport;
  HttpRequest request;
  request.url = server.url(QStringLiteral("/slow"));
  request.timeout = std::chrono::milliseconds(200);
  EXPECT_EQ(failureKind(transport, request), Kind::TimedOut);
}

TEST(NetworkHttpTransport, RefusedPortIsCannotConnect) {
  int port = 0;
  {
    LoopbackHttpServer closed;
    closed.start();
    port = closed.port();
  }
  NetworkHttpTransport transport;
  HttpRequest request;
  request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
  EXPECT_EQ(failureKind(transport, request), Kind::CannotConnectToHost);
}

// Off this machine only HTTPS is sent, with a token or without, and a redirect leads nowhere else:
// nothing goes out, not even to a proxy. A loopback host is reached directly, whatever proxy is set.
TEST(NetworkHttpTransport, PlainHttpGoesOnlyToThisMachine) {
  struct Case {
    const char *label;
    const char *url;
    bool withToken;
    bool allowed;
  };
  const Case cases[] = {
      {"https with token", "https://api.example.com/user", true, true},
      {"https without token", "https://api.example.com/user", false, true},
      {"loopback v4 with token", "http://127.0.0.1:9/user", true, true},
      {"loopback v4 without token", "http://127.0.0.2:9/user", false, true},
      {"loopback v6 with token", "http://[::1]:9/user", true, true},
      {"localhost without token", "http://localhost:9/user", false, true},
      {"plain http with token", "http://api.example.com/user", true, false},
      {"plain http without token", "http://api.example.test/ok", false, false},
      {"plain http to an address without token", "http://192.0.2.1:8080/ok", false, false},
      {"an address that names loopback only in its text", "http://127.0.0.1.example.test/ok", false, false},
      {"file scheme", "file:///etc/passwd", false, false},
      {"no host", "https:///user", true, false},
  };
  LoopbackHttpServer server;
  server.on("GET", "/ok",
            [](const httplib::Request &, httplib::Response &res) { res.set_content("ok", "text/plain"); });
  server.on("GET", "/away",
            [](const httplib::Request &, httplib::Response &res) { res.set_redirect("http://192.0.2.1:8080/pic"); });
  server.start();
  test::CountingProxy proxy;
  NetworkHttpTransport transport;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    HttpRequest request;
    request.url = QUrl(QString::fromUtf8(c.url));
    request.timeout = 5s; // what would wait for the proxy's answer
    if (c.withToken)
      request.headers.set("authorization", "Bearer secret");
    if (c.allowed)
      EXPECT_NO_THROW(NetworkHttpTransport::checkRequest(request));
    else
      EXPECT_EQ(failureKind(transport, request), Kind::UnsafeRequest);
  }

  HttpRequest request;
  request.timeout = 5s;
  request.redirectsToOtherHosts = true;
  request.url = server.url(QStringLiteral("/away"));
  try {
    runTask(transport.send(request));
    ADD_FAILURE() << "the redirect was followed";
  } catch (const HttpTransportError &error) {
    EXPECT_EQ(error.kind(), Kind::Other);
    EXPECT_EQ(error.detail(), QStringLiteral("The server redirected to plain HTTP off this machine."));
  }

  for (const QString &host : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}) {
    SCOPED_TRACE(host.toStdString());
    request.url = QUrl(QStringLiteral("http://%1:%2/ok").arg(host).arg(server.port()));
    EXPECT_EQ(runTask(transport.send(request)).body, QByteArray("ok"));
  }
  EXPECT_EQ(server.requestCount(), 3u);
  EXPECT_EQ(proxy.connections(), 0);
}

// Whatever a value's source (a token, a server's date), a line break or NUL in it would let it
// add fields of its own: such a request is refused and nothing reaches the server.
TEST(NetworkHttpTransport, HeaderValuesWithLineBreaksOrNulAreNotSent) {
  LoopbackHttpServer server;
  server.on("GET", ".*", [](const httplib::Request &, httplib::Response &res) { res.set_content("ok", "text/plain"); });
  server.start();
  NetworkHttpTransport transport;
  const struct {
    const char *name;
    QByteArray value;
  } cases[] = {
      {"Authorization", "Bearer ghu_x\r\nX-Injected: yes"},
      {"Authorization", "Bearer ghu_x\nX-Injected: yes"},
      {"If-Modified-Since", "Tue\rX-Injected: yes"},
      {"Authorization", QByteArray("Bearer ghu_x\0rest", 17)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value.toStdString());
    HttpRequest request;
    request.url = server.url(QStringLiteral("/user"));
    request.headers.set(c.name, c.value);
    EXPECT_EQ(failureKind(transport, request), Kind::UnsafeRequest);
  }
  EXPECT_TRUE(server.received().empty());

  HttpRequest plain;
  plain.url = server.url(QStringLiteral("/user"));
  plain.headers.set("Authorization", "Bearer ghu_x");
  EXPECT_EQ(runTask(transport.send(plain)).statusCode, 200);
  EXPECT_EQ(server.received().size(), 1u);
}

TEST(NetworkHttpTransport, RedirectsStayWithinTheOrigin) {
  LoopbackHttpServer other;
  other.on("GET", ".*",
           [](const httplib::Request &, httplib::Response &res) { res.set_content("elsewhere", "text/plain"); });
  other.start();

  LoopbackHttpServer origin;
  const std::string away = other.url(QStringLiteral("/landing")).toString().toStdString();
  origin.on("GET", "/away", [away](const httplib::Request &, httplib::Response &res) { res.set_redirect(away); });
  origin.on("GET", "/here", [](const httplib::Request &, httplib::Response &res) {
    res.set_redirect("/final");
    res.set_content("moved", "text/plain"); // not part of the answer
  });
  origin.on("GET", "/final",
            [](const httplib::Request &, httplib::Response &res) { res.set_content("done", "text/plain"); });
  origin.start();

  NetworkHttpTransport transport;
  HttpRequest request;
  request.headers.set("Authorization", "Bearer secret");

  request.url = origin.url(QStringLiteral("/here"));
  const HttpResponse followed = runTask(transport.send(request));
  EXPECT_EQ(followed.statusCode, 200);
  EXPECT_EQ(followed.body, QByteArray("done"));

  request.url = origin.url(QStringLiteral("/away"));
  try {
    const HttpResponse response = runTask(transport.send(request));
    EXPECT_FALSE(response.isSuccess());
  } catch (const HttpTransportError &) {
    // Refusing the redirect is as good as not following it.
  }
  EXPECT_TRUE(other.received().empty());

  // Another host only when asked for, and never with the token.
  request.redirectsToOtherHosts = true;
  EXPECT_EQ(failureKind(transport, request), Kind::UnsafeRequest);
  request.headers = {};
  const HttpResponse elsewhere = runTask(transport.send(request));
  EXPECT_EQ(elsewhere.body, QByteArray("elsewhere"));
  ASSERT_EQ(other.received().size(), 1u);
  EXPECT_FALSE(other.received().front().hasHeader("Authorization"));

  // Nor from https to http.
  LoopbackHttp2Server secure;
  LoopbackHttp2Server::trustCertificate();
  request.url = secure.url(QStringLiteral("/away/") + other.url(QStringLiteral("/landing")).toString());
  EXPECT_EQ(failureKind(transport, request), Kind::Other);
  EXPECT_EQ(other.received().size(), 1u);
}

// A 307 or 308 repeats the request with its method and body, any other redirect asks for the new
// address with a GET, as browsers do; a loop of redirects ends as a failure.
TEST(NetworkHttpTransport, OnlyA307Or308RepeatsTheMethodAndBody) {
  LoopbackHttpServer server;
  server.on("POST", "/moved/(\\d+)", [](const httplib::Request &req, httplib::Response &res) {
    res.set_redirect("/landing", std::stoi(req.matches[1]));
  });
  const auto land = [](const httplib::Request &, httplib::Response &res) { res.set_content("landed", "text/plain"); };
  server.on("GET", "/landing", land);
  server.on("POST", "/landing", land);
  server.on("GET", "/loop", [](const httplib::Request &, httplib::Response &res) { res.set_redirect("/loop"); });
  server.start();

  NetworkHttpTransport transport;
  for (const int status : {301, 302, 303, 307, 308}) {
    SCOPED_TRACE(status);
    const bool repeated = status == 307 || status == 308;
    HttpRequest request;
    request.method = "POST";
    request.url = server.url(QStringLiteral("/moved/%1").arg(status));
    request.headers.set("Content-Type", "application/json");
    request.body = R"({"k":1})";
    EXPECT_EQ(runTask(transport.send(request)).body, QByteArray("landed"));
    const LoopbackHttpServer::Received landed = server.received().back();
    EXPECT_EQ(landed.path, "/landing");
    EXPECT_EQ(landed.method, repeated ? "POST" : "GET");
    EXPECT_EQ(landed.body, repeated ? R"({"k":1})" : "");
    EXPECT_EQ(landed.hasHeader("Content-Type"), repeated);
  }

  const std::size_t before = server.requestCount();
  HttpRequest loop;
  loop.url = server.url(QStringLiteral("/loop"));
  EXPECT_EQ(failureKind(transport, loop), Kind::Other);
  EXPECT_LE(server.requestCount() - before, 51u);
}

// A transport with a disk cache answers from it what it kept, without asking; what was asked
// with the token is neither kept there nor answered from there.
TEST(NetworkHttpTransport, ADiskCacheKeepsOnlyAnswersWithoutCredentials) {
  LoopbackHttpServer server;
  server.on("GET", ".*", [](const httplib::Request &, httplib::Response &res) {
    res.set_header("Cache-Control", "max-age=86400");
    res.set_content("kept", "text/plain");
  });
  server.start();
  QTemporaryDir folder;
  const auto send = [&](const char *path, bool withToken) {
    NetworkHttpTransport transport(NetworkHttpTransport::systemIsOffline, {folder.path(), 1024 * 1024});
    HttpRequest request;
    request.url = server.url(QString::fromUtf8(path));
    if (withToken)
      request.headers.set("Authorization", "Bearer secret");
    EXPECT_EQ(runTask(transport.send(request)).body, QByteArray("kept"));
    return server.received().size();
  };
  EXPECT_EQ(send("/public", false), 1u);
  EXPECT_EQ(send("/public", false), 1u);
  EXPECT_EQ(send("/public", true), 2u);
  EXPECT_EQ(send("/private", true), 3u);
  EXPECT_EQ(send("/private", false), 4u);
}

TEST(NetworkHttpTransport, AnswersAreHeldToTheRequestsSizeLimit) {
  LoopbackHttpServer server;
  server.on("GET", "/sized/(\\d+)", [](const httplib::Request &req, httplib::Response &res) {
    res.status = req.get_param_value("status").empty() ? 200 : std::stoi(req.get_param_value("status"));
    // A type the server does not compress: the sizes are the bytes on the wire.
    res.set_content(std::string(std::stoul(req.matches[1]), 'x'), "application/octet-stream");
  });
  // A body that never ends, in compressed chunks; it stops only when the client goes away.
  server.on("GET", "/endless", [](const httplib::Request &, httplib::Response &res) {
    res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink &sink) {
      static const std::string chunk(64 * 1024, ' ');
      return sink.write(chunk.data(), chunk.size());
    });
  });
  server.start();

  NetworkHttpTransport transport;
  HttpRequest request;
  request.maximumResponseBytes = 100000;
  request.url = server.url(QStringLiteral("/sized/100000"));
  EXPECT_EQ(runTask(transport.send(request)).body.size(), 100000);

  const struct {
    const char *label;
    QString path;
  } tooLarge[] = {
      {"one byte over", QStringLiteral("/sized/100001")},
      {"an error status's body", QStringLiteral("/sized/100001?status=500")},
      {"an endless chunked body", QStringLiteral("/endless")},
  };
  for (const auto &c : tooLarge) {
    SCOPED_TRACE(c.label);
    request.url = server.url(c.path);
    EXPECT_EQ(failureKind(transport, request), Kind::ResponseTooLarge);
  }

  // The limit is the request's own: the default takes a page far beyond the small one above.
  HttpRequest generous;
  generous.url = server.url(QStringLiteral("/sized/5000000"));
  EXPECT_EQ(runTask(transport.send(generous)).body.size(), 5000000);
  EXPECT_EQ(HttpRequest().maximumResponseBytes, 32 * 1024 * 1024);

  // Over HTTP/2 as well, with a length as GitHub answers, across several flow-control windows.
  LoopbackHttp2Server http2;
  LoopbackHttp2Server::trustCertificate();
  HttpRequest overHttp2;
  overHttp2.maximumResponseBytes = 5000000;
  overHttp2.url = http2.url(QStringLiteral("/sized/5000000"));
  EXPECT_EQ(runTask(transport.send(overHttp2)).body, QByteArray(5000000, 'x'));
  overHttp2.url = http2.url(QStringLiteral("/sized/5000001"));
  EXPECT_EQ(failureKind(transport, overHttp2), Kind::ResponseTooLarge);
}

// However the request was sent (with a body, through a redirect) and whether the answer says its
// size or not, the body is counted as it comes in and the reply ends at the limit: what the server
// got out is the limit plus what the sockets on the way hold, not what the process piled up.
TEST(NetworkHttpTransport, AnAnswerOverTheLimitEndsAsItArrives) {
  LoopbackHttpServer server;
  std::atomic<qint64> sent = 0;
  std::atomic<bool> ended = false;
  const auto endless = [&](const httplib::Request &, httplib::Response &res) {
    res.set_chunked_content_provider(
        "application/octet-stream",
        [&](size_t, httplib::DataSink &sink) {
          static const std::string chunk(64 * 1024, 'x');
          if (!sink.write(chunk.data(), chunk.size()))
            return false;
          sent += qint64(chunk.size());
          return true;
        },
        [&](bool) { ended = true; });
  };
  server.on("GET", "/endless", endless);
  server.on("POST", "/endless", endless);
  server.on("GET", "/away", [](const httplib::Request &, httplib::Response &res) { res.set_redirect("/endless"); });
  server.on("GET", "/sized", [&](const httplib::Request &, httplib::Response &res) {
    res.set_content_provider(
        100'000'000, "application/octet-stream",
        [&](size_t, size_t length, httplib::DataSink &sink) {
          static const std::string block(64 * 1024, 'x');
          const size_t size = std::min(length, block.size());
          if (!sink.write(block.data(), size))
            return false;
          sent += qint64(size);
          return true;
        },
        [&](bool) { ended = true; });
  });
  server.setSendBuffer(64 * 1024);
  server.start();

  const struct {
    const char *label;
    QByteArray method;
    QString path;
    QByteArray body;
  } cases[] = {
      {"an endless answer", "GET", QStringLiteral("/endless"), {}},
      {"an endless answer to a request with a body", "POST", QStringLiteral("/endless"), R"({"query":"{}"})"},
      {"an endless answer after a redirect", "GET", QStringLiteral("/away"), {}},
      {"100 MB announced by their length", "GET", QStringLiteral("/sized"), {}},
  };
  // Once the answer has begun, the main thread is held up for a while (as by a large page being
  // decoded): what it has not taken meanwhile must wait in the server, not pile up in the process.
  bool stalled = false;
  QTimer stall;
  QObject::connect(&stall, &QTimer::timeout, [&] {
    if (!stalled && sent.load() > 0) {
      stalled = true;
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  });
  stall.start(1);
  NetworkHttpTransport transport;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    sent = 0;
    ended = false;
    stalled = false;
    HttpRequest request;
    request.method = c.method;
    request.url = server.url(c.path);
    request.body = c.body;
    request.maximumResponseBytes = 4 * 1024 * 1024;
    EXPECT_EQ(failureKind(transport, request), Kind::ResponseTooLarge);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.load(); }, test::patience)) << "the server is still sending";
    // The sockets on the way hold a few MiB at most.
    EXPECT_LT(sent.load(), request.maximumResponseBytes + 6 * 1024 * 1024);
  }
}

TEST(NetworkHttpTransport, AnswersArriveUncompressedAndWhole) {
  LoopbackHttpServer server;
  std::string acceptEncoding;
  // A type the server compresses whenever the client lets it.
  server.on("GET", "/page", [&acceptEncoding](const httplib::Request &req, httplib::Response &res) {
    acceptEncoding = req.get_header_value("Accept-Encoding");
    res.set_content(std::string(5000000, '['), "application/json");
  });
  server.start();

  NetworkHttpTransport transport;
  HttpRequest request;
  request.url = server.url(QStringLiteral("/page"));
  const HttpResponse response = runTask(transport.send(request));
  EXPECT_EQ(acceptEncoding, "identity");
  EXPECT_EQ(response.body.size(), 5000000);
}

TEST(NetworkHttpTransport, ATrickleEndsAtTheDeadline) {
  LoopbackHttpServer server;
  std::atomic<int> bytesSent = 0;
  // One byte every 20 ms: each restarts the inactivity timer, so only the deadline ends it.
  server.on("GET", "/trickle", [&bytesSent](const httplib::Request &, httplib::Response &res) {
    res.set_chunked_content_provider("text/plain", [&bytesSent](size_t, httplib::DataSink &sink) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ++bytesSent;
      return sink.write("x", 1);
    });
  });
  server.start();

  NetworkHttpTransport transport;
  HttpRequest request;
  request.url = server.url(QStringLiteral("/trickle"));
  // Wide margins, so a loaded machine still sends several bytes before the deadline.
  request.timeout = std::chrono::milliseconds(3000);
  request.deadline = std::chrono::milliseconds(1500);
  EXPECT_EQ(failureKind(transport, request), Kind::TimedOut);
  EXPECT_GT(bytesSent.load(), 3); // it was answering all along
  EXPECT_EQ(HttpRequest().deadline, std::chrono::seconds(120));
}

TEST(NetworkHttpTransport, AFailedLookupOnAMachineWithoutNetworkIsNotConnected) {
  // ".invalid" never resolves (RFC 6761).
  HttpRequest request;
  request.url = QUrl(QStringLiteral("https://api.zorvane.invalid/"));
  NetworkHttpTransport offline([] { return true; });
  EXPECT_EQ(failureKind(offline, request), Kind::NotConnected);
  NetworkHttpTransport online([] { return false; });
  EXPECT_EQ(failureKind(online, request), Kind::CannotFindHost);
}

// An endless answer ends at the limit over either protocol, straight away or behind a redirect,
// whatever the main thread is doing and however long the transport's own thread is held up at the
// redirect: what the server got out is the limit plus what the way holds (sockets, HTTP/2
// windows), not what the process piled up meanwhile. Each server stops at 64 MiB, so that a client
// without a bound ends too.
TEST(NetworkHttpTransport, AnEndlessAnswerEndsAtTheLimitHoweverBusyTheThreadsAre) {
  constexpr qint64 limit = 4 * 1024 * 1024;
  constexpr qint64 stop = 64 * 1024 * 1024;
  LoopbackHttpServer http1;
  std::atomic<qint64> http1Sent = 0;
  std::atomic<bool> http1Ended = false;
  http1.on("GET", "/endless", [&](const httplib::Request &, httplib::Response &res) {
    res.set_chunked_content_provider(
        "application/octet-stream",
        [&](size_t, httplib::DataSink &sink) {
          static const std::string chunk(64 * 1024, 'x');
          if (http1Sent.load() >= stop) {
            sink.done();
            return true;
          }
          if (!sink.write(chunk.data(), chunk.size()))
            return false;
          http1Sent += qint64(chunk.size());
          return true;
        },
        [&](bool) { http1Ended = true; });
  });
  http1.on("GET", "/away", [](const httplib::Request &, httplib::Response &res) { res.set_redirect("/endless"); });
  http1.setSendBuffer(64 * 1024);
  http1.start();
  LoopbackHttp2Server http2;
  LoopbackHttp2Server::trustCertificate();
  const QString http2Path = QStringLiteral("/endless?stop=%1").arg(stop);

  const auto http1SentOnceEnded = [&] {
    if (!QTest::qWaitFor([&] { return http1Ended.load(); }, test::patience))
      return qint64(-1);
    http1Ended = false;
    return http1Sent.exchange(0);
  };
  const auto http2SentOnceEnded = [&] { return http2.waitForSent(http2Path, test::patience); };
  const struct {
    const char *label;
    QUrl url;
    std::function<qint64()> sent;
  } answers[] = {
      {"HTTP/1.1", http1.url(QStringLiteral("/endless")), http1SentOnceEnded},
      {"HTTP/1.1 behind a redirect", http1.url(QStringLiteral("/away")), http1SentOnceEnded},
      {"HTTP/2", http2.url(http2Path), http2SentOnceEnded},
      {"HTTP/2 behind a redirect", http2.url(QStringLiteral("/away") + http2Path), http2SentOnceEnded},
  };
  const struct {
    const char *label;
    std::function<std::shared_ptr<void>()> begin;
  } busyness[] = {
      {"main thread blocked 200 ms at a time", [] { return std::make_shared<BusyMainThread>(200ms); }},
      {"main thread blocked 500 ms at a time", [] { return std::make_shared<BusyMainThread>(500ms); }},
      {"transport's thread held up at redirects",
       [] { return std::make_shared<HeldUpThreads>(1s, &HeldUpThreads::atRedirects); }},
      {"transport's thread held up once a request is handed over",
       [] { return std::make_shared<HeldUpThreads>(30ms, &HeldUpThreads::onceStarted); }},
  };
  for (const auto &busy : busyness) {
    for (const auto &answer : answers) {
      SCOPED_TRACE(testing::Message() << answer.label << ", " << busy.label);
      HttpRequest request;
      request.url = answer.url;
      request.maximumResponseBytes = limit;
      {
        const std::shared_ptr<void> busyWhileItRuns = busy.begin();
        NetworkHttpTransport transport;
        EXPECT_EQ(failureKind(transport, request), Kind::ResponseTooLarge);
      }
      const qint64 sent = answer.sent();
      ASSERT_GE(sent, 0) << "the server is still sending";
      EXPECT_LT(sent, limit + 8 * 1024 * 1024);
    }
  }
}

// Endless answers one after another in one transport, each behind a redirect on a kept-alive
// connection, from a server that keeps ahead of any reader, while the transport's thread is held up
// just after handing each request over: each ends as too large without waiting for a timeout, Qt
// lets go of its connection (the server stops), and the transport goes on answering. What went
// out is the limit plus what the sockets hold and what came while the thread was held up.
TEST(NetworkHttpTransport, ATransportGoesOnAnsweringAfterEndlessAnswers) {
  constexpr qint64 limit = 100'000;
  FastEndlessServer endless;
  NetworkHttpTransport transport;
  const HeldUpThreads held(30ms, &HeldUpThreads::onceStarted);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    HttpRequest request;
    request.url = endless.url(QStringLiteral("/away"));
    request.maximumResponseBytes = limit;
    request.timeout = 20s;
    EXPECT_EQ(failureKind(transport, request), Kind::ResponseTooLarge);
    const qint64 sent = endless.sentOnceEnded();
    ASSERT_GE(sent, 0) << "the server is still sending";
    EXPECT_LT(sent, limit + 32 * 1024 * 1024);
    request.url = endless.url(QStringLiteral("/small"));
    EXPECT_EQ(runTask(transport.send(request)).body, QByteArray("ok"));
  }
}

// Destroying the transport ends its requests as cancelled at once, wherever they are: waiting for
// an answer, in the middle of one, over either protocol; and whether an event loop runs then (its
// callers resume on a later turn) or not (they resume at once, as none would come).
TEST(NetworkHttpTransport, DestroyingTheTransportCancelsWhatIsUnderWay) {
  LoopbackHttpServer http1;
  std::atomic<int> trickled = 0;
  serveRequestsThatStayUnderWay(http1, trickled);
  http1.start();
  LoopbackHttp2Server http2;
  LoopbackHttp2Server::trustCertificate();

  for (const bool fromTheEventLoop : {false, true}) {
    SCOPED_TRACE(fromTheEventLoop ? "from the event loop" : "with no event loop running");
    auto transport = std::make_unique<NetworkHttpTransport>();
    const std::size_t before = http1.requestCount();
    trickled = 0;
    std::vector<QCoro::Task<HttpResponse>> requests;
    for (const QUrl &url : {http1.url(QStringLiteral("/stalled")), http1.url(QStringLiteral("/trickle")),
                            http2.url(QStringLiteral("/held"))}) {
      HttpRequest request;
      request.url = url;
      requests.push_back(transport->send(request));
    }
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return http1.requestCount() == before + 2 && trickled.load() > 0; }, test::patience));
    ASSERT_TRUE(http2.waitForRequest(QStringLiteral("/held"), test::patience));

    if (fromTheEventLoop)
      QTimer::singleShot(0, [&] { transport.reset(); });
    else
      transport.reset();
    for (QCoro::Task<HttpResponse> &request : requests)
      EXPECT_EQ(failureKind(std::move(request)), Kind::Cancelled);
    EXPECT_FALSE(transport);
  }
}

// Quitting with requests under way ends the process at once and cleanly, whichever way its
// transports go and whether or not its event loop quits: every caller resumes, its request
// cancelled, and nothing is left behind (it runs under the sanitizers too, here with the leak
// check on). See QuitDuringRequest.cpp.
TEST(NetworkHttpTransport, QuittingWithRequestsUnderWayEndsTheProcessAtOnce) {
  LoopbackHttpServer http1;
  std::atomic<int> trickled = 0;
  serveRequestsThatStayUnderWay(http1, trickled);
  http1.start();
  LoopbackHttp2Server http2;
  const QByteArray sanitizerOptions = qgetenv("ASAN_OPTIONS");
  qputenv("ASAN_OPTIONS", sanitizerOptions + ":detect_leaks=1");
  const auto restore = qScopeGuard([&] { qputenv("ASAN_OPTIONS", sanitizerOptions); });

  for (const char *mode : {"quit", "return"}) {
    SCOPED_TRACE(mode);
    const std::size_t before = http1.requestCount();
    const test::AfterQuitting after = test::runUntilItQuits(
        QStringLiteral(ZORVANE_QUIT_DURING_REQUEST),
        {QLatin1String(mode), http1.url(QStringLiteral("/stalled")).toString(),
         http1.url(QStringLiteral("/trickle")).toString(), http2.url(QStringLiteral("/held")).toString()},
        [&](QProcess &application) {
          // Three transports, each with three requests.
          bool underWay = QTest::qWaitFor([&] { return http1.requestCount() == before + 6; }, test::patience);
          for (int i = 0; underWay && i < 3; ++i)
            underWay = http2.waitForRequest(QStringLiteral("/held"), test::patience);
          EXPECT_TRUE(underWay) << "the requests did not all reach the servers";
          application.closeWriteChannel();
          return underWay;
        });
    ASSERT_TRUE(after.msToEnd);
    // Generous for a loaded machine; waiting for a request to end would take far longer.
    EXPECT_LT(*after.msToEnd, 3000) << "the process ended " << *after.msToEnd << " ms after quitting";
    EXPECT_EQ(after.output, QByteArray("cancelled\n").repeated(9));
  }
}
