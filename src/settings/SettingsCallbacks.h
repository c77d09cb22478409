#pragma once

#include "config/Config.h"

#include <QCoroTask>

#include <functional>

namespace zorvane {

// Sends a test notification with the given settings; whether it was delivered.
using TestNotificationCallback = std::function<QCoro::Task<bool>(Config::Notifications)>;
// An asynchronous request to the application core without an answer.
using AsyncAction = std::function<QCoro::Task<void>()>;

} // namespace zorvane
