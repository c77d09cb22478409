/*
 * Decides from a URL's parts alone, with no network access, whether a credential may be sent to it
 * and whether it is an ordinary web address.
 */
#include "platform/CredentialDestination.h"

#include <QHostAddress>

namespace zorvane {

namespace {

// "localhost" or a loopback address: a host on this machine.
bool isLoopbackHost(const QString &host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
    return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

} // namespace

bool mayCarryCredentials(const QUrl &url) {
  if (!url.isValid() || url.host().isEmpty())
    return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https") || scheme == QLatin1String("wss"))
    return true;
  return (scheme == QLatin1String("http") || scheme == QLatin1String("ws")) && isLoopbackHost(url.host());
}

bool isPlainWebAddress(const QUrl &url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) &&
         !url.host().isEmpty() && !url.authority(QUrl::FullyEncoded).contains(QLatin1Char('@'));
}

} // namespace zorvane
