/*
 * Compares plainText with the expected visible text for a table of short Markdown inputs. Markers
 * without a partner, incomplete links, raw HTML and unknown entities must come back unchanged, as
 * must block syntax such as headings.
 */
#include "notifications/InlineMarkdown.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

using zorvane::InlineMarkdown::plainText;

TEST(InlineMarkdownTest, InlineSyntaxReducesToItsVisibleText) {
  std::vector<std::pair<QString, QString>> cases = {
      {"*em* and _em_ and **strong** and __strong__", "em and em and strong and strong"},
      {"***both*** and ~~struck~~ and ~one~", "both and struck and one"},
      {"**unclosed and *half", "**unclosed and *half"},
      {"snake_case_name and 2*3*4", "snake_case_name and 234"},
      {"*foo**bar**baz*", "foobarbaz"},
      {"a * b * c", "a * b * c"},
      {"`code *not em*` and ``a ` tick``", "code *not em* and a ` tick"},
      {"`unclosed code", "`unclosed code"},
      {"[link *text*](https://x.test \"title\") ![alt](img.png)", "link text alt"},
      {"[not a link] and [ref][1] and [a](b", "[not a link] and [ref][1] and [a](b"},
      {"[outer [inner](u)](v)", "[outer inner](v)"},
      {"<https://example.com/x> and <me@example.com>", "https://example.com/x and me@example.com"},
      {"<b>raw html</b> and a < b", "<b>raw html</b> and a < b"},
      {"\\*escaped\\* \\_too\\_ and \\a", "*escaped* _too_ and \\a"},
      {"&amp; &lt;tag&gt; &#65;&#x42; &bogus; & alone", "& <tag> AB &bogus; & alone"},
      {"line one  \nline two\\\nthree", "line one  \nline two\nthree"},
      {"# heading and - list stay", "# heading and - list stay"},
  };
  // Link destinations nest parentheses at most 32 deep; deeper ones are text.
  const auto nested = [](int depth) {
    // The one extra closing parenthesis ends the link itself: nested(1) gives "[a]((x))".
    return QStringLiteral("[a](") + QString(depth, '(') + QStringLiteral("x") + QString(depth + 1, ')');
  };
  // These two rows sit on either side of the limit: at 32 the input is still a link and leaves its
  // text "a", while at 33 the whole input comes back as it was.
  cases.push_back({nested(32), "a"});
  cases.push_back({nested(33), nested(33)});
  for (const auto &[markdown, expected] : cases) {
    SCOPED_TRACE(markdown.toStdString());
    EXPECT_EQ(plainText(markdown), expected);
  }
}
