#pragma once

#include "inbox/PullRequestCheckState.h"
#include "platform/JsonWriter.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace zorvane {

// The checks of a pull request, as counted from GitHub's roll-up.
struct PullRequestCheckSummary {
  // Which checks were counted; stored by its case name.
  enum class Scope { all, required, optional };

  PullRequestCheckState state = PullRequestCheckState::unknown;
  qint64 total = 0;
  qint64 passing = 0;
  qint64 failing = 0;
  qint64 pending = 0;
  Scope scope = Scope::all;
  bool isComplete = true;

  // The value used wherever no check information exists.
  static const PullRequestCheckSummary unknown;

  bool operator==(const PullRequestCheckSummary &) const = default;

  // Card texts: the short count, the symbol image name and the tooltip.
  std::optional<QString> displayText() const;
  QString symbolName() const;
  QString helpText() const;
  // The state sorting uses: optional checks only count when they pass.
  PullRequestCheckState priorityState() const;

  QJsonObject toJson() const;
  void write(json::Writer &writer) const;
  static PullRequestCheckSummary decode(const json::Value &value);
};

inline constexpr PullRequestCheckSummary PullRequestCheckSummary::unknown = {};

QString rawValue(PullRequestCheckSummary::Scope scope);
template <>
std::optional<PullRequestCheckSummary::Scope> fromRawValue<PullRequestCheckSummary::Scope>(const QString &raw);

} // namespace zorvane
