#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace zorvane {

// The desktop's notification centre: posts local notifications and reports clicks on them.
// DBusNotificationCenter is the real one.
class NotificationCenter {
public:
  // A failure as the notification service reports it.
  struct Error {
    QString domain;
    qint64 code = 0;
    bool operator==(const Error &) const = default;
  };

  struct Authorization {
    bool granted = false;
    std::optional<Error> error;
  };

  struct Request {
    QString identifier; // a later request with the same identifier replaces the notification shown
    QString title;
    QString subtitle;
    QString body;
    bool playSound = false;
    bool timeSensitive = false;
    double relevanceScore = 0;
    QString threadIdentifier;
    QVariantMap userInfo;
    bool operator==(const Request &) const = default;
  };

  // A click on a posted notification.
  struct Response {
    QString identifier;
    QVariantMap userInfo;
  };
  using ResponseHandler = std::function<void(Response)>;

  virtual ~NotificationCenter() = default;

  // Whether a notification service is there to post to at all.
  virtual QCoro::Task<bool> isAvailable() = 0;
  virtual QCoro::Task<Authorization> requestAuthorization(bool sound) = 0;
  // Posts at once; none on success.
  virtual QCoro::Task<std::optional<Error>> add(Request request) = 0;
  // The posted notifications still shown.
  virtual std::vector<Request> deliveredNotifications() const = 0;

  void setResponseHandler(ResponseHandler handler) { m_responseHandler = std::move(handler); }

protected:
  void respond(Response response) const {
    if (m_responseHandler)
      m_responseHandler(std::move(response));
  }

private:
  ResponseHandler m_responseHandler;
};

} // namespace zorvane
