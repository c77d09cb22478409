#pragma once

#include "platform/HttpHeaders.h"

#include <QByteArray>
#include <QUrl>

#include <chrono>

namespace zorvane {

// One HTTP request as the transport sends it.
struct HttpRequest {
  QByteArray method = "GET";
  QUrl url;
  HttpHeaders headers;
  QByteArray body;
  // The longest wait without any progress before the request ends as timed out.
  std::chrono::milliseconds timeout = std::chrono::seconds(60);
};

} // namespace zorvane
