/*
 * Checks the mailto link for feedback by parsing it back with QUrlQuery, so the assertions see the
 * subject and body as a mail program would decode them.
 */
#include "app/Feedback.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace zorvane;

namespace {

QString body(const QUrl &url) {
  return QUrlQuery(url).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
}

} // namespace

TEST(Feedback, LinkNamesVersionBuildAndSystem) {
  const InfoDictionary info(
      {{"CFBundleShortVersionString", QStringLiteral("1.4.2")}, {"CFBundleVersion", QStringLiteral("88")}});
  const QUrl url =
      Feedback::mailURL(info, QStringLiteral("Debian GNU/Linux 12 (bookworm)"), QStringLiteral("hi@example.org"));
  EXPECT_EQ(url.scheme(), "mailto");
  EXPECT_EQ(url.path(), "hi@example.org");
  const QUrlQuery query(url);
  const auto items = query.queryItems(QUrl::FullyDecoded);
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0], qMakePair(QStringLiteral("subject"), QStringLiteral("Zorvane feedback")));
  EXPECT_EQ(items[1].first, "body");
  EXPECT_EQ(body(url), "\n\n---\nZorvane 1.4.2 (88)\nDebian GNU/Linux 12 (bookworm)");
}

TEST(Feedback, MissingOrNonTextVersionsReadDev) {
  // One key holds a bool and the other is absent, and both fall back to "dev".
  const InfoDictionary info({{"CFBundleVersion", true}});
  EXPECT_EQ(body(Feedback::mailURL(info, QStringLiteral("sys"), QStringLiteral("a@b.c"))),
            "\n\n---\nZorvane dev (dev)\nsys");
}

TEST(Feedback, SeparatorsInTheSystemLineStayInsideTheBody) {
  // Unless "&", "=", "+" and "#" are percent-encoded, this text would end the body early and add a
  // second subject. Hence the check on the decoded ending and on the number of subjects.
  const QUrl url = Feedback::mailURL(InfoDictionary(), QStringLiteral("A&subject=x+y #1"), QStringLiteral("a@b.c"));
  EXPECT_TRUE(body(url).endsWith("\nA&subject=x+y #1"));
  EXPECT_EQ(QUrlQuery(url).allQueryItemValues(QStringLiteral("subject")).size(), 1);
  EXPECT_FALSE(Feedback::currentMailURL().isEmpty());
}
