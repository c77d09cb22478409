/*
 * Draws the tray icon into images, one per pixel size. icon() calls render() for each size, and
 * render() paints the mark on its tile or leaves it out, then at most one sign over it. Measures
 * are fractions of the size, with lower limits on fonts and on several pen widths so that small
 * icons stay legible. The mark is kept per size in a static table without a lock, so drawing must
 * stay on one thread.
 */
#include "menubar/StatusIcon.h"

#include "menubar/Symbol.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSvgRenderer>

#include <optional>

namespace zorvane::StatusIcon {

namespace {

// Fixed colours: a panel may be light or dark whatever the application's scheme, so the icon
// brings its own contrast: a mid-blue tile with a white mark, badges ringed in white.
const QColor tileColor(31, 111, 235);
// Fills the badge of a count above zero beside the mark; a count shown alone uses tileColor for
// that instead. Zero is zeroColor in both.
const QColor countColor(207, 34, 46);
const QColor zeroColor(87, 96, 106);
const QColor warningColor(212, 167, 44);
const QColor warningInk(36, 41, 47);

QFont badgeFont(qreal pixelSize) {
  QFont font = QGuiApplication::font();
  // Qt refuses pixel sizes of zero or less; 6 is also where fittingFont() stops shrinking.
  font.setPixelSize(std::max(6, qRound(pixelSize)));
  font.setBold(true);
  return font;
}

void paintTile(QPainter &p, int size, const QColor &fill) {
  QPainterPath tile;
  const qreal inset = size * 0.04;
  tile.addRoundedRect(QRectF(inset, inset, size - 2 * inset, size - 2 * inset), size * 0.22, size * 0.22);
  p.fillPath(tile, fill);
}

void paintMark(QPainter &p, int size) {
  paintTile(p, size, tileColor);
  const int markSize = qRound(size * 0.72);
  // Each size is drawn from the resource once: an icon has six, made again at every frame of the
  // loading arc.
  static QHash<int, QImage> marks;
  auto found = marks.find(markSize);
  // A mark that could not be read is stored as a null image too: the resource is not tried again
  // at that size and the tile stays bare.
  if (found == marks.end())
    found = marks.insert(markSize, mark(markSize, Qt::white));
  const QImage &image = *found;
  if (!image.isNull())
    p.drawImage(QPointF((size - markSize) / 2.0, (size - markSize) / 2.0), image);
}

void paintTriangle(QPainter &p, const QRectF &box, bool ringed) {
  QPainterPath triangle;
  triangle.moveTo(box.center().x(), box.top());
  triangle.lineTo(box.right(), box.bottom());
  triangle.lineTo(box.left(), box.bottom());
  triangle.closeSubpath();
  // The white outline goes first and the fill then covers its inner half, so only the outer half
  // remains as a ring.
  if (ringed) {
    p.setPen(QPen(Qt::white, std::max(1.0, box.width() * 0.12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(triangle);
  }
  p.fillPath(triangle, warningColor);
  const qreal w = box.width();
  const QPointF top(box.center().x(), box.top() + w * 0.36), bottom(box.center().x(), box.top() + w * 0.68);
  p.setPen(QPen(warningInk, std::max(1.0, w * 0.13), Qt::SolidLine, Qt::RoundCap));
  p.drawLine(top, bottom);
  p.setPen(Qt::NoPen);
  p.setBrush(warningInk);
  p.drawEllipse(QPointF(box.center().x(), box.top() + w * 0.84), w * 0.07, w * 0.07);
}

// The largest font up to `pixelSize` whose rendering of `text` fits `width`.
QFont fittingFont(const QString &text, qreal pixelSize, qreal width) {
  QFont font = badgeFont(pixelSize);
  // Shrinks a pixel at a time and stops at 6, even if the text is still too wide.
  while (font.pixelSize() > 6 && QFontMetricsF(font).horizontalAdvance(text) > width)
    font.setPixelSize(font.pixelSize() - 1);
  return font;
}

// A pill in the bottom-right corner holding the count.
void paintBadge(QPainter &p, int size, qint64 count, const QColor &fill) {
  // A small icon has room for one digit; larger counts read "9+" there, the tooltip has them all.
  const QString text = size < 20 && count > 9 ? QStringLiteral("9+") : countText(count);
  const qreal height = size * (size < 20 ? 0.66 : 0.62);
  const QFont font = fittingFont(text, height * 0.8, size - height * 0.4);
  const QFontMetricsF metrics(font);
  // The pill is never narrower than it is high, so a single digit sits in a circle, and never
  // wider than the icon. At size 32 the height is 19.84 and the font starts at 16 pixels.
  const qreal width = std::min<qreal>(size, std::max(height, metrics.horizontalAdvance(text) + height * 0.45));
  const QRectF pill(size - width, size - height, width, height);
  QPainterPath path;
  path.addRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), height / 2, height / 2);
  p.setPen(QPen(Qt::white, std::max(1.0, size / 16.0)));
  p.setBrush(fill);
  p.drawPath(path);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(pill, Qt::AlignCenter, text);
}

void paintCountTile(QPainter &p, int size, const QString &text, const QColor &fill) {
  paintTile(p, size, fill);
  p.setFont(fittingFont(text, size * 0.66, size * 0.9));
  p.setPen(Qt::white);
  p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, text);
}

} // namespace

// A negative count reads "0", and 100 is the first to read "99+".
QString countText(qint64 count) {
  return count > 99 ? QStringLiteral("99+") : QString::number(std::max<qint64>(0, count));
}

QImage mark(int size, const QColor &color) {
  QSvgRenderer renderer(QStringLiteral(":/zorvane/resources/zorvane-mark.svg"));
  if (!renderer.isValid())
    return {};
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels; they must be cleared, since the recolouring below goes by
  // their alpha.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  renderer.render(&p, QRectF(0, 0, size, size));
  // A template image: only its shape counts; the colour is ours.
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  // SourceIn scales the fill by the alpha already there: empty pixels stay transparent and smooth
  // edges stay smooth.
  p.fillRect(image.rect(), color);
  return image;
}

QImage render(const Appearance &a, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // Without the mark, loadingFrame has no effect and a warning hides the count; with neither set,
  // the picture is fully transparent.
  if (!a.showsMark) {
    if (a.warning)
      paintTriangle(p, QRectF(size * 0.06, size * 0.1, size * 0.88, size * 0.8), false);
    else if (a.count)
      paintCountTile(p, size, countText(*a.count), *a.count > 0 ? tileColor : zeroColor);
    return image;
  }
  paintMark(p, size);
  // Only one sign fits the corner: the loading arc goes before the warning, and the warning before
  // the count.
  if (a.loadingFrame) {
    const qreal d = size * 0.5;
    const QRectF ring(size - d, size - d, d, d);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(ring);
    p.setPen(QPen(tileColor, std::max(1.5, size / 10.0), Qt::SolidLine, Qt::RoundCap));
    // Eight frames turn the arc by 45 degrees each, clockwise because the start is negative: frame
    // 2 starts at -1440 sixteenths, which is 90 degrees. The arc spans 240 degrees. A frameCount
    // that does not divide 360 would make the turn uneven.
    p.drawArc(ring.adjusted(d * 0.2, d * 0.2, -d * 0.2, -d * 0.2), -*a.loadingFrame * (360 / frameCount) * 16,
              240 * 16);
  } else if (a.warning) {
    const qreal d = size * 0.6;
    paintTriangle(p, QRectF(size - d, size - d * 0.9, d, d * 0.88), true);
  } else if (a.count) {
    paintBadge(p, size, *a.count, *a.count > 0 ? countColor : zeroColor);
  }
  return image;
}

QIcon icon(const Appearance &appearance) {
  QIcon result;
  // Each size is rendered, not scaled, because the content depends on it: a count of 12 reads "9+"
  // at 16 pixels and "12" from 22 on.
  for (int size : {16, 22, 24, 32, 48, 64})
    result.addPixmap(QPixmap::fromImage(render(appearance, size)));
  return result;
}

} // namespace zorvane::StatusIcon
