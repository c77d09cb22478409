#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

namespace zorvane::json {

// A decoding failure names the key path where it happened, e.g. "checks.total".
class DecodingError : public std::runtime_error {
public:
  DecodingError(const QString &path, const QString &reason);
  const QString &path() const { return m_path; }
  const QString &reason() const { return m_reason; }

private:
  QString m_path;
  QString m_reason;
};

class Value;

// Decoding of one type from a JSON value. Specialize, or give the type a
// static `T decode(const json::Value &)`.
template <class T> struct Decoder {
  static T decode(const Value &value) { return T::decode(value); }
};

// A JSON value together with the key path it was reached by. A key that is
// missing reads as an "absent" value; optional reads treat absent and null alike.
class Value {
public:
  Value() = default;
  Value(QJsonValue value, QString path, bool present = true);

  // Parses a whole document; throws DecodingError on invalid JSON.
  static Value parse(const QByteArray &bytes);

  const QString &path() const { return m_path; }
  // Qt's tree. It holds ±2^53 written with a fraction or an exponent as the infinity of its sign
  // (Qt would keep it as the integer 2^53): read numbers through readNumber and readInteger.
  const QJsonValue &raw() const { return m_value; }
  bool isPresent() const { return m_present; }
  // Absent or null: what an optional field reads as "no value".
  bool isAbsentOrNull() const { return !m_present || m_value.isNull() || m_value.isUndefined(); }

  // Member of an object (an absent value when the key is missing).
  // Throws when this value is not an object.
  Value operator[](const QString &key) const;
  Value operator[](const char *key) const { return (*this)[QString::fromUtf8(key)]; }
  QStringList keys() const;
  bool contains(const QString &key) const;

  // Elements of an array; throws when this value is not an array.
  std::vector<Value> elements() const;

  QJsonObject object() const;
  QJsonArray array() const;

  template <class T> T as() const {
    if (!m_present)
      fail(QStringLiteral("required key is missing"));
    return Decoder<T>::decode(*this);
  }

  // A required member: missing or null is an error.
  template <class T> T required(const QString &key) const {
    Value v = (*this)[key];
    if (v.isAbsentOrNull())
      v.fail(v.m_present ? QStringLiteral("required value is null") : QStringLiteral("required key is missing"));
    return v.as<T>();
  }
  template <class T> T required(const char *key) const { return required<T>(QString::fromUtf8(key)); }

  // An optional member: missing or null gives no value; a wrong type is still an error.
  template <class T> std::optional<T> optional(const QString &key) const {
    Value v = (*this)[key];
    if (v.isAbsentOrNull())
      return std::nullopt;
    return v.as<T>();
  }
  template <class T> std::optional<T> optional(const char *key) const { return optional<T>(QString::fromUtf8(key)); }

  // An optional member with a fallback for missing or null.
  template <class T> T value(const QString &key, T fallback) const {
    auto v = optional<T>(key);
    return v ? std::move(*v) : std::move(fallback);
  }
  template <class T> T value(const char *key, T fallback) const {
    return value<T>(QString::fromUtf8(key), std::move(fallback));
  }

  [[noreturn]] void fail(const QString &reason) const;

private:
  QJsonValue m_value;
  QString m_path;
  bool m_present = false;
};

// Strict readers shared by every decoder.
bool readBool(const Value &value);
QString readString(const Value &value);
qint64 readInteger(const Value &value); // whole numbers only
double readNumber(const Value &value);
QDateTime readIso8601(const Value &value);       // GitHub's dates
QDateTime readReferenceDate(const Value &value); // seconds since 2001-01-01T00:00:00Z
QUrl readUrl(const Value &value);

template <> struct Decoder<bool> {
  static bool decode(const Value &v) { return readBool(v); }
};
template <> struct Decoder<QString> {
  static QString decode(const Value &v) { return readString(v); }
};
template <> struct Decoder<int> { static int decode(const Value &v); };
template <> struct Decoder<qint64> {
  static qint64 decode(const Value &v) { return readInteger(v); }
};
template <> struct Decoder<double> {
  static double decode(const Value &v) { return readNumber(v); }
};
template <> struct Decoder<QUrl> {
  static QUrl decode(const Value &v) { return readUrl(v); }
};
template <> struct Decoder<Value> {
  static Value decode(const Value &v) { return v; }
};
template <class T> struct Decoder<std::vector<T>> {
  static std::vector<T> decode(const Value &v) {
    std::vector<T> out;
    for (const Value &element : v.elements())
      out.push_back(element.as<T>());
    return out;
  }
};
template <class T> struct Decoder<std::set<T>> {
  static std::set<T> decode(const Value &v) {
    std::set<T> out;
    for (const Value &element : v.elements())
      out.insert(element.as<T>());
    return out;
  }
};
template <class T> struct Decoder<std::map<QString, T>> {
  static std::map<QString, T> decode(const Value &v) {
    std::map<QString, T> out;
    for (const QString &key : v.keys())
      out.emplace(key, v[key].template as<T>());
    return out;
  }
};

// Writers for the two date encodings.
QString writeIso8601(const QDateTime &date);
double writeReferenceDate(const QDateTime &date);
QDateTime fromReferenceSeconds(double seconds); // rounded to the millisecond

// Serialized without options: compact, keys in Qt's (sorted) order.
QByteArray compact(const QJsonObject &object);
// Pretty-printed with sorted keys at every level.
QByteArray pretty(const QJsonObject &object);

} // namespace zorvane::json
