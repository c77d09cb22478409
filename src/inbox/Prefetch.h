#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>

namespace zorvane {

// Each pull request's texts live in heap blocks of their own, so a loop over a long list that reads
// one or two of them per record waits on a cache miss for each. Asking for the texts of the record
// `ahead` places on lets those misses overlap with the work on the current one.
namespace Prefetch {

inline constexpr size_t ahead = 8;

inline void text(const QString &text) {
  __builtin_prefetch(text.constData());
}

inline void text(const std::optional<QString> &text) {
  if (text)
    __builtin_prefetch(text->constData());
}

// Where a list's texts are.
inline void texts(const QStringList &list) {
  __builtin_prefetch(list.constData());
}

} // namespace Prefetch

} // namespace zorvane
