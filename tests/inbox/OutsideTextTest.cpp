/*
 * Checks the cleaning of text that comes from outside: bidirectional controls are removed, NUL
 * becomes the replacement character, and other text passes through unchanged without a copy.
 */
#include "inbox/OutsideText.h"

#include <gtest/gtest.h>

#include <string_view>

#include "support/QtPrinters.h"

using namespace zorvane;
using namespace std::literals;

TEST(OutsideText, BidiControlsGoAndNulIsReplaced) {
  const std::pair<std::u16string_view, std::u16string_view> cases[] = {
      {u"Fix \u202Egnp.exe\u202C"sv, u"Fix gnp.exe"sv},
      {u"\u202A\u202B\u202C\u202D\u202E"sv, u""sv},
      {u"a\u2066b\u2067c\u2068d\u2069e"sv, u"abcde"sv},
      {u"cut\0here\0"sv, u"cut\uFFFDhere\uFFFD"sv},
      // Marks that right-to-left text needs stay, and so do the neighbours of the ranges.
      {u"\u05D0\u200F (1) \u200E\u061C"sv, u"\u05D0\u200F (1) \u200E\u061C"sv},
      {u"\u2029\u202F\u2065\u206A"sv, u"\u2029\u202F\u2065\u206A"sv},
      {u"emoji \U0001F600 stays"sv, u"emoji \U0001F600 stays"sv},
      {u""sv, u""sv},
  };
  for (const auto &[text, shown] : cases) {
    // The length is passed because a NUL would otherwise end the text: "cut\0here\0" has 9 units,
    // not 3.
    const QString input = QString::fromUtf16(text.data(), qsizetype(text.size()));
    SCOPED_TRACE(input.toStdString());
    EXPECT_EQ(OutsideText::neutralized(input), QString::fromUtf16(shown.data(), qsizetype(shown.size())));
  }
}

TEST(OutsideText, TextWithNothingToChangeIsNotCopied) {
  const QString text = QStringLiteral("acme/web#42 \u00B7 octocat");
  // Compares the addresses of the data, not the text. QString shares its data between copies, so
  // equal addresses show that no new string was built.
  EXPECT_EQ(OutsideText::neutralized(text).constData(), text.constData());
}
