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

// Presses as the test makes them, each one made and then judged: reaching another application
// (landing as given) or one of ours; and their releases, told after their verdicts.
class FakeOutsideClickMonitor final : public OutsideClickMonitor {
public:
  // A press, wherever it went, not judged yet; its number.
  quint64 press() {
    m_last = {m_last.number + 1, false};
    return m_last.number;
  }
  void judgeElsewhere(quint64 press, Landing landing) {
    Q_EMIT mouseDownElsewhere(press, landing);
    judgedUpTo(press);
  }
  void judgeOwn(quint64 press) { judgedUpTo(press); }
  void release(quint64 press) { Q_EMIT released(press); }
  // A press that reached another application, judged at once.
  quint64 pressElsewhere(Landing landing) {
    const quint64 number = press();
    judgeElsewhere(number, landing);
    return number;
  }

  Press lastPress() override { return m_last; }

private:
  void judgedUpTo(quint64 press) {
    m_last.judged = m_last.judged || press >= m_last.number;
    Q_EMIT judged(press);
  }

  Press m_last;
};

// A tray host that comes and goes when the test says.
class FakeTrayHostWatcher final : public TrayHostWatcher {
public:
  using TrayHostWatcher::setHosts;
};

} // namespace zorvane::test
