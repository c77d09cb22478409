#include "notifications/HistoryWriter.h"

#include "platform/Logging.h"

ZORVANE_LOGGING_CATEGORY(lcHistoryWriter, "activity-notifications")

namespace zorvane {

// What the writing thread keeps from one write to the next. Writes never overlap, so it needs no lock.
struct HistoryWriter::Output {
  QString path;
  WriteFile writeFile;
  QByteArray written;

  void write(const std::map<QString, History> &histories) {
    QByteArray bytes = History::encodeFile(histories);
    if (bytes == written)
      return;
    const QString error = writeFile(path, bytes);
    if (!error.isEmpty()) {
      // The next change tries again: `written` still names the old file.
      qCCritical(lcHistoryWriter).noquote() << QStringLiteral("Could not save notification history: %1").arg(error);
      return;
    }
    written = std::move(bytes);
  }
};

HistoryWriter::HistoryWriter(QString path, const std::map<QString, History> &histories, WriteFile writeFile)
    : m_histories(histories), m_output(std::make_shared<Output>(Output{std::move(path), std::move(writeFile), {}})) {
  m_pool.setMaxThreadCount(1);
  auto loaded = std::make_shared<const std::map<QString, History>>(histories);
  m_pool.start([output = m_output, loaded] { output->written = History::encodeFile(*loaded); });
}

HistoryWriter::~HistoryWriter() {
  flush();
}

void HistoryWriter::requestWrite() {
  m_wanted = true;
  if (!m_running)
    start();
}

void HistoryWriter::start() {
  m_wanted = false;
  m_running = true;
  const quint64 job = ++m_job;
  auto histories = std::make_shared<const std::map<QString, History>>(m_histories);
  m_pool.start([this, job, histories = std::move(histories), output = m_output]() mutable {
    output->write(*histories);
    histories.reset(); // freed here, not on the main thread
    QMetaObject::invokeMethod(
        &m_context, [this, job] { finished(job); }, Qt::QueuedConnection);
  });
}

void HistoryWriter::finished(quint64 job) {
  if (job != m_job || !m_running)
    return; // flush() has already waited for it
  m_running = false;
  if (m_wanted)
    start();
}

void HistoryWriter::flush() {
  m_pool.waitForDone();
  m_running = false;
  if (!m_wanted)
    return;
  start();
  m_pool.waitForDone();
  m_running = false;
}

} // namespace zorvane
