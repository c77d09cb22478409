/*
 * Runs callbacks once when a flag is raised, and keeps one such flag for the whole process that
 * rises when the application quits. Both quit hooks raise that same flag, so whichever comes
 * second finds it set and does nothing.
 */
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
  // Taken out one at a time, so that one forgotten meanwhile is no longer there to take.
  const std::shared_ptr<Observers> observers = m_observers;
  while (!observers->empty()) {
    const Observer observer = std::move(observers->extract(observers->begin()).mapped());
    observer();
  }
}

quint64 Cancellation::observe(Observer observer) const {
  const quint64 id = ++m_nextId;
  // A late observer runs before this returns and is never stored, so forgetting its id is
  // harmless.
  if (m_cancelled)
    observer();
  else
    m_observers->emplace(id, std::move(observer));
  return id;
}

void Cancellation::forget(quint64 id) const {
  m_observers->erase(id);
}

} // namespace zorvane
