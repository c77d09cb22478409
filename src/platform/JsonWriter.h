#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QLatin1StringView>
#include <QString>
#include <QStringList>

#include <optional>

namespace zorvane::json {

// Compact JSON text written straight into a buffer, for documents too large to build as
// QJsonObject trees first (the notification history). Members come out in the order written.
class Writer {
public:
  explicit Writer(QByteArray &out) : m_out(out) {}

  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  // The name of the next member of the current object.
  void key(QLatin1StringView name);
  void key(const QString &name);

  void value(const QString &text);
  void value(QLatin1StringView text);
  void value(bool flag);
  void value(qint64 number);
  void value(int number) { value(qint64(number)); }
  void value(double number); // the shortest text that reads back as the same double
  void value(const QStringList &texts) { array(texts); }
  void referenceDate(const QDateTime &date); // seconds since 2001-01-01T00:00:00Z

  // An array of texts, or of records that write themselves.
  template <class Range> void array(const Range &items) {
    beginArray();
    for (const auto &item : items) {
      if constexpr (requires { item.write(*this); })
        item.write(*this);
      else
        value(item);
    }
    endArray();
  }

  // An object of a map's entries in key order: text keys, values written as array() writes items.
  template <class Map> void map(const Map &entries) {
    beginObject();
    for (const auto &[name, item] : entries) {
      key(name);
      if constexpr (requires { item.write(*this); })
        item.write(*this);
      else
        value(item);
    }
    endObject();
  }

  // A member; an absent optional is left out.
  template <class T> void member(QLatin1StringView name, const T &v) {
    key(name);
    value(v);
  }
  template <class T> void member(QLatin1StringView name, const std::optional<T> &v) {
    if (v)
      member(name, *v);
  }
  void dateMember(QLatin1StringView name, const QDateTime &date) {
    key(name);
    referenceDate(date);
  }

  // The object that `write(writer)` writes, as a QJsonObject.
  template <class T> static QJsonObject object(const T &record) {
    QByteArray bytes;
    Writer writer(bytes);
    record.write(writer);
    return parsedObject(bytes);
  }

private:
  void separate() {
    if (!m_first)
      m_out += ',';
  }
  void appendString(QStringView text);
  static QJsonObject parsedObject(const QByteArray &bytes);

  QByteArray &m_out;
  bool m_first = true;
};

} // namespace zorvane::json
