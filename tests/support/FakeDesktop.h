#pragma once

#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/OutsideClickMonitor.h"
#include "platform/TrayHostWatcher.h"
#include "platform/UrlOpener.h"

#include <QStringList>
#include <QUrl>

#include <vector>

namespace zorvane::test {

// Records the links it is asked to open; answers `succeeds`.
class FakeUrlOpener final : public UrlOpener {
public:
  bool open(const QUrl &url) override {
    opened.push_back(url);
    return succeeds;
  }
  std::vector<QUrl> opened;
  bool succeeds = true;
};

// Records every plain text written to it.
class FakeClipboard final : public Clipboard {
public:
  void setPlainText(const QString &text) override { written << text; }
  QStringList written;
};

// Left and right presses as the test makes them, on the test's clock: each one is made, then
// (when it went to another application) judged to be elsewhere, and released.
class FakeOutsideClickMonitor final : public OutsideClickMonitor {
public:
  explicit FakeOutsideClickMonitor(const Clock &clock) : m_clock(clock) {}

  // A press, wherever it went, not judged yet; its number.
  quint64 press() {
    m_last = {m_last.number + 1, std::nullopt};
    return m_last.number;
  }
  void judgeElsewhere(quint64 press) { Q_EMIT mouseDownElsewhere(press); }
  void release() { m_last.releasedAt = m_clock.uptime(); }
  // A press that reached another application, judged at once.
  void pressElsewhere() { judgeElsewhere(press()); }
  void clickElsewhere() {
    pressElsewhere();
    release();
  }

  Press lastPress() override { return m_last; }

private:
  const Clock &m_clock;
  Press m_last;
};

// A tray host that comes and goes when the test says.
class FakeTrayHostWatcher final : public TrayHostWatcher {
public:
  using TrayHostWatcher::setHosts;
};

} // namespace zorvane::test
