#include "inbox/PullRequestCheckSummary.h"

namespace zorvane {

QString rawValue(PullRequestCheckSummary::Scope scope) {
  switch (scope) {
  case PullRequestCheckSummary::Scope::required:
    return QStringLiteral("required");
  case PullRequestCheckSummary::Scope::optional:
    return QStringLiteral("optional");
  case PullRequestCheckSummary::Scope::all:
    break;
  }
  return QStringLiteral("all");
}

template <>
std::optional<PullRequestCheckSummary::Scope> fromRawValue<PullRequestCheckSummary::Scope>(const QString &raw) {
  using Scope = PullRequestCheckSummary::Scope;
  for (auto scope : {Scope::all, Scope::required, Scope::optional}) {
    if (rawValue(scope) == raw)
      return scope;
  }
  return std::nullopt;
}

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

PullRequestCheckState PullRequestCheckSummary::priorityState() const {
  if (scope == Scope::optional && state != PullRequestCheckState::passing)
    return PullRequestCheckState::unknown;
  return state;
}

QJsonObject PullRequestCheckSummary::toJson() const {
  return QJsonObject{
      {QStringLiteral("state"), rawValue(state)}, {QStringLiteral("total"), total},
      {QStringLiteral("passing"), passing},       {QStringLiteral("failing"), failing},
      {QStringLiteral("pending"), pending},       {QStringLiteral("scope"), rawValue(scope)},
      {QStringLiteral("isComplete"), isComplete},
  };
}

PullRequestCheckSummary PullRequestCheckSummary::decode(const json::Value &value) {
  PullRequestCheckSummary summary;
  summary.state = value.required<PullRequestCheckState>("state");
  summary.total = value.required<int>("total");
  summary.passing = value.required<int>("passing");
  summary.failing = value.required<int>("failing");
  summary.pending = value.required<int>("pending");
  summary.scope = value.required<Scope>("scope");
  summary.isComplete = value.required<bool>("isComplete");
  return summary;
}

} // namespace zorvane
