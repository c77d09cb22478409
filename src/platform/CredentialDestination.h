#pragma once

#include <QString>
#include <QUrl>

namespace zorvane {

// "localhost" or a loopback address: a host on this machine.
bool isLoopbackHost(const QString &host);

// Whether a credential may travel to `url`: over TLS ("https", "wss") to any
// host, in clear ("http", "ws") only to a loopback host, for tests.
bool mayCarryCredentials(const QUrl &url);

} // namespace zorvane
