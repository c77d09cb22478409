#pragma once

#include <QString>

#include <optional>

namespace zorvane::PriorityRepository {

// A typed repository in the one form the priority list stores and the sort can match: the owner and
// name, each trimmed and lower-cased, joined by one "/". None unless exactly two non-empty pieces
// remain once empty and blank pieces are dropped (" Owner / Repo " and "owner//repo" give
// "owner/repo"; "owner" and "a/b/c" give none).
std::optional<QString> canonical(const QString &typed);

} // namespace zorvane::PriorityRepository
