/*
 * Paints a checkable button as a label with a switch at the right, and leaves clicks, keys and the
 * checked state to QAbstractButton. The size hints and the painting share the track size and the
 * gap, so a change to the layout must be made in both.
 */
#include "settings/SettingsToggle.h"

#include "menubar/ZorvaneTheme.h"

#include <QPainter>

namespace zorvane {

namespace {

constexpr QSize trackSize{34, 20};
constexpr int gap = 12;

} // namespace

SettingsToggle::SettingsToggle(const QString &text, QWidget *parent) : QAbstractButton(parent) {
  setCheckable(true);
  setText(text);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
}

QSize SettingsToggle::sizeHint() const {
  // At this width paintEvent has the text's width plus 2 pixels for the label, so nothing is
  // elided. The extra 4 are a 2-pixel margin on either side of the content.
  return QSize(fontMetrics().horizontalAdvance(text()) + gap + trackSize.width() + 4,
               std::max(fontMetrics().height(), trackSize.height()) + 4);
}

// Leaves the label's width out, as paintEvent elides text that doesn't fit.
QSize SettingsToggle::minimumSizeHint() const {
  return QSize(trackSize.width() + 4, sizeHint().height());
}

bool SettingsToggle::hitButton(const QPoint &pos) const {
  return rect().contains(pos);
}

void SettingsToggle::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool enabled = isEnabled();
  if (!enabled)
    p.setOpacity(0.45);

  const QRectF track(width() - trackSize.width() - 2, (height() - trackSize.height()) / 2.0, trackSize.width(),
                     trackSize.height());
  const QRect textArea(0, 0, static_cast<int>(track.left()) - gap, height());
  // The active group is used in every state, so a disabled toggle is dimmed by the opacity alone.
  p.setPen(palette().color(QPalette::Active, QPalette::WindowText));
  p.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter,
             fontMetrics().elidedText(text(), Qt::ElideRight, textArea.width()));

  const qreal radius = track.height() / 2.0;
  if (isChecked()) {
    p.setPen(Qt::NoPen);
    p.setBrush(ZorvaneTheme::primaryColor());
  } else {
    p.setPen(QPen(ZorvaneTheme::secondaryForegroundColor(), 1));
    p.setBrush(ZorvaneTheme::raisedSurfaceColor());
  }
  // The half-pixel inset keeps the 1-pixel outline inside the track.
  p.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);

  const qreal knob = track.height() - 6;
  // In a widget 200 wide the track runs from 164 to 198 and the knob is 14, so it starts at 181
  // when on and 167 when off.
  const qreal x = isChecked() ? track.right() - 3 - knob : track.left() + 3;
  p.setPen(Qt::NoPen);
  p.setBrush(isChecked() ? QColor(Qt::white) : ZorvaneTheme::secondaryForegroundColor());
  p.drawEllipse(QRectF(x, track.top() + 3, knob, knob));

  if (hasFocus()) {
    p.setOpacity(1);
    p.setPen(QPen(ZorvaneTheme::primaryColor(), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(track.adjusted(-2.5, -2.5, 2.5, 2.5), radius + 2.5, radius + 2.5);
  }
}

} // namespace zorvane
