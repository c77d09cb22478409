#pragma once

#include "config/Config.h"
#include "notifications/ActivityNotification.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace zorvane {

// Posts the activity notifications and the test notification through the notification centre.
// Lives on the main thread; its operations keep its state alive while they wait.
class NativeReviewNotifier {
public:
  explicit NativeReviewNotifier(std::shared_ptr<NotificationCenter> center, const Clock &clock = Clock::system());

  // Enabled with sound, time-sensitive, the notification filters, no stored rules and no scope.
  static Config::Notifications initialSettings();
  // The sample pull request of the test notification.
  static const QString sampleRepository;
  static const QString sampleURL;

  const Config::Notifications &settings() const;
  qint64 settingsRevision() const;
  // Replaces the settings; a delivery waiting meanwhile then answers false without posting.
  void update(Config::Notifications settings);

  QCoro::Task<void> requestAuthorization();
  // True when the notification is consumed (posted, or rejected by the current settings); false
  // to keep it queued.
  QCoro::Task<bool> deliver(ActivityNotification notification);
  // Posted even with notifications switched off; true when it was posted.
  QCoro::Task<bool> sendTestNotification();

  struct State;

private:
  std::shared_ptr<State> d;
};

} // namespace zorvane
