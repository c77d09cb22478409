/*
 * Paints the popover's small widgets by hand: a text label, a symbol, a spinner, a toolbar button
 * and a thin line, with theme colours looked up at paint time. The label has the most to it: its
 * setters turn the input into a text to report and a twin of it to lay out, and elision, height
 * and painting all wrap that twin through TextFitting, so they agree about where lines break. The
 * wrap is computed anew at each call, so a resize leaves nothing stale. The spinner's timer
 * follows its visibility.
 */
#include "menubar/PopoverControls.h"

#include "menubar/Symbol.h"
#include "menubar/TextFitting.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace zorvane {

// A `maxLines` below 1 counts as 1. The size policy announces height-for-width under the same
// condition as hasHeightForWidth(), so layouts ask for heightForWidth() only where the text can
// take several lines.
ElidedLabel::ElidedLabel(const QFont &font, ZorvaneTheme::Color color, int maxLines, QWidget *parent)
    : QWidget(parent), m_color(color), m_maxLines(std::max(1, maxLines)) {
  setFont(font);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(m_maxLines > 1);
  setSizePolicy(policy);
}

namespace {
// No label is wider than the popover: a thousand characters a line are more than any shows.
QString shownText(const QString &text, int maxLines) {
  // The limit grows with the lines: a label of three lines gets 3000. Multiplying as qsizetype
  // keeps a huge `maxLines` from overflowing int.
  return TextFitting::oneLine(TextFitting::cutEnd(text, 1000 * qsizetype(maxLines)));
}
} // namespace

void ElidedLabel::setText(const QString &text) {
  setShownText(shownText(text, m_maxLines), {});
}

void ElidedLabel::setTextWithCodeSpans(const QString &text) {
  // The text is shortened before it is split, so backticks count towards the limit.
  QList<CodeSpans::Piece> pieces = CodeSpans::split(shownText(text, m_maxLines));
  QString shown;
  for (const CodeSpans::Piece &piece : std::as_const(pieces))
    shown += piece.text;
  // Pieces are kept only when one of them is code: elsewhere in the class an empty m_pieces means
  // plain text.
  if (!CodeSpans::hasCode(pieces))
    pieces.clear();
  setShownText(shown, std::move(pieces));
}

void ElidedLabel::setShownText(const QString &text, QList<CodeSpans::Piece> pieces) {
  // The pieces are compared too, because the same shown text can come with and without code: "run
  // `ls`" and "run ls" both read "run ls".
  if (text == m_text && pieces == m_pieces)
    return;
  m_text = text;
  m_pieces = std::move(pieces);
  m_laidOut.clear();
  // One no-break space replaces one space, so m_laidOut stays as long as m_text and the offsets
  // codeFormats() counts from the pieces hold for it.
  for (const CodeSpans::Piece &piece : std::as_const(m_pieces))
    m_laidOut += piece.code ? QString(piece.text).replace(QLatin1Char(' '), QChar::Nbsp) : piece.text;
  if (m_pieces.isEmpty())
    m_laidOut = m_text;
  setAccessibleName(m_text);
  updateGeometry();
  update();
}

QList<QTextLayout::FormatRange> ElidedLabel::codeFormats() const {
  QList<QTextLayout::FormatRange> formats;
  if (m_pieces.isEmpty())
    return formats;
  QTextCharFormat code;
  code.setFont(ZorvaneTheme::codeFont(font()));
  // Ranges are running sums of piece lengths: "run " followed by the code "git push" gives a range
  // at 4 of length 8.
  int at = 0;
  for (const CodeSpans::Piece &piece : m_pieces) {
    if (piece.code)
      formats.append({at, int(piece.text.size()), code});
    at += int(piece.text.size());
  }
  return formats;
}

TextFitting::Lines ElidedLabel::lines() const {
  return TextFitting::wrap(m_laidOut, codeFormats(), font(), width(), m_maxLines);
}

void ElidedLabel::setAlignment(Qt::Alignment alignment) {
  m_alignment = alignment;
  update();
}

QString ElidedLabel::wholeText() const {
  if (m_pieces.isEmpty())
    return plainToolTip(m_text);
  // The tooltip is rich text here, where runs of spaces would collapse without pre-wrap.
  return QStringLiteral("<p style='white-space:pre-wrap'>") + CodeSpans::toHtml(m_pieces) + QStringLiteral("</p>");
}

bool ElidedLabel::isElided() const {
  return lines().elided;
}

QSize ElidedLabel::sizeHint() const {
  const QFontMetrics metrics(font());
  const int natural = (m_pieces.isEmpty() ? metrics.horizontalAdvance(m_text)
                                          : TextFitting::naturalWidth(m_laidOut, codeFormats(), font())) +
                      1;
  // The preferred width stops at 480. A text 600 pixels wide asks for 480 and, with several lines
  // allowed, for the height it wraps to at that width; a single-line label keeps the height of one
  // line.
  return {std::min(natural, 480), m_maxLines > 1 ? heightForWidth(std::min(natural, 480)) : metrics.height()};
}

QSize ElidedLabel::minimumSizeHint() const {
  return {20, QFontMetrics(font()).height()};
}

int ElidedLabel::heightForWidth(int width) const {
  return TextFitting::wrap(m_laidOut, codeFormats(), font(), width, m_maxLines).height;
}

