#pragma once

#include "platform/HttpHeaders.h"

#include <QByteArray>
#include <QUrl>

#include <optional>

namespace zorvane {

// What came back for a request that reached a server. A 4xx or 5xx is an
// answer like any other; only `isSuccess()` tells them apart.
struct HttpResponse {
  std::optional<int> statusCode; // none when the answer was not HTTP
  HttpHeaders headers;
  QByteArray body;

  bool isHttp() const { return statusCode.has_value(); }
  bool isSuccess() const { return statusCode && *statusCode >= 200 && *statusCode <= 299; }
};

} // namespace zorvane
