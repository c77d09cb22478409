#include "platform/Json.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace zorvane;
using json::DecodingError;
using json::Value;

namespace {

Value doc(const char *text) {
  return Value::parse(QByteArray(text));
}

QString failurePath(const std::function<void()> &f) {
  try {
    f();
  } catch (const DecodingError &e) {
    return e.path();
  }
  return QStringLiteral("<no error>");
}

} // namespace

TEST(Json, RequiredAndOptionalFields) {
  const Value v = doc(R"({"a": 1, "b": null, "s": "x", "nested": {"n": true}})");
  EXPECT_EQ(v.required<int>("a"), 1);
  EXPECT_EQ(v.optional<int>("b"), std::nullopt);       // null reads as absent
  EXPECT_EQ(v.optional<int>("missing"), std::nullopt); // so does a missing key
  EXPECT_EQ(v.value<QString>("missing", QStringLiteral("d")), QStringLiteral("d"));
  EXPECT_TRUE(v["nested"].required<bool>("n"));
}

TEST(Json, ErrorsNameTheKeyPath) {
  const Value v = doc(R"({"a": "1", "b": null, "list": [1, "x"], "o": {"deep": {"n": 2.5}}})");
  const struct {
    const char *label;
    std::function<void()> read;
    QString path;
  } cases[] = {
      {"wrong type", [&] { (void)v.required<int>("a"); }, QStringLiteral("a")},
      {"wrong type in optional", [&] { (void)v.optional<bool>("a"); }, QStringLiteral("a")},
      {"required null", [&] { (void)v.required<int>("b"); }, QStringLiteral("b")},
      {"required missing", [&] { (void)v.required<int>("zz"); }, QStringLiteral("zz")},
      {"array element", [&] { (void)v.required<std::vector<int>>("list"); }, QStringLiteral("list[1]")},
      {"fraction for integer", [&] { (void)v["o"]["deep"].required<int>("n"); }, QStringLiteral("o.deep.n")},
      {"object expected", [&] { (void)v["a"]["x"]; }, QStringLiteral("a")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(failurePath(c.read), c.path);
  }
}

TEST(Json, IntegersAreWholeAndInRange) {
  EXPECT_EQ(doc(R"({"n": 5.0})").required<qint64>("n"), 5);
  EXPECT_EQ(doc(R"({"n": -3})").required<int>("n"), -3);
  EXPECT_EQ(doc(R"({"n": 9223372036854775807})").required<qint64>("n"), std::numeric_limits<qint64>::max());
  EXPECT_EQ(doc(R"({"n": -9223372036854775808})").required<qint64>("n"), std::numeric_limits<qint64>::min());
  EXPECT_THROW((void)doc(R"({"n": 1e30})").required<qint64>("n"), DecodingError);
  EXPECT_THROW((void)doc(R"({"n": 3000000000})").required<int>("n"), DecodingError);
  EXPECT_THROW((void)doc(R"({"n": "5"})").required<int>("n"), DecodingError);
}

TEST(Json, Iso8601IsStrict) {
  const struct {
    const char *text;
    bool ok;
    QDateTime expected;
  } cases[] = {
      {"2024-05-01T12:00:00Z", true, QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC)},
      {"2024-05-01T14:30:00+02:30", true, QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC)},
      {"2024-05-01T07:00:00-05:00", true, QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC)},
      {"2024-05-01", false, {}},
      {"2024-05-01T12:00:00", false, {}},
      {"2024-05-01T12:00:00.123Z", false, {}},
      {"2024-02-30T12:00:00Z", false, {}},
      {"2024-05-01 12:00:00Z", false, {}},
      {" 2024-05-01T12:00:00Z", false, {}},
      {"", false, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    const Value v(QJsonValue(QString::fromUtf8(c.text)), QStringLiteral("d"));
    if (c.ok)
      EXPECT_EQ(json::readIso8601(v), c.expected);
    else
      EXPECT_THROW((void)json::readIso8601(v), DecodingError);
  }
  EXPECT_EQ(json::writeIso8601(QDateTime(QDate(2024, 5, 1), QTime(12, 0, 5, 900), Qt::UTC)),
            QStringLiteral("2024-05-01T12:00:05Z"));
}

TEST(Json, ReferenceDatesRoundToTheMillisecond) {
  const QDateTime epoch(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
  EXPECT_EQ(json::fromReferenceSeconds(0), epoch);
  EXPECT_EQ(json::fromReferenceSeconds(1.0004), epoch.addMSecs(1000));
  EXPECT_EQ(json::fromReferenceSeconds(-1.5), epoch.addMSecs(-1500));
  const QDateTime d(QDate(2024, 5, 1), QTime(12, 0, 0, 250), Qt::UTC);
  EXPECT_EQ(json::fromReferenceSeconds(json::writeReferenceDate(d)), d);
  EXPECT_THROW((void)json::readReferenceDate(Value(QJsonValue(QStringLiteral("0")), QStringLiteral("d"))),
               DecodingError);
}

TEST(Json, UrlsAreStrict) {
  EXPECT_EQ(json::readUrl(Value(QJsonValue(QStringLiteral("https://github.com/o/r/pull/1")), QStringLiteral("u"))),
            QUrl(QStringLiteral("https://github.com/o/r/pull/1")));
  for (const char *bad : {"", "http://exa mple.com/", "https://[::1"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW((void)json::readUrl(Value(QJsonValue(QString::fromUtf8(bad)), QStringLiteral("u"))), DecodingError);
  }
}

TEST(Json, InvalidDocumentsFail) {
  for (const char *bad : {"", "{", "[1,]", "nope", "\"text\""}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW((void)Value::parse(QByteArray(bad)), DecodingError);
  }
}
