/*
 * Posts review notifications through the notification centre in coroutines that can stay suspended
 * for a while. The asynchronous public methods hand the shared State by value to free coroutines,
 * so it outlives a notifier destroyed during a wait. Settings are read from that state after a
 * wait rather than copied at the start, so a resumed coroutine sees the latest ones. An activity
 * delivery also remembers the settings revision from before its first wait, and enqueue does not
 * post once that has moved. The test notification takes the same posting path without those
 * checks.
 */
#include "notifications/NativeReviewNotifier.h"

#include "inbox/OutsideText.h"
#include "inbox/PRFilter.h"
#include "platform/Logging.h"

#include <QUuid>

#include <algorithm>

ZORVANE_LOGGING_CATEGORY(lcDelivery, "notifications")

namespace zorvane {

// Shared by the notifier and its running coroutines. The revision grows by one with each update,
// so two equal readings mean that none came between them. The clock is borrowed and must outlive
// the notifier and the coroutines still waiting.
struct NativeReviewNotifier::State {
  Config::Notifications settings = NativeReviewNotifier::initialSettings();
  qint64 settingsRevision = 0;
  std::shared_ptr<NotificationCenter> center;
  const Clock *clock = nullptr;
};

namespace {

using State = NativeReviewNotifier::State;

QString errorText(const NotificationCenter::Error &error) {
  return QStringLiteral("domain=%1 code=%2").arg(error.domain).arg(error.code);
}

// Whether the settings as they are now still want the notification shown.
bool stillWanted(const State &d, const ActivityNotification &activity) {
  const Config::Notifications &settings = d.settings;
  if (!settings.enabled)
    return false;
  // One event with an enabled rule is enough. A notification without events is not wanted, because
  // any_of over an empty range is false.
  const bool ruleEnabled = std::any_of(activity.events.begin(), activity.events.end(),
                                       [&](const PRActivityEvent &event) { return settings.rule(event.type).enabled; });
  if (!ruleEnabled)
    return false;
  // The filter works on lists: one pull request goes in, and an empty result means the filters
  // rejected it at the current time.
  return !PRFilter::apply({activity.pullRequest}, settings.filters, false, d.clock->now()).empty();
}

// Posts `notification` under `identifier`. An activity notification (`isActivity`) is checked
// against the settings first; `startRevision` is their revision before the caller's first wait.
QCoro::Task<bool> enqueue(std::shared_ptr<State> d, qint64 startRevision, ActivityNotification notification,
                          QString identifier, bool isActivity) {
  const std::shared_ptr<NotificationCenter> center = d->center;
  // Asked again for each post, so the answer used is never an old one. Both failures below return
  // false, which keeps an activity notification queued.
  const NotificationCenter::Authorization authorization = co_await center->requestAuthorization(d->settings.playSound);
  if (authorization.error) {
    qCCritical(lcDelivery).noquote() << QStringLiteral("Notification authorization request failed; ") +
                                            errorText(*authorization.error);
    co_return false;
  }
  if (!authorization.granted) {
    qCCritical(lcDelivery) << "Notification was not enqueued because authorization is not granted";
    co_return false;
  }

  NotificationCenter::Request request;
  request.identifier = std::move(identifier);
  // Titles, names and comments come from GitHub: they show in the order they were written, and
  // whole.
  request.title = OutsideText::neutralized(notification.title());
  request.subtitle = OutsideText::neutralized(notification.subtitle());
  request.body = OutsideText::neutralized(notification.body());
  request.playSound = d->settings.playSound;
  request.timeSensitive = d->settings.timeSensitive;
  request.relevanceScore = 1.0;
  // One string serves as thread identifier and as the url entry, so notifications with equal pull
  // request URLs get equal threads.
  const QString url = notification.pullRequest.url.toString(QUrl::FullyEncoded);
  request.threadIdentifier = url; // notifications of one pull request share a thread
  request.userInfo = QVariantMap{{QStringLiteral("url"), url}};

  if (isActivity) {
    // A delivery that began at revision 3 finds 4 here after one update. This test must come
    // before stillWanted: its false keeps the notification queued, while the true below would drop
    // it.
    if (d->settingsRevision != startRevision)
      co_return false; // the settings changed while waiting: offered again under the new ones
    if (!stillWanted(*d, notification))
      co_return true;
  }

  // No wait lies between the checks above and this call, so on the main thread no update can slip
  // in before the request is handed over.
  const std::optional<NotificationCenter::Error> error = co_await center->add(std::move(request));
  if (error) {
    qCCritical(lcDelivery).noquote() << QStringLiteral("Notification enqueue failed; ") + errorText(*error);
    co_return false;
  }
  qCInfo(lcDelivery) << "Notification enqueued; attachmentCount=0";
  co_return true;
}

// The enabled flag is read after the availability wait, so switching notifications off meanwhile
// prevents the authorization request. The outcome is only logged; enqueue asks for itself.
QCoro::Task<void> requestAuthorizationIn(std::shared_ptr<State> d) {
  const std::shared_ptr<NotificationCenter> center = d->center;
  const bool available = co_await center->isAvailable();
  if (!available || !d->settings.enabled)
    co_return;
  const NotificationCenter::Authorization authorization = co_await center->requestAuthorization(d->settings.playSound);
  if (authorization.error)
    qCCritical(lcDelivery).noquote() << QStringLiteral("Notification authorization failed; ") +
                                            errorText(*authorization.error);
  else
    qCInfo(lcDelivery).noquote() << QStringLiteral("Notification authorization checked; granted=%1")
                                        .arg(authorization.granted ? QStringLiteral("true") : QStringLiteral("false"));
}

QCoro::Task<bool> deliverIn(std::shared_ptr<State> d, ActivityNotification notification) {
  // Taken before the first wait, so that enqueue notices an update made during the availability
  // wait as well as one made during the authorization wait.
  const qint64 startRevision = d->settingsRevision;
  const std::shared_ptr<NotificationCenter> center = d->center;
  const bool available = co_await center->isAvailable();
  if (!available)
    co_return false; // kept queued until its events expire
  // True although nothing is posted: while notifications are off they count as consumed, and do
  // not pile up to appear once they are switched on.
  if (!d->settings.enabled)
    co_return true;
  // Needs its own statement: the order in which call arguments are evaluated is not fixed, so
  // inside the call it could be read from a notification already moved away.
  QString identifier = notification.identifier();
  const bool posted = co_await enqueue(d, startRevision, std::move(notification), std::move(identifier), true);
  co_return posted;
}

// Does not read the enabled flag, the rules or the filters. Sound and time sensitivity still
// follow the settings, because enqueue reads them for both kinds of notification.
QCoro::Task<bool> sendTestNotificationIn(std::shared_ptr<State> d) {
  const std::shared_ptr<NotificationCenter> center = d->center;
  const bool available = co_await center->isAvailable();
  if (!available)
    co_return false;
  const QDateTime now = d->clock->now();
  PullRequest sample;
  sample.number = 184;
  sample.title = QStringLiteral("Improve notification readability");
  sample.repo = NativeReviewNotifier::sampleRepository;
  sample.url = QUrl(NativeReviewNotifier::sampleURL);
  sample.authorLogin = QStringLiteral("octocat");
  sample.createdAt = now;
  sample.updatedAt = now;
  ActivityNotification preview{
      sample,
      {PRActivityEvent{QStringLiteral("preview"), Config::NotificationEvent::comment, now, QStringLiteral("octocat"),
                       std::nullopt, std::nullopt,
                       QStringLiteral("Looks good. Can we add a test for the empty state?")}}};
  // Every test notification is a new one.
  QString identifier =
      QStringLiteral("notification-test:") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  // The revision only fills the parameter: with isActivity false, enqueue does not compare it.
  const bool posted = co_await enqueue(d, d->settingsRevision, std::move(preview), std::move(identifier), false);
  co_return posted;
}

} // namespace

const QString NativeReviewNotifier::sampleRepository = QStringLiteral("zorvane-app/zorvane");
const QString NativeReviewNotifier::sampleURL = QStringLiteral("https://github.com/zorvane-app/zorvane/pull/184");

NativeReviewNotifier::NativeReviewNotifier(std::shared_ptr<NotificationCenter> center, const Clock &clock)
    : d(std::make_shared<State>()) {
  d->center = std::move(center);
  d->clock = &clock;
}

Config::Notifications NativeReviewNotifier::initialSettings() {
  Config::Notifications settings;
  settings.enabled = true;
  settings.playSound = true;
  settings.filters = Config::Filters::notificationDefaults();
  settings.rules.clear();
  settings.includeOwnActivity = false;
  settings.timeSensitive = true;
  settings.scope.reset();
  return settings;
}

const Config::Notifications &NativeReviewNotifier::settings() const {
  return d->settings;
}

qint64 NativeReviewNotifier::settingsRevision() const {
  return d->settingsRevision;
}

// The revision rises even when the new settings equal the old ones, so a waiting activity delivery
// is held back in that case too.
void NativeReviewNotifier::update(Config::Notifications settings) {
  ++d->settingsRevision;
  d->settings = std::move(settings);
}

QCoro::Task<void> NativeReviewNotifier::requestAuthorization() {
  return requestAuthorizationIn(d);
}

QCoro::Task<bool> NativeReviewNotifier::deliver(ActivityNotification notification) {
  return deliverIn(d, std::move(notification));
}

QCoro::Task<bool> NativeReviewNotifier::sendTestNotification() {
  return sendTestNotificationIn(d);
}

} // namespace zorvane
