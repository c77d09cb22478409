/*
 * Fields sit in a plain vector in the order they were added, so lookups and removals scan it and
 * ignore case in names. Repeated names stay side by side until `set` or `remove` drops them.
 */
#include "platform/HttpHeaders.h"

#include <algorithm>

namespace zorvane {

namespace {
bool sameName(const QByteArray &a, const QByteArray &b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}
} // namespace

HttpHeaders::HttpHeaders(std::initializer_list<Field> fields) {
  for (const Field &field : fields)
    append(field.first, field.second);
}

void HttpHeaders::set(const QByteArray &name, const QByteArray &value) {
  // Dropping every match first leaves one field of that name, but at the end of the list: setting
  // A in A, B gives B, A.
  remove(name);
  append(name, value);
}

void HttpHeaders::append(const QByteArray &name, const QByteArray &value) {
  m_fields.emplace_back(name, value);
}

void HttpHeaders::remove(const QByteArray &name) {
  std::erase_if(m_fields, [&](const Field &field) { return sameName(field.first, name); });
}

bool HttpHeaders::hasUnsafeValue() const {
  return std::any_of(m_fields.begin(), m_fields.end(), [](const Field &field) {
    return field.second.contains('\r') || field.second.contains('\n') || field.second.contains('\0');
  });
}

std::optional<QByteArray> HttpHeaders::value(const QByteArray &name) const {
  auto it =
      std::find_if(m_fields.begin(), m_fields.end(), [&](const Field &field) { return sameName(field.first, name); });
  if (it == m_fields.end())
    return std::nullopt;
  return it->second;
}

} // namespace zorvane
