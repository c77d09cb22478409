/*
 * Fits text into limited space: it cleans text to one line, cuts it by length, or wraps it with
 * QTextLayout into a bounded number of lines. Both wrap functions fill a Lines whose breaks are
 * already fixed as U+2028, and layOut later sets those lines without wrapping them again, so it
 * needs the same font and width that wrap was given. Font ranges travel as offsets into the text,
 * so a step that trims or cuts the text has to move them along. Nothing is kept between calls.
 */
#include "menubar/TextFitting.h"

#include "inbox/OutsideText.h"

#include <QFontMetrics>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zorvane::TextFitting {

namespace {
bool breaksLine(QChar ch) {
  const char16_t u = ch.unicode();
  return u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == QChar::LineSeparator || u == QChar::ParagraphSeparator;
}
} // namespace

// Replacement is one character for one, so offsets into the neutralized text stay valid; "a\r\nb"
// ends up with two spaces between the letters.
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

// `keep` counts UTF-16 units, and the ellipsis comes on top of it. With keep 5 and a surrogate
// pair at units 4 and 5, the cut moves back to 4, so the result is four units and the ellipsis.
QString cutEnd(const QString &text, qsizetype keep) {
  if (text.size() <= keep)
    return text;
  return text.left(boundary(text, keep)) + ellipsis;
}

QString cutMiddle(const QString &text, qsizetype keep) {
  if (text.size() <= 2 * keep)
    return text;
  // For 100 units and keep 10 the tail starts at 90. If 90 is the low half of a pair, the tail
  // starts at 91 instead: the head moves back from a split pair, the tail moves past it, and
  // neither shows half of one.
  const qsizetype tail = text.size() - keep;
  return text.left(boundary(text, keep)) + ellipsis + text.mid(boundary(text, tail) == tail ? tail : tail + 1);
}

namespace {

using FormatRanges = QList<QTextLayout::FormatRange>;
using Span = std::pair<qsizetype, qsizetype>;

void prepare(QTextLayout &layout, const QString &text, const FormatRanges &formats, const QFont &font,
             QTextOption::WrapMode wrapMode) {
  layout.setText(text);
  layout.setFont(font);
  layout.setFormats(formats);
  QTextOption option;
  option.setWrapMode(wrapMode);
  layout.setTextOption(option);
}

// Where each of at most `maxLines` lines `width` wide starts and ends; `more` when text is left over.
std::vector<Span> lineSpans(QTextLayout &layout, int width, int maxLines, bool &more) {
  std::vector<Span> spans;
  more = false;
  layout.beginLayout();
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid())
      break;
    // The line past the limit is created just to learn whether text remains. It gets no width and
    // no span.
    if (qsizetype(spans.size()) == maxLines) {
      more = true;
      break;
    }
    // The width has to be set before the span is read, as it decides how much text the line takes
    // and where the next one starts.
    line.setLineWidth(width);
    spans.emplace_back(line.textStart(), line.textStart() + line.textLength());
  }
  layout.endLayout();
  return spans;
}

} // namespace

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
  QTextLayout layout;
  prepare(layout, text, {}, font, QTextOption::WrapAtWordBoundaryOrAnywhere);
  bool more = false;
  const std::vector<Span> spans = lineSpans(layout, width, maxLines, more);
  QStringList lines;
  for (const auto &[from, to] : spans)
    lines << text.mid(from, to - from).trimmed();
  // Needs a last line to replace, so maxLines must be at least 1.
  if (more) {
    // The last allowed line takes the rest of the text, cut with an ellipsis.
    lines.last() = metrics.elidedText(text.mid(spans.back().first), Qt::ElideRight, width);
    result.elided = true;
  }
  if (lines.isEmpty())
    lines << QString();
  result.text = lines.join(QChar::LineSeparator);
  result.count = int(lines.size());
  // Leading lies between lines, not below the last. With a line spacing of 17 and a leading of 1,
  // three lines take 3 * 17 - 1 = 50, and one line takes 16, the same as metrics.height() above.
  result.height = result.count * metrics.lineSpacing() - metrics.leading();
  return result;
}

