#include "auth/GitHubDeviceCode.h"

#include "auth/OAuthSeconds.h"
#include "platform/CredentialDestination.h"

namespace zorvane {

GitHubDeviceCode GitHubDeviceCode::decode(const json::Value &value) {
  GitHubDeviceCode code;
  code.deviceCode = value.required<QString>("device_code");
  code.userCode = value.required<QString>("user_code");
  code.verificationURI = value.required<QUrl>("verification_uri");
  // The settings window opens this address in the browser, and the user trusts the host it seems to
  // name and types a code there: over TLS, as for a token, unless the host is this machine.
  if (!isPlainWebAddress(code.verificationURI) || !mayCarryCredentials(code.verificationURI))
    value["verification_uri"].fail(QStringLiteral("expected a web address"));
  code.expiresIn = oauth::lifetime(value["expires_in"]);
  code.interval = oauth::pollInterval(value.required<qint64>("interval"));
  return code;
}

} // namespace zorvane
