#pragma once

#include <QUrl>

namespace zorvane {

// Whether a credential may travel to `url`: over TLS ("https", "wss") to any
// host, in clear ("http", "ws") only to a loopback host, for tests.
bool mayCarryCredentials(const QUrl &url);

// Whether `url` is an http or https address with a host and no user information:
// "https://github.com@elsewhere.example" names another host than it seems to.
bool isPlainWebAddress(const QUrl &url);

} // namespace zorvane
