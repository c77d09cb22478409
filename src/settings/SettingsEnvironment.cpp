/*
 * Uses the injected transport if there is one, else a shared network transport.
 */
#include "settings/SettingsEnvironment.h"

#include "platform/NetworkHttpTransport.h"

namespace zorvane {

std::shared_ptr<HttpTransport> SettingsEnvironment::checkTransport() const {
  if (transport)
    return transport;
  // Created once, on the first call that needs it.
  static const std::shared_ptr<HttpTransport> network = std::make_shared<NetworkHttpTransport>();
  return network;
}

} // namespace zorvane
