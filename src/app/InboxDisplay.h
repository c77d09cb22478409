#pragma once

#include "config/Config.h"
#include "inbox/GitHubInbox.h"
#include "inbox/QueryPlan.h"
#include "inbox/SharedPullRequest.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace zorvane {

// Each search source's sorted, unfiltered list as the last refresh produced it.
using InboxSources = std::map<QueryPlan::Section, std::vector<SharedPullRequest>>;

// The inbox the menu bar and the popover show, derived from what the last refresh kept: hidden pull
// requests removed, and each section's switch, scope, filters and sort applied. It shares the
// records of its inputs.
namespace InboxDisplay {

struct Inputs {
  const Config &config;
  const GitHubInbox &inbox;
  const InboxSources &sources;
  bool hasCustomizedSources = false;
  const std::optional<QString> &login;
};

GitHubInbox derive(const Inputs &inputs, const QDateTime &now);

// Identity keys of the review-request and team-review-request sources.
QSet<QString> reviewRequestIDs(const InboxSources &sources);

// The instants (milliseconds since the epoch, inclusive) between which derive() gives the same
// result as at `now`: only the stale-days filter reads the date.
struct Validity {
  qint64 fromMs;
  qint64 untilMs;

  bool contains(const QDateTime &now) const {
    const qint64 ms = now.toMSecsSinceEpoch();
    return ms >= fromMs && ms <= untilMs;
  }
};
Validity validity(const Inputs &inputs, const QDateTime &now);

} // namespace InboxDisplay

} // namespace zorvane
