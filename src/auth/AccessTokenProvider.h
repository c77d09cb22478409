#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

namespace zorvane {

// Yields the current GitHub access token, or throws why there is none. The
// GitHub clients call it once at the start of each operation.
using AccessTokenProvider = std::function<QCoro::Task<QString>()>;

} // namespace zorvane
