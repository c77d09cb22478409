/*
 * Checks how a single activity event is identified, written to JSON, read back and compared. Round
 * trips go through both a JSON object and real JSON text, and rely on the equality operator to
 * report any lost field, which is why the last test checks that operator field by field. Malformed
 * input must throw json::DecodingError and not give a partly filled event.
 */
#include "notifications/PRActivityEvent.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace zorvane;

namespace {

// Built in UTC, so the expected seconds do not depend on the time zone of the machine.
QDateTime at(int hour, int minute = 0, int second = 0, int ms = 0) {
  return QDateTime(QDate(2024, 5, 1), QTime(hour, minute, second, ms), Qt::UTC);
}

PRActivityEvent decodeText(const char *text) {
  return PRActivityEvent::decode(json::Value::parse(QByteArray(text)));
}

} // namespace

// The type is part of the key because one id can belong to several events, for instance a comment
// and the mention found in it.
TEST(PRActivityEventTest, KeyIsTheRawTypeAColonAndTheId) {
  PRActivityEvent event{QStringLiteral("IC_kw1"), Config::NotificationEvent::comment, at(12)};
  EXPECT_EQ(event.key(), QStringLiteral("comment:IC_kw1"));
  event.type = Config::NotificationEvent::teamMention;
  EXPECT_EQ(event.key(), QStringLiteral("teamMention:IC_kw1"));
}

TEST(PRActivityEventTest, AnEventWithoutOptionalsEncodesToExactlyThreeMembersAndRoundTrips) {
  const PRActivityEvent event{QStringLiteral("inline:42"), Config::NotificationEvent::inlineComment, at(12, 0, 0, 250)};
  const QJsonObject object = event.toJson();
  // QJsonObject returns its keys sorted, so the expected list is alphabetical and not in field
  // order. Exact equality also shows that absent optionals are left out and not written as null.
  EXPECT_EQ(object.keys(), (QStringList{"date", "id", "type"}));
  EXPECT_EQ(object.value("type").toString(), QStringLiteral("inlineComment"));
  // 2024-05-01T12:00:00.250Z is 736257600.25 seconds after 2001-01-01.
  EXPECT_DOUBLE_EQ(object.value("date").toDouble(), 736257600.25);
  EXPECT_EQ(PRActivityEvent::decode(json::Value(object, QString())), event);
}

// All the optionals are set, so a field dropped by either direction makes the final comparison
// fail.
TEST(PRActivityEventTest, EveryFieldRoundTripsAndAChangedTypeKeepsItsId) {
  PRActivityEvent event{QStringLiteral("RRE_1"),
                        Config::NotificationEvent::reviewRequested,
                        at(9, 30, 5),
                        QStringLiteral("alice"),
                        QStringLiteral("bob"),
                        QStringLiteral("org/core"),
                        QStringLiteral("Please review")};
  // Changed after construction: the new type must reach the JSON while the id stays the one the
  // event was made with.
  event.type = Config::NotificationEvent::reviewRequestedAgain;
  const QJsonObject object = event.toJson();
  EXPECT_EQ(object.value("type").toString(), QStringLiteral("reviewRequestedAgain"));
  EXPECT_EQ(object.value("id").toString(), QStringLiteral("RRE_1"));
  const QByteArray bytes = QJsonDocument(object).toJson();
  EXPECT_EQ(PRActivityEvent::decode(json::Value::parse(bytes)), event);
}

// Date 0 is the start of 2001 in UTC, the epoch that the encoded seconds count from.
TEST(PRActivityEventTest, DecodingTreatsNullOptionalsAsAbsentAndIgnoresUnknownMembers) {
  const PRActivityEvent event =
      decodeText(R"({"id":"x","type":"merged","date":0,"body":null,"actor":null,"extra":[1,2]})");
  EXPECT_EQ(event, (PRActivityEvent{QStringLiteral("x"), Config::NotificationEvent::merged,
                                    QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC)}));
}

// Type names are matched with their case, so "Merged" is unknown although "merged" is valid. An
// optional member may be null or missing, but a value of the wrong type is still an error.
TEST(PRActivityEventTest, DecodingRejectsMissingOrMistypedMembersAndUnknownTypes) {
  const struct {
    const char *label;
    const char *text;
  } cases[] = {
      {"unknown type", R"({"id":"x","type":"Merged","date":0})"},
      {"type not a string", R"({"id":"x","type":3,"date":0})"},
      {"missing id", R"({"type":"merged","date":0})"},
      {"missing date", R"({"id":"x","type":"merged"})"},
      {"date as text", R"({"id":"x","type":"merged","date":"2024-05-01T12:00:00Z"})"},
      {"body not a string", R"({"id":"x","type":"merged","date":0,"body":5})"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_THROW(decodeText(c.text), json::DecodingError);
  }
}

TEST(PRActivityEventTest, EqualityComparesEveryField) {
  const PRActivityEvent base{QStringLiteral("a"),
                             Config::NotificationEvent::comment,
                             at(12),
                             QStringLiteral("alice"),
                             std::nullopt,
                             std::nullopt,
                             QStringLiteral("hi")};
  // Without this, an operator that called every pair different would pass the whole table.
  EXPECT_EQ(base, base);
  const struct {
    const char *label;
    // A plain function pointer is enough because none of the lambdas captures anything.
    void (*change)(PRActivityEvent &);
  } cases[] = {
      {"id", [](PRActivityEvent &e) { e.id = QStringLiteral("b"); }},
      {"type", [](PRActivityEvent &e) { e.type = Config::NotificationEvent::mention; }},
      {"date", [](PRActivityEvent &e) { e.date = e.date.addMSecs(1); }},
      {"actor absent", [](PRActivityEvent &e) { e.actor.reset(); }},
      {"target present", [](PRActivityEvent &e) { e.targetLogin = QStringLiteral("bob"); }},
      {"team present", [](PRActivityEvent &e) { e.team = QStringLiteral("o/t"); }},
      {"body empty", [](PRActivityEvent &e) { e.body = QString(); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    // Each case changes a fresh copy, so exactly one field differs from the base. The date moves
    // by one millisecond, and the body becomes empty but stays present.
    PRActivityEvent other = base;
    c.change(other);
    EXPECT_NE(other, base);
  }
}
