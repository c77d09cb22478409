/*
 * Draws and drives a one-of-many selector without child widgets. segmentRect is the single source
 * of geometry for both painting and mouse hits, so what is drawn and what is clickable agree.
 * Mouse and key input both end in setCurrentIndex, which alone changes the selection, repaints and
 * emits the signal.
 */
#include "settings/SegmentedPicker.h"

#include "menubar/ZorvaneTheme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace zorvane {

SegmentedPicker::SegmentedPicker(QStringList segments, QWidget *parent)
    : QWidget(parent), m_segments(std::move(segments)) {
  // Strong focus accepts both Tab and clicks; without focus the arrow keys would not reach
  // keyPressEvent.
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SegmentedPicker::setCurrentIndex(int index) {
  // Choosing the current segment again emits nothing, so a listener that sets the index back does
  // not loop.
  if (index < 0 || index >= count() || index == m_current)
    return;
  m_current = index;
  update();
  Q_EMIT currentChanged(index);
}

QRect SegmentedPicker::segmentRect(int index) const {
  const int inner = width() - 4;
  // Multiplying before dividing spreads the rounding remainder and leaves no gaps. At width 104
  // with three segments, inner is 100 and the edges fall at 2, 35, 68 and 102, giving widths 33,
  // 33 and 34.
  const int left = 2 + inner * index / std::max(1, count());
  const int right = 2 + inner * (index + 1) / std::max(1, count());
  return QRect(left, 2, right - left, height() - 4);
}

QSize SegmentedPicker::sizeHint() const {
  int widest = 0;
  for (const QString &segment : m_segments)
    widest = std::max(widest, fontMetrics().horizontalAdvance(segment));
  // All segments get the widest label's width, measured in the widget's own font, plus 28 for
  // padding; the final 4 is the margin segmentRect takes off.
  return QSize((widest + 28) * count() + 4, fontMetrics().height() + 14);
}

void SegmentedPicker::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(ZorvaneTheme::borderColor(), 1));
  p.setBrush(ZorvaneTheme::raisedSurfaceColor());
  p.drawRoundedRect(frame, 7, 7);
  for (int i = 0; i < count(); ++i) {
    const QRect area = segmentRect(i);
    const bool selected = i == m_current;
    if (selected) {
      p.setPen(Qt::NoPen);
      p.setBrush(ZorvaneTheme::primaryColor());
      p.drawRoundedRect(QRectF(area), 5, 5);
    } else if (i > 0 && i - 1 != m_current) {
      // A divider is left out on either side of the selected segment: with three segments and the
      // first selected, only the one before the third is drawn.
      p.setPen(QPen(ZorvaneTheme::borderColor(), 1));
      p.drawLine(QPointF(area.left() + 0.5, area.top() + 5), QPointF(area.left() + 0.5, area.bottom() - 4));
    }
    QFont font = this->font();
    font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
    p.setFont(font);
    p.setPen(selected ? palette().color(QPalette::HighlightedText) : ZorvaneTheme::foregroundColor());
    p.drawText(area, Qt::AlignCenter, m_segments[i]);
  }
  if (hasFocus()) {
    p.setPen(QPen(ZorvaneTheme::primaryColor(), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame.adjusted(1, 1, -1, -1), 6, 6);
  }
}

void SegmentedPicker::mousePressEvent(QMouseEvent *event) {
  for (int i = 0; i < count(); ++i) {
    if (segmentRect(i).contains(event->position().toPoint())) {
      setCurrentIndex(i);
      return;
    }
  }
}

void SegmentedPicker::keyPressEvent(QKeyEvent *event) {
  switch (event->key()) {
  case Qt::Key_Left:
    setCurrentIndex(std::max(0, m_current - 1));
    return;
  case Qt::Key_Right:
    // At the last segment this yields the current index, and with no segments it yields -1;
    // setCurrentIndex ignores both.
    setCurrentIndex(std::min(count() - 1, m_current + 1));
    return;
  default:
    QWidget::keyPressEvent(event);
  }
}

} // namespace zorvane
