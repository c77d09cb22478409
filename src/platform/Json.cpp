#include "platform/Json.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>
#include <QVariant>

#include <cmath>
#include <limits>

namespace zorvane::json {

namespace {

QString describe(const QJsonValue &v) {
  switch (v.type()) {
  case QJsonValue::Null:
    return QStringLiteral("null");
  case QJsonValue::Bool:
    return QStringLiteral("a Boolean");
  case QJsonValue::Double:
    return QStringLiteral("a number");
  case QJsonValue::String:
    return QStringLiteral("a string");
  case QJsonValue::Array:
    return QStringLiteral("an array");
  case QJsonValue::Object:
    return QStringLiteral("an object");
  case QJsonValue::Undefined:
    break;
  }
  return QStringLiteral("nothing");
}

QString joinPath(const QString &base, const QString &key) {
  return base.isEmpty() ? key : base + QLatin1Char('.') + key;
}

const QDateTime &referenceEpoch() {
  static const QDateTime epoch(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
  return epoch;
}

} // namespace

DecodingError::DecodingError(const QString &path, const QString &reason)
    : std::runtime_error(
          ((path.isEmpty() ? QStringLiteral("(root)") : path) + QStringLiteral(": ") + reason).toStdString()),
      m_path(path), m_reason(reason) {}

Value::Value(QJsonValue value, QString path, bool present)
    : m_value(std::move(value)), m_path(std::move(path)), m_present(present) {}

Value Value::parse(const QByteArray &bytes) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError)
    throw DecodingError(QString(), QStringLiteral("invalid JSON: ") + error.errorString());
  if (doc.isObject())
    return Value(doc.object(), QString());
  if (doc.isArray())
    return Value(doc.array(), QString());
  throw DecodingError(QString(), QStringLiteral("invalid JSON"));
}

void Value::fail(const QString &reason) const {
  throw DecodingError(m_path, reason);
}

Value Value::operator[](const QString &key) const {
  const QJsonObject obj = object();
  const auto it = obj.constFind(key);
  if (it == obj.constEnd())
    return Value(QJsonValue(QJsonValue::Undefined), joinPath(m_path, key), false);
  return Value(it.value(), joinPath(m_path, key));
}

QStringList Value::keys() const {
  return object().keys();
}

bool Value::contains(const QString &key) const {
  return object().contains(key);
}

std::vector<Value> Value::elements() const {
  const QJsonArray arr = array();
  std::vector<Value> out;
  out.reserve(static_cast<size_t>(arr.size()));
  for (qsizetype i = 0; i < arr.size(); ++i)
    out.emplace_back(arr.at(i), m_path + QLatin1Char('[') + QString::number(i) + QLatin1Char(']'));
  return out;
}

QJsonObject Value::object() const {
  if (!m_value.isObject())
    fail(QStringLiteral("expected an object, found ") + describe(m_value));
  return m_value.toObject();
}

QJsonArray Value::array() const {
  if (!m_value.isArray())
    fail(QStringLiteral("expected an array, found ") + describe(m_value));
  return m_value.toArray();
}

bool readBool(const Value &v) {
  if (!v.raw().isBool())
    v.fail(QStringLiteral("expected a Boolean, found ") + describe(v.raw()));
  return v.raw().toBool();
}

QString readString(const Value &v) {
  if (!v.raw().isString())
    v.fail(QStringLiteral("expected a string, found ") + describe(v.raw()));
  return v.raw().toString();
}

double readNumber(const Value &v) {
  if (!v.raw().isDouble())
    v.fail(QStringLiteral("expected a number, found ") + describe(v.raw()));
  return v.raw().toDouble();
}

qint64 readInteger(const Value &v) {
  const double d = readNumber(v);
  // Qt keeps a whole number that fits 64 bits exactly; reading it through a
  // double would round the largest ones out of range.
  const QVariant exact = v.raw().toVariant();
  if (exact.typeId() == QMetaType::LongLong)
    return exact.toLongLong();
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  constexpr double limit = 9223372036854775808.0;
  if (!std::isfinite(d) || d != std::trunc(d) || d >= limit || d < -limit)
    v.fail(QStringLiteral("expected an integer, found ") + QString::number(d, 'g', 17));
  return static_cast<qint64>(d);
}

int Decoder<int>::decode(const Value &v) {
  const qint64 n = readInteger(v);
  if (n > std::numeric_limits<int>::max() || n < std::numeric_limits<int>::min())
    v.fail(QStringLiteral("integer out of range"));
  return static_cast<int>(n);
}

QDateTime readIso8601(const Value &v) {
  const QString text = readString(v);
  // Internet date-time: date, "T", time with whole seconds, then "Z" or an offset.
  static const QRegularExpression pattern(
      QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(Z|z|[+-]\d{2}:\d{2})$)"));
  const auto match = pattern.match(text);
  if (!match.hasMatch())
    v.fail(QStringLiteral("expected an ISO 8601 date-time, found \"") + text + QLatin1Char('"'));
  const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
  const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
  if (!date.isValid() || !time.isValid())
    v.fail(QStringLiteral("invalid date-time \"") + text + QLatin1Char('"'));
  const QString zone = match.captured(7);
  int offset = 0;
  if (zone.size() == 6) {
    const int hours = zone.mid(1, 2).toInt();
    const int minutes = zone.mid(4, 2).toInt();
    if (hours > 23 || minutes > 59)
      v.fail(QStringLiteral("invalid time zone offset \"") + zone + QLatin1Char('"'));
    offset = (hours * 3600 + minutes * 60) * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
  }
  return QDateTime(date, time, Qt::OffsetFromUTC, offset).toUTC();
}

QDateTime fromReferenceSeconds(double seconds) {
  const double ms = std::round(seconds * 1000.0);
  return referenceEpoch().addMSecs(static_cast<qint64>(ms));
}

QDateTime readReferenceDate(const Value &v) {
  const double seconds = readNumber(v);
  // About ±290,000 years keeps milliseconds inside qint64.
  if (!std::isfinite(seconds) || std::fabs(seconds) > 9.0e15)
    v.fail(QStringLiteral("date out of range"));
  return fromReferenceSeconds(seconds);
}

QUrl readUrl(const Value &v) {
  const QString text = readString(v);
  const QUrl url(text, QUrl::StrictMode);
  if (text.isEmpty() || !url.isValid())
    v.fail(QStringLiteral("expected a URL, found \"") + text + QLatin1Char('"'));
  return url;
}

QString writeIso8601(const QDateTime &date) {
  return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

double writeReferenceDate(const QDateTime &date) {
  return static_cast<double>(referenceEpoch().msecsTo(date)) / 1000.0;
}

QByteArray compact(const QJsonObject &object) {
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray pretty(const QJsonObject &object) {
  return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

} // namespace zorvane::json
