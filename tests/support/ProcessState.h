#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace zorvane::test {

// Whether the process runs (a zombie that nobody reaps has ended).
inline bool isRunning(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly))
    return false;
  const QByteArray text = stat.readAll();
  const qsizetype state = text.lastIndexOf(')') + 2;
  return state < text.size() && text[state] != 'Z' && text[state] != 'X';
}

} // namespace zorvane::test
