#include "platform/Json.h"

#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimeZone>
#include <QVariant>

#include <simdjson.h>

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

// 2^53: below it every whole number is exact in a double.
constexpr double wholeFloatLimit = 9007199254740992.0;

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

namespace {

// Builds Qt's tree from simdjson's, which has already checked the text
// against RFC 8259 and the strings as UTF-8.
class TreeBuilder {
public:
  QJsonValue build(simdjson::dom::element element) {
    using Type = simdjson::dom::element_type;
    switch (element.type()) {
    case Type::OBJECT: {
      QJsonObject object;
      for (const auto field : simdjson::dom::object(element))
        object.insert(text(field.key), build(field.value));
      return object;
    }
    case Type::ARRAY: {
      QJsonArray array;
      for (const auto item : simdjson::dom::array(element))
        array.append(build(item));
      return array;
    }
    case Type::STRING:
      return text(std::string_view(element));
    case Type::INT64:
      return QJsonValue(qint64(int64_t(element)));
    case Type::UINT64:
      // simdjson reads 2^63 to 2^64-1 as unsigned; like anything below
      // -2^63 (which it refuses itself) it does not fit a whole-number field.
      throw DecodingError(QString(), QStringLiteral("invalid JSON: whole number beyond 64 bits"));
    case Type::DOUBLE: {
      const double d = double(element);
      // Qt keeps a whole double up to ±2^53 as an integer, so ±2^53 itself, which may be a
      // neighbour rounded onto it ("9007199254740993.0"), would read as if written whole. It is
      // kept as the infinity of its sign instead, which no JSON text is; readNumber undoes this.
      if (std::fabs(d) == wholeFloatLimit)
        return QJsonValue(std::copysign(std::numeric_limits<double>::infinity(), d));
      return QJsonValue(d);
    }
    case Type::BOOL:
      return QJsonValue(bool(element));
    case Type::NULL_VALUE:
      break;
    }
    return QJsonValue(QJsonValue::Null);
  }

private:
  QString text(std::string_view utf8) {
    // QString::fromUtf8 drops a U+FEFF at the start of a text; this keeps it.
    return m_decoder.decode(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
  }

  QStringDecoder m_decoder{QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
};

} // namespace

Value Value::parse(const QByteArray &bytes) {
  QByteArrayView text(bytes);
  // RFC 8259 lets a reader ignore a byte order mark before the text; editors write one.
  if (text.startsWith("\xEF\xBB\xBF"))
    text = text.sliced(3);
  if (text.isEmpty())
    throw DecodingError(QString(), QStringLiteral("invalid JSON: no value"));
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  const auto error = parser.parse(text.data(), std::size_t(text.size())).get(root);
  if (error != simdjson::SUCCESS)
    throw DecodingError(QString(),
                        QStringLiteral("invalid JSON: ") + QString::fromUtf8(simdjson::error_message(error)));
  if (!root.is_object() && !root.is_array())
    throw DecodingError(QString(), QStringLiteral("invalid JSON: expected an object or an array"));
  return Value(TreeBuilder().build(root), QString());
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
  const double d = v.raw().toDouble();
  return std::isinf(d) ? std::copysign(wholeFloatLimit, d) : d;
}

qint64 readInteger(const Value &v) {
  // Qt keeps exactly, as an integer, a number written whole (the parser refuses one that does not
  // fit 64 bits) and a whole double below 2^53, where no neighbour rounds onto it (5.0 reads as 5).
  if (v.raw().isDouble()) {
    const QVariant exact = v.raw().toVariant();
    if (exact.typeId() == QMetaType::LongLong)
      return exact.toLongLong();
  }
  // Any other number has a fraction or, written with a fraction or an exponent, lies at or beyond
  // 2^53, where a double may stand for a neighbouring integer.
  const double d = readNumber(v);
  v.fail(QStringLiteral("expected an integer, found ") + QString::number(d, 'g', QLocale::FloatingPointShortest));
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
  // Anchored to the very end: "$" would also match before a final line feed.
  static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
      QStringLiteral(R"((\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(Z|z|[+-]\d{2}:\d{2}))")));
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
