/*
 * Condenses the checks of a head commit into counts and one state. summary() drops null entries,
 * tests whether the list is whole, picks the checks that count and classifies each one with
 * outcomeOf(). A list that is cut short gets an unknown state through incomplete(), so that
 * missing checks do not pass for a good result.
 */
#include "github/GitHubStatusCheckRollup.h"

#include "github/GitHubDecoding.h"

#include <QSet>

namespace zorvane {

namespace {

enum class Outcome { passing, failing, pending };

Outcome outcomeOf(const GitHubStatusCheckRollup::CheckContext &context) {
  static const QSet<QString> passing{QStringLiteral("SUCCESS"), QStringLiteral("NEUTRAL"), QStringLiteral("SKIPPED")};
  static const QSet<QString> failing{QStringLiteral("FAILURE"),         QStringLiteral("ERROR"),
                                     QStringLiteral("CANCELLED"),       QStringLiteral("TIMED_OUT"),
                                     QStringLiteral("ACTION_REQUIRED"), QStringLiteral("STARTUP_FAILURE")};
  // The first value present wins: conclusion, then state, then status. A check run with only the
  // status "IN_PROGRESS" is in neither set and ends as pending, as does any other value not listed
  // above.
  const QString value =
      context.conclusion.value_or(context.state.value_or(context.status.value_or(QString()))).toUpper();
  if (passing.contains(value))
    return Outcome::passing;
  if (failing.contains(value))
    return Outcome::failing;
  return Outcome::pending;
}

// Only the number of checks received is reported; the passing, failing and pending counts stay at
// their defaults.
PullRequestCheckSummary incomplete(qint64 received) {
  PullRequestCheckSummary summary;
  summary.state = PullRequestCheckState::unknown;
  summary.total = received;
  summary.scope = PullRequestCheckSummary::Scope::all;
  summary.isComplete = false;
  return summary;
}

} // namespace

GitHubStatusCheckRollup::CheckContext GitHubStatusCheckRollup::CheckContext::decode(const json::Value &value) {
  return {value.optional<bool>("isRequired"), value.optional<QString>("status"), value.optional<QString>("conclusion"),
          value.optional<QString>("state")};
}

GitHubStatusCheckRollup::CheckContexts GitHubStatusCheckRollup::CheckContexts::decode(const json::Value &value) {
  return {GitHubDecoding::optionalNodes<CheckContext>(value, "nodes"), value.optional<qint64>("totalCount"),
          value.optional<GitHubPageInfo>("pageInfo")};
}

GitHubStatusCheckRollup GitHubStatusCheckRollup::decode(const json::Value &value) {
  return {value.optional<QString>("state"), value.optional<CheckContexts>("contexts")};
}

PullRequestCheckSummary GitHubStatusCheckRollup::summary() const {
  std::vector<CheckContext> received;
  if (contexts && contexts->nodes) {
    for (const auto &node : *contexts->nodes) {
      if (node)
        received.push_back(*node);
    }
  }
  // Past this point contexts and nodes are set, so the code below dereferences them without
  // asking.
  if (received.empty())
    return PullRequestCheckSummary::unknown;

  const auto count = qint64(received.size());
  if (contexts->pageInfo && contexts->pageInfo->hasNextPage.value_or(false))
    return incomplete(count);
  // A null entry also counts as missing: with a total of 5 and one null among 5 nodes, count is 4
  // and the summary incomplete. Without totalCount the raw list size, nulls included, stands in.
  const qint64 expected = contexts->totalCount.value_or(qint64(contexts->nodes->size()));
  if (expected != count)
    return incomplete(count);

  using Scope = PullRequestCheckSummary::Scope;
  Scope scope = Scope::optional;
  std::vector<CheckContext> counted;
  // One check without the mark is enough to count all of them, since the required ones can no
  // longer be told apart. The test also makes the dereference in the other branch valid.
  const bool anyUnmarked =
      std::any_of(received.begin(), received.end(), [](const CheckContext &c) { return !c.isRequired; });
  if (anyUnmarked) {
    scope = Scope::all;
    counted = received;
  } else {
    std::copy_if(received.begin(), received.end(), std::back_inserter(counted),
                 [](const CheckContext &c) { return *c.isRequired; });
    // No check is required, so all are counted and the scope stays optional.
    if (counted.empty())
      counted = received;
    else
      scope = Scope::required;
  }

  PullRequestCheckSummary summary;
  for (const CheckContext &context : counted) {
    switch (outcomeOf(context)) {
    case Outcome::passing:
      ++summary.passing;
      break;
    case Outcome::failing:
      ++summary.failing;
      break;
    case Outcome::pending:
      ++summary.pending;
      break;
    }
  }
  summary.total = qint64(counted.size());
  summary.scope = scope;
  summary.isComplete = true;
  // One failure outweighs everything: 3 passing, 1 pending and 1 failing give failing.
  summary.state = summary.failing > 0   ? PullRequestCheckState::failing
                  : summary.pending > 0 ? PullRequestCheckState::pending
                                        : PullRequestCheckState::passing;
  return summary;
}

} // namespace zorvane
