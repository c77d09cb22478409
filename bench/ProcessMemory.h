// The memory of this process as the kernel counts it.
#pragma once

#include <QByteArray>
#include <QFile>

namespace zorvane::bench {

// A line of /proc/self/status in MiB, such as the peak "VmHWM" or the current "VmRSS".
inline double statusMiB(const char *key) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly))
    return -1;
  for (const QByteArray &line : status.readAll().split('\n')) {
    if (line.startsWith(QByteArray(key) + ':'))
      return line.mid(qsizetype(qstrlen(key)) + 1).trimmed().split(' ').first().toDouble() / 1024;
  }
  return -1;
}

} // namespace zorvane::bench
