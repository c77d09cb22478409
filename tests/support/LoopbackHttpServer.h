#pragma once

#include <httplib.h>

#include <QUrl>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace zorvane::test {

// A real HTTP server on 127.0.0.1 in its own thread, so handlers may block
// without stopping Qt's event loop. Register routes with on(), then start().
class LoopbackHttpServer {
public:
  // What one request looked like on the wire.
  struct Received {
    std::string method;
    std::string path;
    httplib::Params query;
    httplib::Headers headers; // names compare without regard to case
    std::string body;
    std::chrono::steady_clock::time_point arrivedAt;

    std::string header(const std::string &name) const;
    bool hasHeader(const std::string &name) const { return headers.count(name) > 0; }
  };

  LoopbackHttpServer();
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer &) = delete;
  LoopbackHttpServer &operator=(const LoopbackHttpServer &) = delete;

  // A route whose requests are recorded (with their bodies) before `handler` runs.
  // `method` is "GET", "POST", ...; `pattern` is a regular expression for the path.
  void on(const std::string &method, const std::string &pattern, httplib::Server::Handler handler);
  void start();
  // Long runs keep no record of what they served (on by default).
  void setRecording(bool recording) { m_recording = recording; }
  int port() const { return m_port; }
  // "http://127.0.0.1:<port>" followed by `path`.
  QUrl url(const QString &path = {}) const;

  // The requests that reached a route registered with on(), in order.
  std::vector<Received> received() const;
  std::size_t requestCount() const;
  // The most requests that were inside the handlers at one time.
  std::size_t maxInFlight() const;

  // Every route answers this long after the request came in, as a distant server would. Set
  // before start().
  void setAnswerDelay(std::chrono::milliseconds delay) { m_answerDelay = delay; }

  // Keeps the kernel's send buffer of every connection at about `bytes`, so that what a
  // streaming handler got out tells how much the client took. Set before start().
  void setSendBuffer(int bytes);

  // For handlers that must hold a request open: waits until the server stops
  // or `limit` has passed.
  void holdUntilStopped(std::chrono::milliseconds limit);

private:
  httplib::Server m_server;
  std::thread m_thread;
  int m_port = 0;
  mutable std::mutex m_mutex;
  std::condition_variable m_stopped;
  bool m_stopping = false;
  bool m_recording = true;
  std::vector<Received> m_received;
  std::chrono::milliseconds m_answerDelay{0};
  std::size_t m_inFlight = 0;
  std::size_t m_maxInFlight = 0;
};

} // namespace zorvane::test
