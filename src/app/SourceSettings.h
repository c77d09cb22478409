#pragma once

#include "config/Config.h"
#include "inbox/QueryPlan.h"

#include <QString>

#include <vector>

namespace zorvane {

// What a refresh and the displayed inbox read from the configuration, derived once here.
namespace SourceSettings {

// The section settings that apply to one search source. The following source gets a section of
// its own: enabled, its row limit clamped to 1...100, the Following scope and no filters or sort.
Config::Section configFor(const Config &config, QueryPlan::Section source);

// Whether a scope the refresh applies leaves out the viewer's own repositories, so that the
// viewer's login is needed to tell them apart.
bool needsLoginForPersonalRepoFilter(const Config &config);

// The extra bot logins of the global, my-open, review-request and assigned filters, a login
// dropped when its trimmed lower-cased form came before; kept as written.
std::vector<QString> configuredBotLogins(const Config &config);

// Whether the refresh fetches following pull requests: the Following section is on, or an enabled
// notification rule covers followed pull requests while notifications are on.
bool followingNeeded(const Config &config);

// The configuration handed to the following client: the Following section switched on, so that a
// notification rule alone can ask for followed pull requests.
Config followingConfig(Config config);

} // namespace SourceSettings

} // namespace zorvane
