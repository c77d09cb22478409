/*
 * Hands signals from the asynchronous handler to the event loop through a socket pair: the handler
 * writes the signal's number as one byte, and the notifier at the other end has readSignal pass it
 * to the callback. The pair is process-wide state, so it is opened before the handlers are
 * installed and closed after they are removed.
 */
#include "platform/TerminationSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace zorvane {

namespace {

// The handler may only write to a descriptor; the event loop reads the other end.
int signalPipe[2] = {-1, -1};
constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};

void writeSignal(int signal) {
  const unsigned char number = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &number, 1);
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal, QObject *parent)
    : QObject(parent), m_onSignal(std::move(onSignal)) {
  Q_ASSERT(signalPipe[0] < 0);
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0)
    return;
  m_notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);
  struct sigaction action = {};
  action.sa_handler = writeSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : handledSignals)
    ::sigaction(signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
  if (signalPipe[0] < 0)
    return;
  // Default dispositions come back first, so that no handler can write to a descriptor that is
  // already closed.
  for (const int signal : handledSignals)
    std::signal(signal, SIG_DFL);
  delete m_notifier;
  ::close(signalPipe[0]);
  ::close(signalPipe[1]);
  signalPipe[0] = signalPipe[1] = -1;
}

void TerminationSignals::readSignal() {
  unsigned char number = 0;
  // Several signals may wait behind one notification; the non-blocking read ends the loop once the
  // socket is empty.
  while (::read(signalPipe[1], &number, 1) == 1) {
    if (m_onSignal)
      m_onSignal(number);
  }
}

} // namespace zorvane
