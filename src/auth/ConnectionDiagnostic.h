#pragma once

#include <QString>

namespace zorvane {

// One row of a connection report, shown in the order the rows were appended.
struct ConnectionDiagnostic {
  enum class Status { success, warning, failure, info };

  QString id; // stable within one report
  QString title;
  QString detail;
  Status status = Status::info;

  bool operator==(const ConnectionDiagnostic &) const = default;
};

} // namespace zorvane
