#pragma once

#include "platform/HttpRequest.h"
#include "platform/HttpResponse.h"

#include <QCoroTask>

namespace zorvane {

// The one seam through which HTTP leaves the process. `send` answers with the
// server's response (any status) or throws HttpTransportError when there was none.
// Callers keep the transport alive (shared_ptr) until every send has finished.
class HttpTransport {
public:
  virtual ~HttpTransport() = default;
  virtual QCoro::Task<HttpResponse> send(HttpRequest request) = 0;
};

} // namespace zorvane
