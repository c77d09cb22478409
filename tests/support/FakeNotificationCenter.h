#pragma once

#include "platform/NotificationCenter.h"

#include <functional>
#include <optional>
#include <vector>

namespace zorvane::test {

// A scripted notification centre: records what is posted and answers as told. Each hook, when set,
// runs while the call is waiting, as another operation could on the real one.
class FakeNotificationCenter final : public NotificationCenter {
public:
  bool available = true;
  Authorization authorization{true, std::nullopt};
  std::optional<Error> addError;
  std::function<void()> duringAvailabilityCheck;
  std::function<void()> duringAuthorization;
  std::function<void()> duringAdd;

  std::vector<Request> added;
  int authorizationRequests = 0;
  std::vector<bool> soundRequested;

  QCoro::Task<bool> isAvailable() override {
    if (duringAvailabilityCheck)
      duringAvailabilityCheck();
    co_return available;
  }

  QCoro::Task<Authorization> requestAuthorization(bool sound) override {
    ++authorizationRequests;
    soundRequested.push_back(sound);
    if (duringAuthorization)
      duringAuthorization();
    co_return authorization;
  }

  QCoro::Task<std::optional<Error>> add(Request request) override {
    if (duringAdd)
      duringAdd();
    if (addError)
      co_return addError;
    added.push_back(std::move(request));
    co_return std::nullopt;
  }

  std::vector<Request> deliveredNotifications() const override { return added; }

  // A click on a posted notification.
  void click(const Request &request) const { respond(Response{request.identifier, request.userInfo}); }
};

} // namespace zorvane::test
