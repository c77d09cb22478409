// A small application for the quitting test: `platform_quit_during_request quit|return URL...`
// sends a GET for each URL through each of three transports, which go the ways the application's
// do: one lives as long as the process (the shared sign-in's), one is a static that goes after the
// application object (the settings' connection check), one goes before it. Once its standard input
// closes it prints "quitting" and, with "quit", quits its event loop as the application does;
// with "return", main returns without the application's event loop having quit, as a test's does.
// It prints how each request ended, should its caller resume.
#include "platform/Cancellation.h"
#include "platform/HttpTransportError.h"
#include "platform/NetworkHttpTransport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>

#include <cstdio>
#include <memory>

#include "support/LoopbackHttp2Server.h"

using namespace zorvane;

namespace {

// Prints how a request ended, should it end before the process does.
QCoro::Task<> report(QCoro::Task<HttpResponse> request) {
  try {
    const HttpResponse response = co_await request;
    std::printf("answered %d\n", response.statusCode.value_or(0));
  } catch (const HttpTransportError &error) {
    if (error.kind() == HttpTransportError::Kind::Cancelled)
      std::puts("cancelled");
    else
      std::printf("failed %d\n", int(error.kind()));
  }
  std::fflush(stdout);
}

// Never destroyed; held here, so that it is not taken for a leak.
NetworkHttpTransport *lifelong = nullptr;

// Made on first use and destroyed with the other statics, after the application object.
NetworkHttpTransport &afterTheApplication() {
  static const auto transport = std::make_shared<NetworkHttpTransport>();
  return *transport;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  Cancellation::raiseWhenQuitting(app);
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() < 3)
    return 2;
  const bool quit = arguments[1] == QLatin1String("quit");
  test::LoopbackHttp2Server::trustCertificate();

  lifelong = new NetworkHttpTransport;
  NetworkHttpTransport beforeTheApplication;
  for (NetworkHttpTransport *transport : {lifelong, &afterTheApplication(), &beforeTheApplication}) {
    for (const QString &url : arguments.mid(2)) {
      HttpRequest request;
      request.url = QUrl(url);
      report(transport->send(request)); // runs on while its task is let go
    }
  }

  QEventLoop loop;
  QSocketNotifier input(0, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    input.setEnabled(false);
    std::puts("quitting");
    std::fflush(stdout);
    if (quit)
      QCoreApplication::quit();
    else
      loop.quit();
  });
  if (quit)
    app.exec();
  else
    loop.exec();
  return 0;
}
