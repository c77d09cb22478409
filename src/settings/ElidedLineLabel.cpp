/*
 * Draws one line of text that is passed through OutsideText::neutralized once, on construction;
 * drawing, measuring, tooltip and accessible name all use that result, and elision is worked out
 * anew for the current width.
 */
#include "settings/ElidedLineLabel.h"

#include "inbox/OutsideText.h"
#include "menubar/ZorvaneTheme.h"

#include <QPainter>

namespace zorvane {

ElidedLineLabel::ElidedLineLabel(QString text, Qt::TextElideMode mode, QWidget *parent)
    : QWidget(parent), m_text(OutsideText::neutralized(text)), m_mode(mode) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setAccessibleName(m_text);
  setToolTip(plainToolTip(m_text));
}

QString ElidedLineLabel::shownText() const {
  return fontMetrics().elidedText(m_text, m_mode, width());
}

// Two pixels more than the measured text, so at its preferred width the text fits without elision.
QSize ElidedLineLabel::sizeHint() const {
  return QSize(fontMetrics().horizontalAdvance(m_text) + 2, fontMetrics().height());
}

QSize ElidedLineLabel::minimumSizeHint() const {
  return QSize(fontMetrics().horizontalAdvance(QStringLiteral("a\u2026z")), fontMetrics().height());
}

void ElidedLineLabel::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

} // namespace zorvane
