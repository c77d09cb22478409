#include "menubar/CodeSpans.h"

#include <gtest/gtest.h>

#include <ostream>

namespace zorvane::CodeSpans {
// Readable pieces in a failure message.
void PrintTo(const Piece &piece, std::ostream *out) {
  *out << (piece.code ? "code:" : "text:") << '"' << piece.text.toStdString() << '"';
}
} // namespace zorvane::CodeSpans

namespace zorvane {
namespace {

using CodeSpans::Piece;

Piece text(const char *t) {
  return {QString::fromUtf8(t), false};
}
Piece code(const char *t) {
  return {QString::fromUtf8(t), true};
}

TEST(CodeSpans, SplitsAtPairedBackticksAndKeepsTheRestAsWritten) {
  const struct {
    const char *text;
    QList<Piece> pieces;
  } cases[] = {
      {"Run `gh auth login` in a terminal.", {text("Run "), code("gh auth login"), text(" in a terminal.")}},
      {"`gh` or `git`", {code("gh"), text(" or "), code("git")}},
      {"No code here", {text("No code here")}},
      {"", {}},
      {"One ` backtick", {text("One ` backtick")}},
      // The last backtick has no partner; the pair before it still counts.
      {"Run `gh` or `git", {text("Run "), code("gh"), text(" or `git")}},
      // Nothing between a pair: no command to show, so the backticks stay.
      {"Empty `` pair", {text("Empty `` pair")}},
      {"`` then `gh`", {text("`` then "), code("gh")}},
      {"``` odd", {text("``` odd")}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CodeSpans::split(QString::fromUtf8(c.text)), c.pieces);
  }
}

TEST(CodeSpans, HtmlEscapesEverythingAndKeepsACommandOnOneLine) {
  const QList<Piece> pieces = CodeSpans::split(QStringLiteral("Use `a b<c>` & <i>x</i>"));
  EXPECT_TRUE(CodeSpans::hasCode(pieces));
  EXPECT_EQ(CodeSpans::toHtml(pieces), QStringLiteral("Use <code>a&nbsp;b&lt;c&gt;</code> &amp; &lt;i&gt;x&lt;/i&gt;"));
  EXPECT_FALSE(CodeSpans::hasCode(CodeSpans::split(QStringLiteral("One ` backtick"))));
}

} // namespace
} // namespace zorvane
