#pragma once

#include <QFont>
#include <QString>

namespace zorvane::TextFitting {

// Text from GitHub or the user on one line: line breaks, tabs and other control characters become
// spaces, so a title can neither grow the card nor hide text after a break.
QString oneLine(const QString &text);

struct Lines {
  QString text; // the lines, separated by U+2028, the last one elided when text was cut
  int height = 0;
  int count = 0;
  bool elided = false;
};

// Word-wraps `text` into at most `maxLines` lines of `width`, ending in an ellipsis when it does
// not fit. An empty text takes one empty line.
Lines wrap(const QString &text, const QFont &font, int width, int maxLines);

} // namespace zorvane::TextFitting
