/*
 * Turns the counted checks of a pull request into card texts, a symbol name, a state for sorting
 * and JSON. The texts follow the scope and the counts, while the symbol and the sorting state
 * follow `state`, adjusted by the scope. Nothing here derives `state` from the counts, so whoever
 * fills a summary has to keep them in step. write() and decode() share their key texts and must
 * change together.
 */
#include "inbox/PullRequestCheckSummary.h"

#include "platform/RawValueTable.h"

namespace zorvane {

using namespace Qt::StringLiterals;

namespace {
constexpr RawValueTable<PullRequestCheckSummary::Scope, 3> scopes{{
    {PullRequestCheckSummary::Scope::all, "all"},
    {PullRequestCheckSummary::Scope::required, "required"},
    {PullRequestCheckSummary::Scope::optional, "optional"},
}};
} // namespace

QString rawValue(PullRequestCheckSummary::Scope scope) {
  return rawValueIn(scopes, scope);
}

template <>
std::optional<PullRequestCheckSummary::Scope> fromRawValue<PullRequestCheckSummary::Scope>(const QString &raw) {
  return caseIn(scopes, raw);
}

// Completeness is tested before the total, so an incomplete summary shows its notice even with a
// total of 0. A complete one with scope required, 3 passing and a total of 5 gives "Required 3/5";
// with a total of 0 it gives no text.
std::optional<QString> PullRequestCheckSummary::displayText() const {
  if (!isComplete)
    return QStringLiteral("Checks incomplete");
  if (total < 1)
    return std::nullopt;
  QString word;
  switch (scope) {
  case Scope::all:
    word = QStringLiteral("Checks");
    break;
  case Scope::required:
    word = QStringLiteral("Required");
    break;
  case Scope::optional:
    word = QStringLiteral("Optional");
    break;
  }
  return word + QLatin1Char(' ') + QString::number(passing) + QLatin1Char('/') + QString::number(total);
}

QString PullRequestCheckSummary::symbolName() const {
  switch (state) {
  case PullRequestCheckState::passing:
    return QStringLiteral("checkmark");
  case PullRequestCheckState::failing:
    // Only a failure among required checks gets the plain cross; under the scopes all and optional
    // the failed check may not block merging.
    return scope == Scope::required ? QStringLiteral("xmark") : QStringLiteral("exclamationmark.circle");
  case PullRequestCheckState::pending:
    return QStringLiteral("clock");
  case PullRequestCheckState::unknown:
    break;
  }
  return QStringLiteral("questionmark.circle");
}

QString PullRequestCheckSummary::helpText() const {
  switch (scope) {
  case Scope::optional:
    return QStringLiteral("No reported checks are required. Optional checks do not block merging.");
  case Scope::required:
    return QStringLiteral("Reported required checks on the latest commit: ") + QString::number(passing) +
           QStringLiteral(" passed, ") + QString::number(failing) + QStringLiteral(" failed, ") +
           QString::number(pending) + QStringLiteral(" pending.");
  case Scope::all:
    break;
  }
  return QStringLiteral("All reported checks. Required-check information is unavailable.");
}

// Keeps optional checks from pushing a pull request down the smart order: an optional failure
// counts as unknown, check rank 1 in PRSorter instead of 3, while an optional pass still gets rank
// 0.
PullRequestCheckState PullRequestCheckSummary::priorityState() const {
  if (scope == Scope::optional && state != PullRequestCheckState::passing)
    return PullRequestCheckState::unknown;
  return state;
}

QJsonObject PullRequestCheckSummary::toJson() const {
  return json::Writer::object(*this);
}

void PullRequestCheckSummary::write(json::Writer &w) const {
  w.beginObject();
  // Both enums are stored by name, so reordering their cases does not change the meaning of stored
  // data.
  w.member("state"_L1, rawValue(state));
  w.member("total"_L1, total);
  w.member("passing"_L1, passing);
  w.member("failing"_L1, failing);
  w.member("pending"_L1, pending);
  w.member("scope"_L1, rawValue(scope));
  w.member("isComplete"_L1, isComplete);
  w.endObject();
}

PullRequestCheckSummary PullRequestCheckSummary::decode(const json::Value &value) {
  PullRequestCheckSummary summary;
  summary.state = value.required<PullRequestCheckState>("state");
  summary.total = value.required<qint64>("total");
  summary.passing = value.required<qint64>("passing");
  summary.failing = value.required<qint64>("failing");
  summary.pending = value.required<qint64>("pending");
  summary.scope = value.required<Scope>("scope");
  summary.isComplete = value.required<bool>("isComplete");
  return summary;
}

} // namespace zorvane
