#include "platform/Cancellation.h"

#include <QCoreApplication>

namespace zorvane {

namespace {

Cancellation &quitting() {
  static Cancellation cancellation;
  return cancellation;
}

void raiseQuitting() {
  quitting().cancel();
}

} // namespace

const Cancellation &Cancellation::applicationQuitting() {
  return quitting();
}

void Cancellation::raiseWhenQuitting(QCoreApplication &application) {
  QObject::connect(&application, &QCoreApplication::aboutToQuit, &application, raiseQuitting);
  qAddPostRoutine(raiseQuitting);
}

void Cancellation::cancel() {
  if (m_cancelled.exchange(true))
    return;
  // Observers may forget themselves or others while running.
  std::map<quint64, Observer> observers;
  observers.swap(m_observers);
  for (auto &[id, observer] : observers)
    observer();
}

quint64 Cancellation::observe(Observer observer) const {
  const quint64 id = ++m_nextId;
  if (m_cancelled)
    observer();
  else
    m_observers.emplace(id, std::move(observer));
  return id;
}

void Cancellation::forget(quint64 id) const {
  m_observers.erase(id);
}

} // namespace zorvane
