#include "menubar/TextFitting.h"

#include "inbox/OutsideText.h"

#include <QFontMetrics>
#include <QTextLayout>

#include <algorithm>

namespace zorvane::TextFitting {

namespace {
bool breaksLine(QChar ch) {
  const char16_t u = ch.unicode();
  return u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == QChar::LineSeparator || u == QChar::ParagraphSeparator;
}
} // namespace

QString oneLine(const QString &text) {
  QString result = OutsideText::neutralized(text);
  // Most texts have nothing to replace: share them rather than copy.
  if (std::none_of(result.cbegin(), result.cend(), breaksLine))
    return result;
  for (QChar &ch : result) {
    if (breaksLine(ch))
      ch = QLatin1Char(' ');
  }
  return result;
}

namespace {
// `at`, moved back off the low half of a surrogate pair.
qsizetype boundary(const QString &text, qsizetype at) {
  return at > 0 && at < text.size() && text[at].isLowSurrogate() && text[at - 1].isHighSurrogate() ? at - 1 : at;
}
const QChar ellipsis(0x2026);
} // namespace

QString cutEnd(const QString &text, qsizetype keep) {
  if (text.size() <= keep)
    return text;
  return text.left(boundary(text, keep)) + ellipsis;
}

QString cutMiddle(const QString &text, qsizetype keep) {
  if (text.size() <= 2 * keep)
    return text;
  const qsizetype tail = text.size() - keep;
  return text.left(boundary(text, keep)) + ellipsis + text.mid(boundary(text, tail) == tail ? tail : tail + 1);
}

Lines wrap(const QString &text, const QFont &font, int width, int maxLines) {
  const QFontMetrics metrics(font);
  Lines result;
  // One line that fits needs no layout.
  if (metrics.horizontalAdvance(text) <= width) {
    result.text = text;
    result.count = 1;
    result.height = metrics.height();
    return result;
  }
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  QStringList lines;
  qsizetype lastStart = 0;
  bool more = false;
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid())
      break;
    if (lines.size() == maxLines) {
      more = true;
      break;
    }
    line.setLineWidth(width);
    lastStart = line.textStart();
    lines << text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  if (more) {
    // The last allowed line takes the rest of the text, cut with an ellipsis.
    lines.last() = metrics.elidedText(text.mid(lastStart), Qt::ElideRight, width);
    result.elided = true;
  }
  if (lines.isEmpty())
    lines << QString();
  result.text = lines.join(QChar::LineSeparator);
  result.count = int(lines.size());
  result.height = result.count * metrics.lineSpacing() - metrics.leading();
  return result;
}

} // namespace zorvane::TextFitting
