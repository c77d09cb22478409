/*
 * Supplies icons that are drawn on demand instead of being stored as images, and a small widget
 * that shows one. The icon engine keeps only a symbol name and a theme colour key, and looks the
 * actual colour up on every paint. SymbolLabel passes its enabled state on as the icon mode, which
 * is how the fading reaches the engine.
 */
#include "settings/SettingsIcons.h"

#include "menubar/Symbol.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

namespace zorvane::SettingsIcons {

namespace {

class ThemeSymbolEngine final : public QIconEngine {
public:
  ThemeSymbolEngine(QString symbol, ZorvaneTheme::Color color) : m_symbol(std::move(symbol)), m_color(color) {}

  void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override {
    QColor color = ZorvaneTheme::color(m_color);
    if (mode == QIcon::Disabled)
      color.setAlphaF(color.alphaF() * 0.4f);
    Symbol::paint(*painter, m_symbol, QRectF(rect), color);
  }

  QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap out(size);
    // A new pixmap has undefined contents, so it must be cleared before the symbol is painted over
    // it.
    out.fill(Qt::transparent);
    QPainter p(&out);
    paint(&p, QRect(QPoint(), size), mode, state);
    return out;
  }

  // QIcon calls this when a shared icon has to be detached.
  QIconEngine *clone() const override { return new ThemeSymbolEngine(m_symbol, m_color); }

private:
  QString m_symbol;
  ZorvaneTheme::Color m_color;
};

} // namespace

QIcon icon(const QString &symbol, ZorvaneTheme::Color color) {
  // The QIcon takes ownership of the engine.
  return QIcon(new ThemeSymbolEngine(symbol, color));
}

} // namespace zorvane::SettingsIcons

namespace zorvane {

SymbolLabel::SymbolLabel(QIcon icon, int side, QWidget *parent) : QWidget(parent), m_icon(std::move(icon)) {
  setFixedSize(side, side);
}

void SymbolLabel::setIcon(QIcon icon) {
  m_icon = std::move(icon);
  update();
}

void SymbolLabel::paintEvent(QPaintEvent *) {
  QPainter p(this);
  m_icon.paint(&p, rect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

} // namespace zorvane
