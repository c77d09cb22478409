#pragma once

#include "notifications/History.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <map>
#include <memory>

namespace zorvane {

// Writes the notification history file on a thread of its own, so that neither the encoding nor
// the disk holds up the main thread. Writes run one at a time, in order. A write asked for while
// another runs starts when that one ends, from the histories as they are then: the changes in
// between are written together, and the newest state is always the last one written.
// Lives on the thread that made it, whose event loop starts each next write; flush() needs none.
class HistoryWriter {
public:
  // Writes the bytes to the file; returns an error text, empty on success. Runs on the writing thread.
  using WriteFile = std::function<QString(const QString &path, const QByteArray &bytes)>;

  // `histories` is copied at the start of each write, on this thread, and must outlive the writer;
  // a copy shares the histories' records (see History), so it costs next to nothing. What it holds
  // now is what the file is taken to hold: a write that would change nothing is skipped.
  HistoryWriter(QString path, const std::map<QString, History> &histories, WriteFile writeFile);
  // Waits for the last write.
  ~HistoryWriter();
  HistoryWriter(const HistoryWriter &) = delete;
  HistoryWriter &operator=(const HistoryWriter &) = delete;

  // The histories changed.
  void requestWrite();
  // Returns when every change asked for so far is written, or its write has failed.
  void flush();

private:
  struct Output;

  void start();
  void finished(quint64 job);

  const std::map<QString, History> &m_histories;
  std::shared_ptr<Output> m_output;
  bool m_running = false;
  bool m_wanted = false;
  quint64 m_job = 0;
  // Receives the end of each write on this writer's thread.
  QObject m_context;
  QThreadPool m_pool;
};

} // namespace zorvane
