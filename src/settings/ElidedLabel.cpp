/*
 * Draws one line of text, cut with an ellipsis to the widget's current width at each paint, while
 * the full text stays available as tooltip and accessible name.
 */
#include "settings/ElidedLabel.h"

#include "menubar/InboxPRCard.h"

#include <QPainter>

namespace zorvane {

ElidedLabel::ElidedLabel(QString text, Qt::TextElideMode mode, QWidget *parent)
    : QWidget(parent), m_text(std::move(text)), m_mode(mode) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setAccessibleName(m_text);
  setToolTip(plainToolTip(m_text));
}

QString ElidedLabel::shownText() const {
  return fontMetrics().elidedText(m_text, m_mode, width());
}

QSize ElidedLabel::sizeHint() const {
  return QSize(fontMetrics().horizontalAdvance(m_text) + 2, fontMetrics().height());
}

// Wide enough for one letter on either side of an ellipsis, so a layout may shrink the label far
// below its full text.
QSize ElidedLabel::minimumSizeHint() const {
  return QSize(fontMetrics().horizontalAdvance(QStringLiteral("a\u2026z")), fontMetrics().height());
}

void ElidedLabel::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

} // namespace zorvane
