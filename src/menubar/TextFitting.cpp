#include "menubar/TextFitting.h"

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
  // Most texts have nothing to replace: share them rather than copy.
  if (std::none_of(text.cbegin(), text.cend(), breaksLine))
    return text;
  QString result = text;
  for (QChar &ch : result) {
    if (breaksLine(ch))
      ch = QLatin1Char(' ');
  }
  return result;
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
