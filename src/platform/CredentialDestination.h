#pragma once

#include <QUrl>

namespace zorvane {

// Whether a credential may travel to `url`: over TLS ("https", "wss") to any
// host, in clear ("http", "ws") only to a loopback host, for tests.
bool mayCarryCredentials(const QUrl &url);

} // namespace zorvane
