// A process's memory as the kernel counts it, and the median of measurements.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <vector>

namespace zorvane::bench {

// The number of a field of /proc/<pid>/status, such as "VmRSS" (in KiB) or "Threads"; -1 when
// there is none.
inline qint64 statusField(const QString &pid, const char *key) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly))
    return -1;
  const QByteArray prefix = QByteArray(key) + ':';
  for (const QByteArray &line : status.readAll().split('\n')) {
    if (line.startsWith(prefix))
      return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
  }
  return -1;
}

// A memory line of this process's status in MiB, such as the peak "VmHWM" or the current "VmRSS".
inline double statusMiB(const char *key) {
  const qint64 kib = statusField(QStringLiteral("self"), key);
  return kib < 0 ? -1 : double(kib) / 1024;
}

// The middle of `values`, or `ifEmpty` when there are none.
inline double median(std::vector<double> values, double ifEmpty = -1) {
  if (values.empty())
    return ifEmpty;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

} // namespace zorvane::bench
