#pragma once

#include "app/SoftwareUpdater.h"

namespace zorvane::test {

// An update framework that does what the test says and counts the checks asked of it.
class FakeSoftwareUpdater final : public SoftwareUpdater {
public:
  std::optional<QString> startError;
  bool canCheck = true, autoChecks = false, autoDownloads = false;
  QDateTime last;
  int checks = 0, backgroundChecks = 0;

  std::optional<QString> start() override { return startError; }
  bool canCheckForUpdates() const override { return canCheck; }
  bool automaticallyChecksForUpdates() const override { return autoChecks; }
  void setAutomaticallyChecksForUpdates(bool on) override {
    autoChecks = on;
    Q_EMIT automaticallyChecksForUpdatesChanged(on);
  }
  bool automaticallyDownloadsUpdates() const override { return autoDownloads; }
  void setAutomaticallyDownloadsUpdates(bool on) override {
    autoDownloads = on;
    Q_EMIT automaticallyDownloadsUpdatesChanged(on);
  }
  QDateTime lastUpdateCheckDate() const override { return last; }
  void checkForUpdates() override { ++checks; }
  void checkForUpdatesInBackground() override { ++backgroundChecks; }
};

// Makes fake updaters on demand, prepared by `prepare`, and remembers the last one.
struct FakeSoftwareUpdaterFactory {
  int made = 0;
  FakeSoftwareUpdater *last = nullptr;
  std::function<void(FakeSoftwareUpdater &)> prepare = [](FakeSoftwareUpdater &) {};

  SoftwareUpdaterFactory make() {
    return [this] {
      auto updater = std::make_unique<FakeSoftwareUpdater>();
      prepare(*updater);
      ++made;
      last = updater.get();
      return updater;
    };
  }
};

} // namespace zorvane::test
