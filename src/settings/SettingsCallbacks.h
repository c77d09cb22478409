#pragma once

#include "auth/ConnectionDiagnostic.h"
#include "config/Config.h"

#include <QCoroTask>

#include <functional>
#include <vector>

namespace zorvane {

// Sends a test notification with the given settings; whether it was delivered.
using TestNotificationCallback = std::function<QCoro::Task<bool>(Config::Notifications)>;
// The application core's live connection rows.
using ConnectionStatusCallback = std::function<QCoro::Task<std::vector<ConnectionDiagnostic>>()>;
// An asynchronous request to the application core without an answer.
using AsyncAction = std::function<QCoro::Task<void>()>;

} // namespace zorvane
