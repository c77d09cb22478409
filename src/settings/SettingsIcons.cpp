#include "settings/SettingsIcons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

#include <variant>

namespace zorvane::SettingsIcons {

namespace {

using ColorSource = std::variant<ZorvaneTheme::Color, QColor>;

// Draws a symbol into a 16 by 16 box.
void draw(QPainter &p, Symbol symbol, const QColor &color) {
  p.setRenderHint(QPainter::Antialiasing);
  const QPen line(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  const QRectF circle(1.5, 1.5, 13, 13);
  // Marks cut out of a filled shape are drawn in the clear.
  const auto cutOut = [&](const std::function<void()> &marks) {
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setPen(QPen(Qt::black, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    marks();
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  };
  const auto triangle = [] {
    QPainterPath path;
    path.moveTo(8, 1.5);
    path.lineTo(15, 14.5);
    path.lineTo(1, 14.5);
    path.closeSubpath();
    return path;
  };
  switch (symbol) {
  case Symbol::minusCircleFill:
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(circle);
    cutOut([&] { p.drawLine(QPointF(5, 8), QPointF(11, 8)); });
    break;
  case Symbol::checkmarkCircleFill:
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(circle);
    cutOut([&] { p.drawPolyline(QPolygonF{QPointF(5, 8.2), QPointF(7.2, 10.4), QPointF(11, 5.8)}); });
    break;
  case Symbol::xmarkCircleFill:
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(circle);
    cutOut([&] {
      p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
      p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
    });
    break;
  case Symbol::exclamationTriangleFill:
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(triangle());
    cutOut([&] {
      p.drawLine(QPointF(8, 6), QPointF(8, 9.5));
      p.drawPoint(QPointF(8, 12));
    });
    break;
  case Symbol::exclamationTriangle:
    p.setPen(line);
    p.setBrush(Qt::NoBrush);
    p.drawPath(triangle());
    p.drawLine(QPointF(8, 6), QPointF(8, 9.5));
    p.drawPoint(QPointF(8, 12));
    break;
  case Symbol::infoCircle:
    p.setPen(line);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(circle);
    p.drawLine(QPointF(8, 7.5), QPointF(8, 11.5));
    p.drawPoint(QPointF(8, 5));
    break;
  case Symbol::checkmark:
    p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF{QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4.5)});
    break;
  case Symbol::docOnDoc:
    p.setPen(line);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(5.5, 1.5, 9, 10.5), 2, 2);
    p.drawPolyline(
        QPolygonF{QPointF(3.5, 4.5), QPointF(1.5, 4.5), QPointF(1.5, 14.5), QPointF(10.5, 14.5), QPointF(10.5, 13.5)});
    break;
  case Symbol::bellBadge: {
    QPainterPath bell;
    bell.moveTo(3, 12);
    bell.lineTo(13, 12);
    bell.cubicTo(11.5, 10.5, 12, 9, 12, 7);
    bell.cubicTo(12, 4.2, 10.3, 2.5, 8, 2.5);
    bell.cubicTo(5.7, 2.5, 4, 4.2, 4, 7);
    bell.cubicTo(4, 9, 4.5, 10.5, 3, 12);
    p.setPen(line);
    p.setBrush(Qt::NoBrush);
    p.drawPath(bell);
    p.drawLine(QPointF(6.8, 14.3), QPointF(9.2, 14.3));
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(11, 0.5, 4.5, 4.5));
    break;
  }
  case Symbol::cpu:
    p.setPen(line);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(3.5, 3.5, 9, 9), 1.5, 1.5);
    p.drawRect(QRectF(6.5, 6.5, 3, 3));
    for (qreal at : {6.0, 10.0}) {
      p.drawLine(QPointF(at, 1), QPointF(at, 3.5));
      p.drawLine(QPointF(at, 12.5), QPointF(at, 15));
      p.drawLine(QPointF(1, at), QPointF(3.5, at));
      p.drawLine(QPointF(12.5, at), QPointF(15, at));
    }
    break;
  }
}

class SymbolEngine final : public QIconEngine {
public:
  SymbolEngine(Symbol symbol, ColorSource color) : m_symbol(symbol), m_color(std::move(color)) {}

  void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override {
    QColor color = std::holds_alternative<QColor>(m_color)
                       ? std::get<QColor>(m_color)
                       : ZorvaneTheme::color(std::get<ZorvaneTheme::Color>(m_color));
    if (mode == QIcon::Disabled)
      color.setAlphaF(color.alphaF() * 0.4f);
    // Drawn on a layer of its own, so cut-out marks clear only the symbol.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QPixmap layer(rect.size() * ratio);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
      QPainter p(&layer);
      const qreal side = std::min(rect.width(), rect.height());
      p.translate((rect.width() - side) / 2.0, (rect.height() - side) / 2.0);
      p.scale(side / 16.0, side / 16.0);
      draw(p, m_symbol, color);
    }
    painter->drawPixmap(rect.topLeft(), layer);
  }

  QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap out(size);
    out.fill(Qt::transparent);
    QPainter p(&out);
    paint(&p, QRect(QPoint(), size), mode, state);
    return out;
  }

  QIconEngine *clone() const override { return new SymbolEngine(m_symbol, m_color); }

private:
  Symbol m_symbol;
  ColorSource m_color;
};

} // namespace

QIcon icon(Symbol symbol, ZorvaneTheme::Color color) {
  return QIcon(new SymbolEngine(symbol, color));
}

QIcon icon(Symbol symbol, QColor color) {
  return QIcon(new SymbolEngine(symbol, std::move(color)));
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
