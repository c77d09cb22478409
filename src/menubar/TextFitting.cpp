#include "menubar/TextFitting.h"

#include <QFontMetrics>
#include <QTextLayout>

namespace zorvane::TextFitting {

QString oneLine(const QString &text) {
  QString result = text;
  for (QChar &ch : result) {
    if (ch.category() == QChar::Other_Control || ch == QChar::LineSeparator || ch == QChar::ParagraphSeparator)
      ch = QLatin1Char(' ');
  }
  return result;
}

Lines wrap(const QString &text, const QFont &font, int width, int maxLines) {
  const QFontMetrics metrics(font);
  Lines result;
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  QStringList lines;
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid())
      break;
    line.setLineWidth(width);
    if (lines.size() + 1 == maxLines) {
      // The last allowed line takes the rest of the text, cut with an ellipsis.
      const QString rest = text.mid(line.textStart());
      const QString elided = metrics.elidedText(rest, Qt::ElideRight, width);
      result.elided = elided != rest;
      lines << elided;
      break;
    }
    lines << text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  if (lines.isEmpty())
    lines << QString();
  result.text = lines.join(QChar::LineSeparator);
  result.count = int(lines.size());
  result.height = result.count * metrics.lineSpacing() - metrics.leading();
  return result;
}

} // namespace zorvane::TextFitting
