#pragma once

#include <QByteArray>

#include <optional>
#include <utility>
#include <vector>

namespace zorvane {

// HTTP header fields in their order; names compare without regard to case.
class HttpHeaders {
public:
  using Field = std::pair<QByteArray, QByteArray>;

  HttpHeaders() = default;
  HttpHeaders(std::initializer_list<Field> fields);

  // Replaces every field of that name.
  void set(const QByteArray &name, const QByteArray &value);
  void append(const QByteArray &name, const QByteArray &value);
  void remove(const QByteArray &name);

  // The first value of that name.
  std::optional<QByteArray> value(const QByteArray &name) const;
  bool contains(const QByteArray &name) const { return value(name).has_value(); }

  const std::vector<Field> &fields() const { return m_fields; }
  // Whether a value holds CR, LF or NUL: sent, it would end its field early or add another one.
  bool hasUnsafeValue() const;
  bool operator==(const HttpHeaders &) const = default;

private:
  std::vector<Field> m_fields;
};

} // namespace zorvane
