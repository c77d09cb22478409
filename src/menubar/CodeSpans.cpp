/*
 * Cuts text at its backtick pairs into text and code pieces with split(), which toHtml() then
 * turns into rich text, escaping each piece on its own.
 */
#include "menubar/CodeSpans.h"

#include <algorithm>

namespace zorvane::CodeSpans {

namespace {
void appendText(QList<Piece> &pieces, QStringView text) {
  if (text.isEmpty())
    return;
  if (!pieces.isEmpty() && !pieces.back().code)
    pieces.back().text += text;
  else
    pieces.append({text.toString(), false});
}
} // namespace

QList<Piece> split(const QString &text) {
  QList<Piece> pieces;
  const QChar tick(u'`');
  qsizetype from = 0; // the first character not yet taken
  while (true) {
    // "Run `gh` now" gives open = 4 and close = 7: text "Run ", code "gh", then from = 8 leaves "
    // now" for the append after the loop.
    const qsizetype open = text.indexOf(tick, from);
    const qsizetype close = open < 0 ? -1 : text.indexOf(tick, open + 1);
    if (close < 0)
      break;
    if (close == open + 1) {
      // An empty pair goes in with the text before it: "a``b" adds "a``" here, and the final "b"
      // joins that same piece.
      appendText(pieces, QStringView(text).mid(from, close + 1 - from));
    } else {
      appendText(pieces, QStringView(text).mid(from, open - from));
      pieces.append({text.mid(open + 1, close - open - 1), true});
    }
    from = close + 1;
  }
  appendText(pieces, QStringView(text).mid(from));
  return pieces;
}

bool hasCode(const QList<Piece> &pieces) {
  return std::any_of(pieces.cbegin(), pieces.cend(), [](const Piece &piece) { return piece.code; });
}

QString toHtml(const QList<Piece> &pieces) {
  QString html;
  for (const Piece &piece : pieces) {
    // Escaping comes before the spaces are replaced; the other way round, the ampersand of each
    // inserted entity would be escaped too and show as text.
    QString escaped = piece.text.toHtmlEscaped();
    if (piece.code)
      html += QStringLiteral("<code>") + escaped.replace(QLatin1Char(' '), QStringLiteral("&nbsp;")) +
              QStringLiteral("</code>");
    else
      html += escaped;
  }
  return html;
}

} // namespace zorvane::CodeSpans
