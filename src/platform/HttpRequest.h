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
  // The longest the whole request may take, however steadily its answer trickles in;
  // past it the request ends as timed out too.
  std::chrono::milliseconds deadline = std::chrono::seconds(120);
  // The largest answer body accepted, in bytes; a longer one ends the request
  // as ResponseTooLarge. Generous for GitHub's largest pages.
  qint64 maximumResponseBytes = qint64(32) * 1024 * 1024;
  // Whether a redirect may lead to another host (never from https to http). Refused for a request
  // that carries "Authorization", which a redirect carries along.
  bool redirectsToOtherHosts = false;
};

} // namespace zorvane
