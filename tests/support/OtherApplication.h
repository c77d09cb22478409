#pragma once

#include "support/XTestInput.h"

#include <QProcess>
#include <QRect>

namespace zorvane::test {

// Another application on the test's X server: a process of its own (xev) with a window over
// `area` (a window manager may frame it, the client's area staying where asked).
class OtherApplication {
public:
  explicit OtherApplication(const QRect &area) : m_area(area) {
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.start(QStringLiteral("xev"),
                    {QStringLiteral("-name"), QStringLiteral("Another application"), QStringLiteral("-geometry"),
                     QStringLiteral("%1x%2+%3+%4").arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y())});
  }
  ~OtherApplication() { end(); }
  OtherApplication(const OtherApplication &) = delete;
  OtherApplication &operator=(const OtherApplication &) = delete;

  qint64 processId() const { return m_process.processId(); }
  // Where a click reaches its window: a little below the middle, inside it whether or not a title bar
  // sits above it.
  QPoint center() const { return m_area.center() + QPoint(0, 20); }
  // Whether its window is where a click at center() lands.
  bool isShown(XTestInput &input) const { return input.windowAt(center()) != input.root(); }
  void end() {
    m_process.kill();
    m_process.waitForFinished(5000);
  }

private:
  QRect m_area;
  QProcess m_process;
};

} // namespace zorvane::test
