#include "support/LoopbackHttpServer.h"

#include <algorithm>
#include <stdexcept>

namespace zorvane::test {

std::string LoopbackHttpServer::Received::header(const std::string &name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

// More workers than a client's six connections per host: a kept-alive connection holds its worker,
// and no request should wait for one.
constexpr std::size_t workers = 16;

LoopbackHttpServer::LoopbackHttpServer() {
  m_server.new_task_queue = [] { return new httplib::ThreadPool(workers); };
  // The headers and the body go out in two writes; with Nagle's algorithm the body would wait for
  // the client's delayed acknowledgement, some 40 ms.
  m_server.set_tcp_nodelay(true);
}

void LoopbackHttpServer::on(const std::string &method, const std::string &pattern, httplib::Server::Handler handler) {
  // Recorded here rather than in a pre-routing hook: the body is read only after that hook.
  auto recorded = [this, handler = std::move(handler)](const httplib::Request &request, httplib::Response &response) {
    const auto arrivedAt = std::chrono::steady_clock::now();
    {
      std::lock_guard lock(m_mutex);
      if (m_recording)
        m_received.push_back({request.method, request.path, request.params, request.headers, request.body, arrivedAt});
      m_maxInFlight = std::max(m_maxInFlight, ++m_inFlight);
    }
    handler(request, response);
    // The answer leaves the delay after the request came in, however long the handler took.
    std::unique_lock lock(m_mutex);
    if (m_answerDelay.count() > 0)
      m_stopped.wait_until(lock, arrivedAt + m_answerDelay, [this] { return m_stopping; });
    --m_inFlight;
  };
  if (method == "GET")
    m_server.Get(pattern, recorded);
  else if (method == "POST")
    m_server.Post(pattern, recorded);
  else if (method == "PUT")
    m_server.Put(pattern, recorded);
  else if (method == "DELETE")
    m_server.Delete(pattern, recorded);
  else
    throw std::invalid_argument("unsupported method");
}

LoopbackHttpServer::~LoopbackHttpServer() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_stopped.notify_all();
  m_server.stop();
  if (m_thread.joinable())
    m_thread.join();
}

void LoopbackHttpServer::setSendBuffer(int bytes) {
  // Connections take the listening socket's buffer size.
  m_server.set_socket_options([bytes](socket_t sock) {
    httplib::default_socket_options(sock);
    setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
  });
}

void LoopbackHttpServer::start() {
  m_port = m_server.bind_to_any_port("127.0.0.1");
  if (m_port <= 0)
    throw std::runtime_error("loopback server could not bind");
  m_thread = std::thread([this] { m_server.listen_after_bind(); });
  // 0.11 has no wait_until_ready.
  for (int i = 0; i < 500 && !m_server.is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (!m_server.is_running())
    throw std::runtime_error("loopback server did not start");
}

QUrl LoopbackHttpServer::url(const QString &path) const {
  return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
}

std::vector<LoopbackHttpServer::Received> LoopbackHttpServer::received() const {
  std::lock_guard lock(m_mutex);
  return m_received;
}

std::size_t LoopbackHttpServer::requestCount() const {
  std::lock_guard lock(m_mutex);
  return m_received.size();
}

std::size_t LoopbackHttpServer::maxInFlight() const {
  std::lock_guard lock(m_mutex);
  return m_maxInFlight;
}

void LoopbackHttpServer::holdUntilStopped(std::chrono::milliseconds limit) {
  std::unique_lock lock(m_mutex);
  m_stopped.wait_for(lock, limit, [this] { return m_stopping; });
}

} // namespace zorvane::test
