/*
 * Checks that a pull request snapshot survives the trip through JSON, with its nested pull request
 * and events, and that broken input is refused as a whole. One sample with every field filled is
 * the start of each test, which then removes or changes single parts. The decoding cases edit the
 * encoded object, while the equality cases edit the snapshot itself.
 */
#include "notifications/PRActivitySnapshot.h"

#include "support/PullRequestFixtures.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace zorvane;

namespace {

// The two events share an id and differ only in type, as when a comment also mentions someone. The
// scan time has 125 extra milliseconds, so a round trip that kept whole seconds only would be
// noticed.
PRActivitySnapshot sampleSnapshot() {
  const QDateTime scanned = test::fixtureNow();
  return PRActivitySnapshot{
      test::fullyPopulatedPullRequest(),
      QStringLiteral("OPEN"),
      true,
      {PRActivityEvent{QStringLiteral("IC_1"), Config::NotificationEvent::comment, scanned.addSecs(-60),
                       QStringLiteral("bob"), std::nullopt, std::nullopt, QStringLiteral("@alice look")},
       PRActivityEvent{QStringLiteral("IC_1"), Config::NotificationEvent::mention, scanned.addSecs(-60),
                       QStringLiteral("bob"), std::nullopt, std::nullopt, QStringLiteral("@alice look")}},
      scanned.addMSecs(125),
      QStringLiteral("carol"),
  };
}

} // namespace

TEST(PRActivitySnapshotTest, RoundTripsThroughJsonText) {
  const PRActivitySnapshot snapshot = sampleSnapshot();
  const QJsonObject object = snapshot.toJson();
  // The keys come back sorted, whatever order the encoder inserted them in.
  EXPECT_EQ(object.keys(), (QStringList{"events", "hasReviewed", "headActor", "pullRequest", "scannedAt", "state"}));
  EXPECT_TRUE(object.value("scannedAt").isDouble());
  EXPECT_EQ(object.value("events").toArray().size(), 2);
  const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
  EXPECT_EQ(PRActivitySnapshot::decode(json::Value::parse(bytes)), snapshot);
}

// An empty event list is treated differently from an absent head actor: it is still written, as an
// empty array, because decoding fails when "events" is missing.
TEST(PRActivitySnapshotTest, AnAbsentHeadActorIsLeftOutAndReadsBackAbsent) {
  PRActivitySnapshot snapshot = sampleSnapshot();
  snapshot.headActor.reset();
  snapshot.events.clear();
  const QJsonObject object = snapshot.toJson();
  EXPECT_FALSE(object.contains("headActor"));
  EXPECT_EQ(object.value("events").toArray().size(), 0);
  EXPECT_EQ(PRActivitySnapshot::decode(json::Value(object, QString())), snapshot);
}

TEST(PRActivitySnapshotTest, ANestedDecodingErrorFailsTheSnapshot) {
  const struct {
    const char *label;
    void (*change)(QJsonObject &);
  } cases[] = {
      {"event with unknown type",
       [](QJsonObject &o) {
         // QJsonObject::value returns a copy, so the edited event must go back into the array and
         // the array back into the object; otherwise the input would stay valid and nothing would
         // throw.
         QJsonArray events = o.value("events").toArray();
         QJsonObject first = events.at(0).toObject();
         first.insert("type", "Comment");
         events.replace(0, first);
         o.insert("events", events);
       }},
      {"missing state", [](QJsonObject &o) { o.remove("state"); }},
      {"missing events", [](QJsonObject &o) { o.remove("events"); }},
      {"hasReviewed as text", [](QJsonObject &o) { o.insert("hasReviewed", "true"); }},
      {"pull request without checks",
       [](QJsonObject &o) {
         // Breaks a member one level down, to show that an error inside the pull request reaches
         // the caller of the snapshot's decode.
         QJsonObject pr = o.value("pullRequest").toObject();
         pr.remove("checks");
         o.insert("pullRequest", pr);
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    // Encoded anew for each case, so that one case's damage cannot cause the next one's error.
    QJsonObject object = sampleSnapshot().toJson();
    c.change(object);
    EXPECT_THROW(PRActivitySnapshot::decode(json::Value(object, QString())), json::DecodingError);
  }
}

// The order of events counts as well: swapping the two is a visible change because their types
// differ.
TEST(PRActivitySnapshotTest, EqualityComparesEveryField) {
  const PRActivitySnapshot base = sampleSnapshot();
  const struct {
    const char *label;
    void (*change)(PRActivitySnapshot &);
  } cases[] = {
      {"events emptied", [](PRActivitySnapshot &s) { s.events.clear(); }},
      {"head actor absent", [](PRActivitySnapshot &s) { s.headActor.reset(); }},
      {"state", [](PRActivitySnapshot &s) { s.state = QStringLiteral("MERGED"); }},
      {"has reviewed", [](PRActivitySnapshot &s) { s.hasReviewed = false; }},
      {"scanned at", [](PRActivitySnapshot &s) { s.scannedAt = s.scannedAt.addMSecs(1); }},
      {"pull request", [](PRActivitySnapshot &s) { s.pullRequest.commentCount += 1; }},
      {"event order", [](PRActivitySnapshot &s) { std::swap(s.events[0], s.events[1]); }},
  };
  // Two separately built samples must be equal, which also needs fixtureNow() to give the same
  // time on both calls.
  EXPECT_EQ(base, sampleSnapshot());
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    PRActivitySnapshot other = base;
    c.change(other);
    EXPECT_NE(other, base);
  }
}