namespace {

// text[from, to) and the parts of its ranges inside it, appended to `out`.
void appendStyled(Lines &out, const QString &text, const FormatRanges &formats, qsizetype from, qsizetype to) {
  // Taken before the text is appended, while out.text.size() is still where the piece will start.
  // With 5 characters in `out` and from = 12, shift is -7, so a range over 10 to 18 is clipped to
  // 12 to 18 and lands at 5 with length 6.
  const qsizetype shift = out.text.size() - from;
  out.text += QStringView(text).mid(from, to - from);
  for (const QTextLayout::FormatRange &range : formats) {
    const qsizetype start = std::max<qsizetype>(range.start, from);
    const qsizetype end = std::min<qsizetype>(qsizetype(range.start) + range.length, to);
    if (start < end)
      out.formats.append({int(start + shift), int(end - start), range.format});
  }
}

// [from, to) without the white space at either end.
Span trimmed(const QString &text, qsizetype from, qsizetype to) {
  // Works on offsets rather than on a trimmed copy, so the caller can still match the result
  // against the ranges. Text that is all white space gives an empty span.
  while (from < to && text[from].isSpace())
    ++from;
  while (to > from && text[to - 1].isSpace())
    --to;
  return {from, to};
}

// The ranges of text[from, …), counted from `from`.
FormatRanges shifted(const FormatRanges &formats, qsizetype from) {
  FormatRanges result;
  for (QTextLayout::FormatRange range : formats) {
    const qsizetype end = qsizetype(range.start) + range.length;
    if (end <= from)
      continue;
    // The start is clipped first because the length is counted from it. With from = 10, a range
    // over 6 to 14 becomes start 0, length 4, and one over 12 to 15 becomes start 2, length 3.
    range.start = int(std::max<qsizetype>(range.start, from) - from);
    range.length = int(end - from - range.start);
    result.append(range);
  }
  return result;
}

// The rest of the text from `from` on one line of `width`, cut with an ellipsis.
void appendElided(Lines &out, const QString &text, const FormatRanges &formats, const QFont &font, qsizetype from,
                  int width) {
  // Which font the ellipsis gets is known after the cut, so room is kept for the widest candidate:
  // with a width of 200 and a widest ellipsis of 12, the text gets 188.
  int reserve = QFontMetrics(font).horizontalAdvance(ellipsis);
  for (const QTextLayout::FormatRange &range : formats)
    reserve = std::max(reserve, QFontMetrics(range.format.font()).horizontalAdvance(ellipsis));
  QTextLayout rest;
  prepare(rest, text.mid(from), shifted(formats, from), font, QTextOption::WrapAnywhere);
  rest.beginLayout();
  QTextLine line = rest.createLine();
  line.setLineWidth(std::max(0, width - reserve));
  const qsizetype fits = line.textLength();
  rest.endLayout();
  // `fits` counts from the start of `rest`, so `from` is added to get back to offsets in `text`.
  // Trimming keeps a space from standing before the ellipsis.
  const auto [start, end] = trimmed(text, from, from + fits);
  appendStyled(out, text, formats, start, end);
  out.text += ellipsis;
  // The ellipsis continues a command in the command's font.
  for (const QTextLayout::FormatRange &range : formats) {
    // Looks for the range that covers the last kept character, at end - 1. If nothing was kept,
    // the ellipsis stays in the base font.
    if (end > start && range.start < end && qsizetype(range.start) + range.length >= end) {
      out.formats.append({int(out.text.size() - 1), 1, range.format});
      break;
    }
  }
}

} // namespace

Lines wrap(const QString &text, const FormatRanges &formats, const QFont &font, int width, int maxLines) {
  if (formats.isEmpty())
    return wrap(text, font, width, maxLines);
  QTextLayout layout;
  prepare(layout, text, formats, font, QTextOption::WrapAtWordBoundaryOrAnywhere);
  bool more = false;
  const std::vector<Span> spans = lineSpans(layout, width, maxLines, more);
  Lines result;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    // The separator goes in before the piece, so that appendStyled counts it when it moves the
    // ranges.
    if (i > 0)
      result.text += QChar(QChar::LineSeparator);
    if (more && i + 1 == spans.size()) {
      appendElided(result, text, formats, font, spans[i].first, width);
      result.elided = true;
    } else {
      const auto [from, to] = trimmed(text, spans[i].first, spans[i].second);
      appendStyled(result, text, formats, from, to);
    }
  }
  result.count = std::max(1, int(spans.size()));
  QTextLayout measured;
  // Ranges in other fonts can make lines taller than the base font, so the height is measured by a
  // real layout of the finished lines. Alignment does not change it.
  result.height = layOut(measured, result, font, width, Qt::AlignLeft);
  return result;
}

int naturalWidth(const QString &text, const FormatRanges &formats, const QFont &font) {
  QTextLayout layout;
  prepare(layout, text, formats, font, QTextOption::ManualWrap);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  // Asks for as many columns as there are characters, so the line is not limited by a width.
  // Rounding up afterwards keeps a box of the returned width from being a fraction too narrow.
  line.setNumColumns(int(text.size()));
  const qreal width = line.naturalTextWidth();
  layout.endLayout();
  return int(std::ceil(width));
}

// ManualWrap breaks at the U+2028 separators and nowhere else, which keeps the lines as wrap chose
// them. The caller's `layout` holds the positioned lines afterwards, ready to draw.
int layOut(QTextLayout &layout, const Lines &lines, const QFont &font, int width, Qt::Alignment alignment) {
  prepare(layout, lines.text, lines.formats, font, QTextOption::ManualWrap);
  const int leading = QFontMetrics(font).leading();
  qreal y = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    qreal x = 0;
    if (alignment & Qt::AlignHCenter)
      x = (width - line.naturalTextWidth()) / 2;
    else if (alignment & Qt::AlignRight)
      x = width - line.naturalTextWidth();
    line.setPosition(QPointF(x, y));
    y += line.height() + leading;
  }
  layout.endLayout();
  // The loop adds leading after the last line too, so it is taken off once, which matches the
  // height of the plain wrap.
  return int(std::ceil(y - (layout.lineCount() > 0 ? leading : 0)));
}

} // namespace zorvane::TextFitting
