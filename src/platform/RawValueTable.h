#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <optional>
#include <utility>

// Enumerations that are stored or sent carry a text raw value; each keeps one
// table of its cases and raw values, read both ways through here.
namespace zorvane {

template <class E, std::size_t N> using RawValueTable = std::array<std::pair<E, const char *>, N>;

template <class E, std::size_t N> QString rawValueIn(const RawValueTable<E, N> &table, E value) {
  for (const auto &[item, raw] : table)
    if (item == value)
      return QString::fromLatin1(raw);
  return QString();
}

template <class E, std::size_t N> std::optional<E> caseIn(const RawValueTable<E, N> &table, const QString &raw) {
  for (const auto &[item, text] : table)
    if (raw == QLatin1String(text))
      return item;
  return std::nullopt;
}

// The cases in table order.
template <class E, std::size_t N> constexpr std::array<E, N> casesIn(const RawValueTable<E, N> &table) {
  std::array<E, N> out{};
  for (std::size_t i = 0; i < N; ++i)
    out[i] = table[i].first;
  return out;
}

} // namespace zorvane
