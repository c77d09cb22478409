#pragma once

#include "platform/Json.h"

#include <QString>
#include <QUrl>

namespace zorvane {

// The answer to a device-code request: what the user types, where, and how long and how often to poll.
struct GitHubDeviceCode {
  QString deviceCode;
  QString userCode;
  QUrl verificationURI;
  qint64 expiresIn = 0; // seconds, 0 to ten years
  qint64 interval = 5;  // seconds, 1 to 3600

  // Every key is required; the verification address must be an http(s) page without user
  // information.
  static GitHubDeviceCode decode(const json::Value &value);

  bool operator==(const GitHubDeviceCode &) const = default;
};

} // namespace zorvane
