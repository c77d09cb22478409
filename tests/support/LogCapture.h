/*
 * Diverts one logging category into a list for as long as the object lives. Qt's message handler
 * is a plain function without a context argument, so handle() finds the live capture through the
 * static pointer behind active(). Messages of other categories go on to the handler that was
 * installed before. The mutex guards the list between logging threads and the test that reads it.
 */
#pragma once

#include <QLoggingCategory>
#include <QMutex>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <utility>
#include <vector>

namespace zorvane::test {

// While alive, records every Qt log message of one category instead of
// printing it, its informational and debug lines included (quiet by default).
// One capture at a time; messages may come from any thread.
class LogCapture {
public:
  struct Message {
    QtMsgType type;
    QString text;
  };

  explicit LogCapture(QString category) : m_category(std::move(category)) {
    // Set before the handler is installed, so that handle() finds this capture from its first
    // message on.
    active() = this;
    m_previous = qInstallMessageHandler(&LogCapture::handle);
    QLoggingCategory::setFilterRules(m_category + QStringLiteral("=true"));
  }
  ~LogCapture() {
    // Clears the filter rules altogether, including rules set through setFilterRules() before the
    // capture.
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(m_previous);
    active() = nullptr;
  }
  LogCapture(const LogCapture &) = delete;
  LogCapture &operator=(const LogCapture &) = delete;

  // Returns a copy made under the lock, so the caller can walk it while other threads still log.
  std::vector<Message> messages() const {
    const QMutexLocker lock(&m_mutex);
    return m_messages;
  }
  int count(QtMsgType type) const {
    const QMutexLocker lock(&m_mutex);
    int n = 0;
    for (const Message &message : m_messages)
      n += message.type == type ? 1 : 0;
    return n;
  }

private:
  static LogCapture *&active() {
    static LogCapture *capture = nullptr;
    return capture;
  }
  static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    LogCapture *capture = active();
    if (capture && context.category && capture->m_category == QLatin1String(context.category)) {
      const QMutexLocker lock(&capture->m_mutex);
      capture->m_messages.push_back({type, text});
      return;
    }
    if (capture && capture->m_previous)
      capture->m_previous(type, context, text);
    else
      std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
  }

  QString m_category;
  QtMessageHandler m_previous = nullptr;
  mutable QMutex m_mutex;
  std::vector<Message> m_messages;
};

} // namespace zorvane::test
