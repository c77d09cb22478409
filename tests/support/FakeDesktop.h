#pragma once

#include "platform/Clipboard.h"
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

// Mouse-downs in other applications, made by the test.
class FakeOutsideClickMonitor final : public OutsideClickMonitor {
public:
  void press() { Q_EMIT mouseDownElsewhere(); }
  bool isJudgingAPress() override { return judging; }
  // A press is made that has not been judged yet.
  bool judging = false;
};

// A tray host that comes and goes when the test says.
class FakeTrayHostWatcher final : public TrayHostWatcher {
public:
  using TrayHostWatcher::setHosts;
};

} // namespace zorvane::test
