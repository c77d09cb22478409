/*
 * Supplies the updater for this platform as a factory whose product cannot start: start() returns
 * an error text, the switches read false and ignore changes, and checks do nothing.
 */
#include "app/SoftwareUpdater.h"

namespace zorvane {

namespace {

// No update framework exists here: installed packages are updated by the system's package manager.
class UnavailableSoftwareUpdater final : public SoftwareUpdater {
public:
  std::optional<QString> start() override { return QStringLiteral("no software-update framework on this platform"); }
  bool canCheckForUpdates() const override { return false; }
  bool automaticallyChecksForUpdates() const override { return false; }
  void setAutomaticallyChecksForUpdates(bool) override {}
  bool automaticallyDownloadsUpdates() const override { return false; }
  void setAutomaticallyDownloadsUpdates(bool) override {}
  // A default-constructed QDateTime is invalid, the base class's sign that no check has happened.
  QDateTime lastUpdateCheckDate() const override { return {}; }
  void checkForUpdates() override {}
  void checkForUpdatesInBackground() override {}
};

} // namespace

SoftwareUpdaterFactory platformSoftwareUpdater() {
  return [] { return std::make_unique<UnavailableSoftwareUpdater>(); };
}

} // namespace zorvane
