#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

namespace zorvane::TextFitting {

// Text from GitHub or the user on one line: line breaks, tabs and other control characters become
// spaces, so a title can neither grow the card nor hide text after a break; bidirectional controls
// go and NUL shows as U+FFFD (OutsideText::neutralized), so it shows in the order it was written.
QString oneLine(const QString &text);

// The first `keep` characters of `text` and an ellipsis, when it is longer; for texts that may be
// far longer than anything shows of them, cut before they are measured. A surrogate pair is kept
// whole.
QString cutEnd(const QString &text, qsizetype keep);
// The first and the last `keep` characters of `text` with an ellipsis between them, when it is
// longer than both, for texts shortened in their middle when shown.
QString cutMiddle(const QString &text, qsizetype keep);

struct Lines {
  QString text; // the lines, separated by U+2028, the last one elided when text was cut
  int height = 0;
  int count = 0;
  bool elided = false;
  // The ranges of `text` in another font, when the text had any.
  QList<QTextLayout::FormatRange> formats;
};

// Word-wraps `text` into at most `maxLines` lines of `width`, ending in an ellipsis when it does
// not fit. An empty text takes one empty line.
Lines wrap(const QString &text, const QFont &font, int width, int maxLines);
// The same for a text with ranges in other fonts (`formats`), such as commands in the code face;
// the lines keep the ranges, and a range that reaches the cut gives the ellipsis its font.
Lines wrap(const QString &text, const QList<QTextLayout::FormatRange> &formats, const QFont &font, int width,
           int maxLines);

// The width of `text` on one line, its `formats` ranges in their fonts.
int naturalWidth(const QString &text, const QList<QTextLayout::FormatRange> &formats, const QFont &font);

// Lays out the lines of `wrap` in `layout`, one line each, from the top of a box `width` wide,
// aligned horizontally as `alignment` says. Returns their height.
int layOut(QTextLayout &layout, const Lines &lines, const QFont &font, int width, Qt::Alignment alignment);

} // namespace zorvane::TextFitting
