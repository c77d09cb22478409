#pragma once

#include "platform/Json.h"

#include <QtGlobal>

#include <algorithm>

namespace zorvane::oauth {

// Durations the OAuth server states, in seconds. They must be whole numbers, and are held within
// bounds so that date arithmetic cannot overflow and polling cannot spin.
constexpr qint64 maximumLifetime = 10LL * 366 * 24 * 3600; // ten years
constexpr qint64 minimumPollInterval = 1;
constexpr qint64 maximumPollInterval = 3600;

// A lifetime ("expires_in", "refresh_token_expires_in"): below zero reads as zero.
inline qint64 lifetime(const json::Value &value) {
  return std::clamp<qint64>(value.as<qint64>(), 0, maximumLifetime);
}

inline qint64 pollInterval(qint64 seconds) {
  return std::clamp<qint64>(seconds, minimumPollInterval, maximumPollInterval);
}

} // namespace zorvane::oauth
