#include "auth/GitHubDeviceCode.h"

#include "auth/OAuthSeconds.h"

namespace zorvane {

GitHubDeviceCode GitHubDeviceCode::decode(const json::Value &value) {
  GitHubDeviceCode code;
  code.deviceCode = value.required<QString>("device_code");
  code.userCode = value.required<QString>("user_code");
  code.verificationURI = value.required<QUrl>("verification_uri");
  // The settings window opens this address in the browser, and the user trusts the host it seems to
  // name: "https://github.com@elsewhere.example" is not GitHub's.
  const QString scheme = code.verificationURI.scheme().toLower();
  if ((scheme != QLatin1String("https") && scheme != QLatin1String("http")) || code.verificationURI.host().isEmpty() ||
      code.verificationURI.authority(QUrl::FullyEncoded).contains(QLatin1Char('@')))
    value["verification_uri"].fail(QStringLiteral("expected a web address"));
  code.expiresIn = oauth::lifetime(value["expires_in"]);
  code.interval = oauth::pollInterval(value.required<qint64>("interval"));
  return code;
}

} // namespace zorvane
