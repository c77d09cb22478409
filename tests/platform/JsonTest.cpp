/*
 * Exercises json::Value, a typed reader over Qt's JSON tree, with the date, URL and writing
 * functions around it. Text enters through Value::parse, which throws DecodingError for malformed
 * input; typed reads throw the same error when a member does not fit, carrying the key path where
 * they stopped. Several tests skip parsing and wrap a QJsonValue in a Value with a path of their
 * own. Many cases turn on whether a number was written whole, since that decides if it can be read
 * as an integer from 2^53 on.
 */
#include "platform/Json.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace zorvane;
using json::DecodingError;
using json::Value;

namespace {

// The length is taken up to the first NUL byte, so a NUL inside a JSON string has to be written as
// an escape.
Value doc(const char *text) {
  return Value::parse(QByteArray(text));
}

// Catches only DecodingError; any other exception goes on to fail the test. A read that succeeds
// gives a text that matches none of the expected paths, so it cannot pass for a failure.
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
    // Wrapped in a function so that the read runs, and throws, inside failurePath. In the last
    // case v["a"] itself succeeds; looking up "x" in that string fails, and the path names the
    // value that is no object, "a", not "a.x".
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
  EXPECT_EQ(doc(R"({"n": -3})").required<int>("n"), -3);
  // Both ends of the range must come through exactly. A double cannot hold 9223372036854775807:
  // the nearest one is 2^63, already out of range.
  EXPECT_EQ(doc(R"({"n": 9223372036854775807})").required<qint64>("n"), std::numeric_limits<qint64>::max());
  EXPECT_EQ(doc(R"({"n": -9223372036854775808})").required<qint64>("n"), std::numeric_limits<qint64>::min());
  // The first two lie outside 64 bits, whose lower end is about -9.22e18. The last is a string,
  // which is not converted even though it holds digits.
  for (const char *text : {R"({"n": 1e30})", R"({"n": -9.3e18})", R"({"n": "5"})"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW((void)doc(text).required<qint64>("n"), DecodingError);
  }
  // The range is that of the type asked for: 3000000000 fits qint64 but exceeds the 2147483647 of
  // a 32-bit int.
  EXPECT_THROW((void)doc(R"({"n": 3000000000})").required<int>("n"), DecodingError);
}

// A number reads as written. Written with a fraction or an exponent, it reads as a whole number only
// below 2^53, where no neighbour rounds onto it; so also in a value a decoder rebuilds from a copy of
// Qt's tree.
TEST(Json, NumbersKeepTheirValueAndHowTheyWereWritten) {
  constexpr qint64 twoTo53 = qint64(1) << 53;
  const struct {
    const char *text;
    // The nearest double, which may differ from the text: 9007199254740991.5 lies midway between
    // two doubles and becomes 9007199254740992.0.
    double number;
    std::optional<qint64> integer; // none: refused, naming `found`
    const char *found;
  } cases[] = {
      {"9007199254740992.0", 9007199254740992.0, std::nullopt, "9007199254740992"},
      {"9.007199254740992e15", 9007199254740992.0, std::nullopt, "9007199254740992"},
      {"-9007199254740992.0", -9007199254740992.0, std::nullopt, "-9007199254740992"},
      {"-9.007199254740992e15", -9007199254740992.0, std::nullopt, "-9007199254740992"},
      // The nearest double is 2^53; the refusal names that, never a value further out.
      {"9007199254740993.0", 9007199254740992.0, std::nullopt, "9007199254740992"},
      {"-9007199254740993.0", -9007199254740992.0, std::nullopt, "-9007199254740992"},
      {"9.007199254740993e15", 9007199254740992.0, std::nullopt, "9007199254740992"},
      {"9007199254740992.5", 9007199254740992.0, std::nullopt, "9007199254740992"},
      {"9007199254740991.5", 9007199254740992.0, std::nullopt, "9007199254740992"},
      {"9007199254740994.0", 9007199254740994.0, std::nullopt, "9007199254740994"},
      {"-9007199254740994.0", -9007199254740994.0, std::nullopt, "-9007199254740994"},
      {"1e300", 1e300, std::nullopt, "1e+300"},
      {"2.5", 2.5, std::nullopt, "2.5"},
      {"9007199254740991.0", 9007199254740991.0, twoTo53 - 1, ""},
      {"-9007199254740991.0", -9007199254740991.0, 1 - twoTo53, ""},
      {"5.0", 5.0, 5, ""},
      {"1e2", 100.0, 100, ""},
      // Written whole, 2^53 and beyond are exact.
      {"9007199254740992", 9007199254740992.0, twoTo53, ""},
      {"-9007199254740992", -9007199254740992.0, -twoTo53, ""},
      {"-9007199254740993", -9007199254740992.0, -twoTo53 - 1, ""},
      {"5", 5.0, 5, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    const Value parsed = doc((std::string(R"({"n": )") + c.text + "}").c_str());
    // Only Qt's object is handed over, not the source text. 9007199254740992 and
    // 9007199254740992.0 are the same double, yet the rebuilt value must still accept the first as
    // an integer and refuse the second.
    const Value rebuilt(QJsonValue(QJsonObject(parsed.object())), QString());
    for (const Value &n : {parsed["n"], rebuilt["n"]}) {
      // Reading as a double succeeds for every case, including those refused as integers.
      EXPECT_EQ(n.as<double>(), c.number);
      try {
        // Both outcomes are checked without branching on the case: a number returned where none is
        // expected differs from nullopt, and a refusal where a number is expected fails the check
        // in the handler.
        const qint64 integer = n.as<qint64>();
        EXPECT_EQ(std::optional<qint64>(integer), c.integer);
      } catch (const DecodingError &e) {
        EXPECT_EQ(c.integer, std::nullopt);
        EXPECT_EQ(e.reason(), QStringLiteral("expected an integer, found ") + QLatin1String(c.found));
      }
    }
  }
}

// How a number was written goes with it into arrays, nested objects, the decoders of containers and
// values rebuilt from parts of Qt's tree; of a key written twice the last one counts, as for its value.
TEST(Json, HowANumberWasWrittenFollowsItThroughTheDocument) {
  constexpr qint64 twoTo53 = qint64(1) << 53;
  const Value parsed =
      doc(R"({"list": [9007199254740992, 9007199254740992.0], "o": {"deep": [{"n": 9.007199254740992e15}]},
                               "map": {"a": 1, "b": -9007199254740992.0},
                               "twice": 9007199254740992.0, "twice": 9007199254740992,
                               "again": 9007199254740992, "again": 9007199254740992.0})");
  QJsonObject copy;
  // Rebuilds the top level member by member from the raw Qt values, so whatever tells the two
  // spellings apart has to travel with each member.
  for (const QString &key : parsed.keys())
    copy.insert(key, parsed[key].raw());
  for (const Value &v : {parsed, Value(copy, QString())}) {
    const std::vector<Value> list = v["list"].elements();
    EXPECT_EQ(list[0].as<qint64>(), twoTo53);
    EXPECT_EQ(failurePath([&] { (void)list[1].as<qint64>(); }), QStringLiteral("list[1]"));
    // The path passed to the constructor is the prefix of later errors: a bare array wrapped as
    // "list" reports its second element as "list[1]".
    EXPECT_EQ(failurePath([&] { (void)Value(v["list"].array(), QStringLiteral("list")).as<std::vector<qint64>>(); }),
              QStringLiteral("list[1]"));
    // The vector decoder contributes "[0]" and the map decoder ".n" to the path.
    EXPECT_EQ(failurePath([&] { (void)v["o"].required<std::vector<std::map<QString, qint64>>>("deep"); }),
              QStringLiteral("o.deep[0].n"));
    // Wrapped with an empty path, the same number is reported as "n", without the "o.deep[0]" it
    // was taken from.
    EXPECT_EQ(failurePath([&] { (void)Value(v["o"]["deep"].elements()[0].raw(), QString()).required<qint64>("n"); }),
              QStringLiteral("n"));
    EXPECT_EQ(failurePath([&] { (void)v.required<std::map<QString, qint64>>("map"); }), QStringLiteral("map.b"));
    // Both spellings have the same numeric value, so only the way of writing shows which duplicate
    // won. The two keys hold them in opposite orders, so keeping the first one would fail both
    // checks.
    EXPECT_EQ(v.required<qint64>("twice"), twoTo53);
    EXPECT_EQ(failurePath([&] { (void)v.required<qint64>("again"); }), QStringLiteral("again"));
  }
}

// The first two are one step past the ends of qint64, and the third is 2^64, which would wrap to 0
// in 64-bit arithmetic. These fail while parsing, unlike 1e300 above, which parses and is refused
// only when read as an integer.
TEST(Json, WholeNumbersBeyond64BitsAreInvalidAtEitherEnd) {
  for (const char *text : {R"({"n": 9223372036854775808})", R"({"n": -9223372036854775809})",
                           R"({"n": 18446744073709551616})", R"({"n": 100000000000000000000000})"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW((void)Value::parse(QByteArray(text)), DecodingError);
  }
}

TEST(Json, OnlyStrictJsonParses) {
  // Raw literals pass their backslashes on to the JSON parser; the ordinary ones let C++ produce
  // the raw byte itself, such as the tab. 1e400 is well-formed but exceeds the largest double,
  // about 1.8e308, and the bytes C0 AF are a two-byte form of a plain slash.
  const struct {
    const char *label;
    QByteArray text;
  } cases[] = {
      {"trailing decimal point", R"({"n": 7.})"},
      {"leading decimal point", R"({"n": .5e2})"},
      {"leading zero", R"({"n": 01})"},
      {"plus sign", R"({"n": +1})"},
      {"NaN", R"({"n": NaN})"},
      {"infinite number", R"({"n": 1e400})"},
      {"raw tab in a string", "{\"s\": \"a\tb\"}"},
      {"raw line feed in a string", "{\"s\": \"a\nb\"}"},
      {"unknown escape", R"({"s": "a\qb"})"},
      {"hex escape", R"({"s": "\x41"})"},
      {"long unicode escape", R"({"s": "\U0041"})"},
      {"short unicode escape", R"({"s": "\u41"})"},
      {"lone surrogate escape", R"({"s": "\ud800"})"},
      {"invalid UTF-8", "{\"s\": \"\xff\"}"},
      {"overlong UTF-8", "{\"s\": \"\xc0\xaf\"}"},
      {"single quotes", R"({'s': 1})"},
      {"trailing comma in an object", R"({"a": 1,})"},
      {"comment", R"({"a": 1 /* c */})"},
      {"text after the value", R"({"a": 1} x)"},
      {"two values", R"({} {})"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_THROW((void)Value::parse(c.text), DecodingError);
  }
}

TEST(Json, StringsReadExactlyAsWritten) {
  // The literal is split after the first byte order mark because the "a" that follows is a hex
  // digit and would become part of the \xBF escape.
  const Value v = doc("{\"bom\": \"\xEF\xBB\xBF"
                      "a\", \"escaped\": \"\\ufeffb\\u00e9\\ud83d\\ude00\\/\\n\", "
                      "\"nul\": \"a\\u0000b\", \"\xEF\xBB\xBFkey\": 1}");
  EXPECT_EQ(v.required<QString>("bom"), QString(QChar(0xFEFF)) + QLatin1Char('a'));
  EXPECT_EQ(v.required<QString>("escaped"), QString(QChar(0xFEFF)) + QStringLiteral("b\u00e9\U0001F600/\n"));
  // The explicit length keeps the text from ending at the NUL.
  EXPECT_EQ(v.required<QString>("nul"), QString::fromUtf8("a\0b", 3));
  EXPECT_TRUE(v.contains(QString(QChar(0xFEFF)) + QStringLiteral("key")));
  // A byte order mark before the whole text is ignored, as RFC 8259 allows.
  EXPECT_EQ(doc("\xEF\xBB\xBF{\"a\": 1}").required<int>("a"), 1);
}

TEST(Json, TextsSurviveWritingAndReadingBack) {
  const QString title = QString(QChar(0xFEFF)) + QStringLiteral("Fix \"quotes\"\t\\ and \u00e9\U0001F600");
  // 2^62 must be written out in full digits: with an exponent or a fraction it would be refused on
  // reading back, being above 2^53.
  const QJsonObject object{{QStringLiteral("title"), title}, {QStringLiteral("n"), qint64(1) << 62}};
  for (const QByteArray &bytes : {json::compact(object), json::pretty(object)}) {
    const Value v = Value::parse(bytes);
    EXPECT_EQ(v.required<QString>("title"), title);
    EXPECT_EQ(v.required<qint64>("n"), qint64(1) << 62);
  }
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
      {"2024-05-01T12:00:00Z\n", false, {}},
      {"2024-05-01T12:00:00+02:00\n", false, {}},
      {"2024-05-01T12:00:00Z\r\n", false, {}},
      {"\n2024-05-01T12:00:00Z", false, {}},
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
  // The 900 ms are cut off, not rounded up to second 06; a fraction in the text would be refused
  // by readIso8601.
  EXPECT_EQ(json::writeIso8601(QDateTime(QDate(2024, 5, 1), QTime(12, 0, 5, 900), Qt::UTC)),
            QStringLiteral("2024-05-01T12:00:05Z"));
}

TEST(Json, ReferenceDatesRoundToTheMillisecond) {
  const QDateTime epoch(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
  EXPECT_EQ(json::fromReferenceSeconds(0), epoch);
  // 1.0004 s is 1000.4 ms, which rounds to 1000.
  EXPECT_EQ(json::fromReferenceSeconds(1.0004), epoch.addMSecs(1000));
  EXPECT_EQ(json::fromReferenceSeconds(-1.5), epoch.addMSecs(-1500));
  const QDateTime d(QDate(2024, 5, 1), QTime(12, 0, 0, 250), Qt::UTC);
  EXPECT_EQ(json::fromReferenceSeconds(json::writeReferenceDate(d)), d);
  // A string is refused even when it holds a number.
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
  // A bare string is refused as a document, though RFC 8259 allows one. A byte order mark alone
  // fails too, since nothing is left once it is skipped.
  for (const char *bad : {"", "{", "[1,]", "nope", "\"text\"", "\xEF\xBB\xBF"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW((void)Value::parse(QByteArray(bad)), DecodingError);
  }
  // A default-constructed QByteArray is null, unlike the empty one made from "" above.
  EXPECT_THROW((void)Value::parse(QByteArray()), DecodingError);
}