void ElidedLabel::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setPen(ZorvaneTheme::color(m_color));
  const TextFitting::Lines shown = lines();
  // Without code ranges drawText does all the aligning. A QTextLayout is needed for mixed fonts,
  // and its vertical place is worked out below: 16 pixels of text centred in a label 40 high start
  // at 12.
  if (shown.formats.isEmpty()) {
    p.drawText(rect(), int(m_alignment), shown.text);
    return;
  }
  QTextLayout layout;
  const int height = TextFitting::layOut(layout, shown, font(), width(), m_alignment);
  qreal top = 0;
  if (m_alignment & Qt::AlignVCenter)
    top = (this->height() - height) / 2.0;
  else if (m_alignment & Qt::AlignBottom)
    top = this->height() - height;
  layout.draw(&p, QPointF(0, top));
}

bool ElidedLabel::event(QEvent *event) {
  if (event->type() == QEvent::ToolTip) {
    if (isElided())
      QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), wholeText(), this);
    else
      QToolTip::hideText();
    // Tooltip events end here, cut or not, so QWidget never shows a tip of its own for the label.
    return true;
  }
  return QWidget::event(event);
}

SymbolView::SymbolView(const QString &symbol, int size, ZorvaneTheme::Color color, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_size(size), m_color(color) {
  setFixedSize(size, size);
}

void SymbolView::setSymbol(const QString &symbol) {
  m_symbol = symbol;
  update();
}

void SymbolView::paintEvent(QPaintEvent *) {
  QPainter p(this);
  Symbol::paint(p, m_symbol, rect(), ZorvaneTheme::color(m_color));
}

ProgressSpinner::ProgressSpinner(int size, QWidget *parent) : QWidget(parent), m_size(size) {
  setFixedSize(size, size);
  m_timer.setInterval(80);
  QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
    // Twelve steps of 80 ms make a full turn in 960 ms; m_step stays within 0 to 11.
    m_step = (m_step + 1) % 12;
    update();
  });
  setAccessibleName(QStringLiteral("Loading"));
}

void ProgressSpinner::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The 2-pixel pen reaches one pixel beyond the path, so the inset keeps the ring inside the
  // widget.
  const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
  QColor track = ZorvaneTheme::primaryColor();
  track.setAlphaF(0.2f);
  p.setPen(QPen(track, 2));
  p.drawEllipse(box);
  p.setPen(QPen(ZorvaneTheme::primaryColor(), 2, Qt::SolidLine, Qt::RoundCap));
  // QPainter counts angles in sixteenths of a degree, counter-clockwise from three o'clock, so the
  // negative start turns the arc clockwise: step 3 starts at -1440, a quarter turn on.
  p.drawArc(box, -m_step * 30 * 16, 100 * 16);
}

// The timer runs only while the spinner is shown, so a hidden one causes no wakeups; m_step is
// kept and the turn goes on from there.
void ProgressSpinner::showEvent(QShowEvent *) {
  m_timer.start();
}

void ProgressSpinner::hideEvent(QHideEvent *) {
  m_timer.stop();
}

ToolbarButton::ToolbarButton(const QString &symbol, const QString &help, const QString &title, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol) {
  setText(title);
  setToolTip(help);
  setAccessibleName(help);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  // Hover makes Qt repaint the button when the pointer enters or leaves, which the underMouse()
  // shade in paintEvent() depends on.
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToolbarButton::sizeHint() const {
  if (text().isEmpty())
    return {25, 25};
  const int titleWidth = QFontMetrics(ZorvaneTheme::font(11, QFont::DemiBold)).horizontalAdvance(text());
  // Margin, symbol, gap, title, margin: a title 40 pixels wide gives 71. paintEvent() places the
  // symbol and title by the same numbers, so change both together.
  return {std::max(25, 7 + 13 + 4 + titleWidth + 7), 25};
}

void ToolbarButton::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = ZorvaneTheme::raisedSurfaceColor();
  // Pressed wins over hovered. The shade moves away from the background's end of the scale:
  // lighter in a dark scheme, darker in a light one.
  if (isDown())
    fill = ZorvaneTheme::scheme(palette()) == ZorvaneTheme::Scheme::dark ? fill.lighter(130) : fill.darker(110);
  else if (underMouse())
    fill = ZorvaneTheme::scheme(palette()) == ZorvaneTheme::Scheme::dark ? fill.lighter(115) : fill.darker(104);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), 7, 7);
  p.fillPath(shape, fill);
  if (hasFocus() && m_keyboardFocus) {
    p.setPen(QPen(ZorvaneTheme::primaryColor(), 1.5));
    p.drawPath(shape);
  }
  const QColor color = ZorvaneTheme::secondaryForegroundColor();
  const int symbolSize = 13;
  if (text().isEmpty()) {
    // An inset of 6 on each side of the 25-pixel button leaves 13, the symbol's size beside a
    // title.
    Symbol::paint(p, m_symbol, QRectF(rect()).adjusted(6, 6, -6, -6), color);
    return;
  }
  Symbol::paint(p, m_symbol, QRectF(7, (height() - symbolSize) / 2.0, symbolSize, symbolSize), color);
  p.setFont(ZorvaneTheme::font(11, QFont::DemiBold));
  p.setPen(color);
  p.drawText(QRect(7 + symbolSize + 4, 0, width() - 7 - symbolSize - 4, height()), Qt::AlignLeft | Qt::AlignVCenter,
             text());
}

void ToolbarButton::focusInEvent(QFocusEvent *event) {
  // The ring marks keyboard navigation only, not the focus a window gives its first button.
  m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  QAbstractButton::focusInEvent(event);
}

Divider::Divider(QWidget *parent) : QWidget(parent) {
  setFixedHeight(1);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), ZorvaneTheme::borderColor());
}

} // namespace zorvane
