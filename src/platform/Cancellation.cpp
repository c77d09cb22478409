#include "platform/Cancellation.h"

namespace zorvane {

void Cancellation::cancel() {
  if (m_cancelled)
    return;
  m_cancelled = true;
  // Observers may forget themselves or others while running.
  std::map<quint64, Observer> observers;
  observers.swap(m_observers);
  for (auto &[id, observer] : observers)
    observer();
}

quint64 Cancellation::observe(Observer observer) {
  const quint64 id = ++m_nextId;
  if (m_cancelled)
    observer();
  else
    m_observers.emplace(id, std::move(observer));
  return id;
}

void Cancellation::forget(quint64 id) {
  m_observers.erase(id);
}

} // namespace zorvane
