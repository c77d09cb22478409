/*
 * Draws small monochrome symbols as vector paths, looked up by a string name. Small helpers build
 * and stroke or fill paths; one table, built at first use, maps each name to a function that
 * combines them in grid units. paint() finds the function, moves and scales the painter so the
 * grid lands in the wanted box, and runs it. icon() calls paint() on several pixmap sizes and
 * bundles them into a QIcon. Colour is passed in at each call, so the table holds none and one
 * entry serves every tint.
 */
#include "menubar/Symbol.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <functional>
#include <map>

namespace zorvane::Symbol {

namespace {

// Every symbol is drawn on a 16 x 16 grid; the painter is scaled to the box.
using Drawing = std::function<void(QPainter &, const QColor &)>;

// The width is in grid units and grows with the painter's scale: 1.6 becomes 4.8 pixels when 16
// units fill 48 pixels. Round caps reach half the width beyond the end points, which the
// coordinates below have to allow for.
QPen line(const QColor &color, qreal width = 1.6) {
  return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Sets both pen and brush, since a drawing mixes strokes and fills on one painter and a brush left
// by fill() would flood the path.
void stroke(QPainter &p, const QColor &c, const QPainterPath &path, qreal width = 1.6) {
  p.setPen(line(c, width));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
}

// Without a pen the shape keeps its exact size; a leftover pen would widen it by half its width.
void fill(QPainter &p, const QColor &c, const QPainterPath &path) {
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawPath(path);
}

QPainterPath circle(qreal cx, qreal cy, qreal r) {
  QPainterPath path;
  path.addEllipse(QPointF(cx, cy), r, r);
  return path;
}

// The first point must be a moveTo, or the line would start at the path's origin (0, 0). The
// result stays open: callers that need a closed outline call closeSubpath() themselves.
QPainterPath polyline(std::initializer_list<QPointF> points) {
  QPainterPath path;
  bool first = true;
  for (const QPointF &pt : points) {
    if (first)
      path.moveTo(pt);
    else
      path.lineTo(pt);
    first = false;
  }
  return path;
}

// Each point is scaled by s, then shifted by o. With 0.7 and (2.4, 2.6) the corner (6.5, 11.5)
// lands on (6.95, 10.65), which leaves a margin inside a disc of radius 7.
QPainterPath checkPath(qreal s = 1, QPointF o = {}) {
  return polyline({o + QPointF(3.5, 8.5) * s, o + QPointF(6.5, 11.5) * s, o + QPointF(12.5, 4.5) * s});
}

// The tail starts at y 11, half a unit above the bubble's bottom edge at 11.5, so the two overlap.
// Uniting them leaves one outline; merely adding the tail would make the stroked version show the
// edges inside the bubble.
QPainterPath speechBubble() {
  QPainterPath path;
  path.addRoundedRect(QRectF(2, 2.5, 12, 9), 3, 3);
  QPainterPath tail = polyline({{4.5, 11}, {4, 14}, {8, 11}});
  tail.closeSubpath();
  return path.united(tail);
}

QPainterPath personHead() {
  return circle(8, 5.5, 3);
}

QPainterPath personBody() {
  QPainterPath body;
  body.moveTo(2.5, 14.5);
  body.cubicTo(2.5, 10.5, 5, 9.5, 8, 9.5);
  body.cubicTo(11, 9.5, 13.5, 10.5, 13.5, 14.5);
  body.closeSubpath();
  return body;
}

// Walks 16 steps of 22.5 degrees, even ones on the outer radius 7 and odd ones on 7 - teeth, so
// 1.8 gives notches at 5.2. Each step adds a flat edge from a to b. Its half width of 0.22 radians
// is a little over half the 0.393 step, so neighbouring edges overlap in angle and the teeth are
// slightly undercut.
QPainterPath gear(qreal teeth) {
  QPainterPath path;
  const int count = 8;
  for (int i = 0; i < count * 2; ++i) {
    const qreal angle = M_PI * i / count;
    const qreal r = (i % 2 == 0) ? 7 : 7 - teeth;
    const QPointF a(8 + r * std::cos(angle - 0.22), 8 + r * std::sin(angle - 0.22));
    const QPointF b(8 + r * std::cos(angle + 0.22), 8 + r * std::sin(angle + 0.22));
    if (i == 0)
      path.moveTo(a);
    else
      path.lineTo(a);
    path.lineTo(b);
  }
  path.closeSubpath();
  return path;
}

// A quadratic curve reaches only halfway to its control point: with ends at y 8 and controls at 1
// and 15, the lids peak at 4.5 and 11.5. A pupil of radius 2.4 around (8, 8) fits between them.
QPainterPath eyeOutline() {
  QPainterPath path;
  path.moveTo(1.5, 8);
  path.quadTo(8, 1, 14.5, 8);
  path.quadTo(8, 15, 1.5, 8);
  path.closeSubpath();
  return path;
}

// Angles follow Qt: degrees, 0 at three o'clock, positive counter-clockwise, so a negative span
// runs clockwise. arcMoveTo() is needed because arcTo() alone would first draw a line from the
// origin to the arc's start.
QPainterPath arc(qreal cx, qreal cy, qreal r, qreal startDeg, qreal spanDeg) {
  QPainterPath path;
  const QRectF box(cx - r, cy - r, 2 * r, 2 * r);
  path.arcMoveTo(box, startDeg);
  path.arcTo(box, startDeg, spanDeg);
  return path;
}

// The static table is filled once, on the first call, and not changed afterwards. The helper
// lambdas are locals of the builder, so entries must capture them by value; a reference would
// dangle once the builder returns.
const std::map<QString, Drawing> &drawings() {
  static const std::map<QString, Drawing> table = [] {
    std::map<QString, Drawing> t;
    t["checkmark"] = [](QPainter &p, const QColor &c) { stroke(p, c, checkPath(), 2); };
    t["xmark"] = [](QPainter &p, const QColor &c) {
      QPainterPath path = polyline({{4, 4}, {12, 12}});
      // Both strokes share one path, so a translucent colour is laid only once where they cross.
      path.addPath(polyline({{12, 4}, {4, 12}}));
      stroke(p, c, path, 2);
    };
    t["circle.fill"] = [](QPainter &p, const QColor &c) { fill(p, c, circle(8, 8, 4)); };
    auto badgeCircle = [](QPainter &p, const QColor &c, const QPainterPath &mark, bool strokeMark) {
      // A filled disc with the mark cut out of it.
      QPainterPath disc = circle(8, 8, 7);
      // A line mark has no thickness to subtract, so it is first turned into an outline 2 units
      // wide. Marks that are already solid shapes pass false.
      if (strokeMark) {
        QPainterPathStroker stroker;
        stroker.setWidth(2);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        fill(p, c, disc.subtracted(stroker.createStroke(mark)));
      } else {
        fill(p, c, disc.subtracted(mark));
      }
    };
    t["checkmark.circle.fill"] = [badgeCircle](QPainter &p, const QColor &c) {
      badgeCircle(p, c, checkPath(0.7, {2.4, 2.6}), true);
    };
    // Returns a solid shape, fit for filling or cutting out. Round caps add 1 unit at each end of
    // the bar: for (4.5, 8.5, 11.3) it covers 3.5 to 9.5 and the dot 10.2 to 12.4, leaving a gap
    // of 0.7. Keep such a gap when changing the numbers.
    auto exclamation = [](qreal top, qreal bottom, qreal dotY) {
      QPainterPath mark = polyline({{8, top}, {8, bottom}});
      QPainterPathStroker stroker;
      stroker.setWidth(2);
      stroker.setCapStyle(Qt::RoundCap);
      QPainterPath shape = stroker.createStroke(mark);
      shape.addPath(circle(8, dotY, 1.1));
      return shape;
    };
    t["exclamationmark.circle.fill"] = [badgeCircle, exclamation](QPainter &p, const QColor &c) {
      badgeCircle(p, c, exclamation(4.5, 8.5, 11.3), false);
    };
    t["exclamationmark.circle"] = [exclamation](QPainter &p, const QColor &c) {
      stroke(p, c, circle(8, 8, 6.5), 1.5);
      fill(p, c, exclamation(4.8, 8.5, 11.2));
    };
    t["questionmark.circle"] = [](QPainter &p, const QColor &c) {
      stroke(p, c, circle(8, 8, 6.5), 1.5);
      QPainterPath hook;
      hook.moveTo(6, 6.3);
      hook.cubicTo(6, 3.8, 10, 3.8, 10, 6.3);
      hook.cubicTo(10, 7.8, 8, 7.8, 8, 9.3);
      stroke(p, c, hook, 1.6);
      fill(p, c, circle(8, 11.7, 1));
    };
    t["clock"] = [](QPainter &p, const QColor &c) {
      stroke(p, c, circle(8, 8, 6.5), 1.5);
      stroke(p, c, polyline({{8, 4.5}, {8, 8}, {10.5, 9.5}}), 1.5);
    };
    t["bubble.left"] = [](QPainter &p, const QColor &c) { stroke(p, c, speechBubble(), 1.4); };
    t["bubble.left.fill"] = [](QPainter &p, const QColor &c) { fill(p, c, speechBubble()); };
    t["person.fill"] = [](QPainter &p, const QColor &c) {
      fill(p, c, personHead());
      fill(p, c, personBody());
    };
    t["person.crop.circle"] = [](QPainter &p, const QColor &c) {
      stroke(p, c, circle(8, 8, 6.5), 1.4);
      fill(p, c, circle(8, 6.5, 2.2));
      // The top 120 degrees of a circle centred low, from 30 to 150; its peak at y 9.6 stays below
      // the head, which ends at 8.7.
      QPainterPath shoulders = arc(8, 13.8, 4.2, 30, 120);
      stroke(p, c, shoulders, 1.6);
    };
    t["person.crop.circle.badge.checkmark"] = [](QPainter &p, const QColor &c) {
      // Runs counter-clockwise from 60 to 310 degrees and leaves the right side open, where the
      // check mark's long arm rises.
      stroke(p, c, arc(7, 7, 5.8, 60, 250), 1.4);
      fill(p, c, circle(7, 5.8, 2));
      stroke(p, c, arc(7, 12.5, 3.8, 40, 100), 1.5);
      stroke(p, c, polyline({{9.8, 11.8}, {11.6, 13.6}, {15, 9.5}}), 1.7);
    };
    t["gearshape"] = [](QPainter &p, const QColor &c) {
      stroke(p, c, gear(1.8), 1.3);
      stroke(p, c, circle(8, 8, 2.2), 1.3);
    };
    t["gearshape.fill"] = [](QPainter &p, const QColor &c) { fill(p, c, gear(1.8).subtracted(circle(8, 8, 2.2))); };
    t["arrow.up.right"] = [](QPainter &p, const QColor &c) {
      QPainterPath path = polyline({{4, 12}, {12, 4}});
      path.addPath(polyline({{6, 4}, {12, 4}, {12, 10}}));
      stroke(p, c, path, 1.8);
    };
    t["arrow.clockwise"] = [](QPainter &p, const QColor &c) {
      // Runs 300 degrees clockwise from 80, leaving a gap at the upper left. The arrowhead belongs
      // to the start of the arc, near (9, 3.1), so the two must be moved together.
      stroke(p, c, arc(8, 8.5, 5.5, 80, -300), 1.6);
      QPainterPath head = polyline({{8.2, 0.9}, {11, 3.1}, {8.2, 5.3}});
      stroke(p, c, head, 1.6);
    };
    t["power"] = [](QPainter &p, const QColor &c) {
      // Clockwise from 55 degrees to 125, the long way round: the 70 degree gap is centred on the
      // top, where the bar passes through.
      stroke(p, c, arc(8, 8.8, 5.6, 55, -290), 1.6);
      stroke(p, c, polyline({{8, 1.8}, {8, 7.8}}), 1.6);
    };
    t["chevron.right"] = [](QPainter &p, const QColor &c) { stroke(p, c, polyline({{6, 3}, {11, 8}, {6, 13}}), 2); };
    t["chevron.down"] = [](QPainter &p, const QColor &c) { stroke(p, c, polyline({{3, 6}, {8, 11}, {13, 6}}), 2); };
    t["exclamationmark.triangle"] = [exclamation](QPainter &p, const QColor &c) {
      QPainterPath triangle = polyline({{8, 1.8}, {15, 14}, {1, 14}});
      triangle.closeSubpath();
      stroke(p, c, triangle, 1.4);
      fill(p, c, exclamation(6, 9.6, 12));
    };
    t["line.3.horizontal.decrease.circle"] = [](QPainter &p, const QColor &c) {
      stroke(p, c, circle(8, 8, 6.8), 1.3);
      QPainterPath lines = polyline({{4.5, 5.8}, {11.5, 5.8}});
      lines.addPath(polyline({{5.8, 8.2}, {10.2, 8.2}}));
      lines.addPath(polyline({{7, 10.6}, {9, 10.6}}));
      stroke(p, c, lines, 1.3);
    };
    t["eye"] = [](QPainter &p, const QColor &c) {
      stroke(p, c, eyeOutline(), 1.4);
      fill(p, c, circle(8, 8, 2.4));
    };
    t["eye.slash"] = [](QPainter &p, const QColor &c) {
      stroke(p, c, eyeOutline(), 1.4);
      fill(p, c, circle(8, 8, 2.4));
      stroke(p, c, polyline({{2.5, 2.5}, {13.5, 13.5}}), 1.6);
    };
    t["link"] = [](QPainter &p, const QColor &c) {
      QPainterPath a, b;
      a.addRoundedRect(QRectF(1.5, 6, 8, 4.5), 2.25, 2.25);
      b.addRoundedRect(QRectF(6.5, 5.5, 8, 4.5), 2.25, 2.25);
      // rotate() turns about the origin, so the grid's centre is moved there and back. The restore
      // keeps the tilt from anything drawn later.
      p.save();
      p.translate(8, 8);
      p.rotate(-35);
      p.translate(-8, -8);
      stroke(p, c, a, 1.4);
      stroke(p, c, b, 1.4);
      p.restore();
    };
    t["arrow.triangle.branch"] = [](QPainter &p, const QColor &c) {
      QPainterPath path = polyline({{5, 2.5}, {5, 13.5}});
      // A second subpath in the same path: the branch leaves the trunk at y 10.5 and ends at (11,
      // 5), under the dot filled afterwards.
      path.moveTo(5, 10.5);
      path.cubicTo(5, 7.5, 11, 8.5, 11, 5);
      stroke(p, c, path, 1.5);
      fill(p, c, circle(11, 3.8, 1.8));
      fill(p, c, circle(5, 13.2, 1.8));
    };
    // The settings window's symbols.
    t["minus.circle.fill"] = [badgeCircle](QPainter &p, const QColor &c) {
      badgeCircle(p, c, polyline({{4.8, 8}, {11.2, 8}}), true);
    };
    t["xmark.circle.fill"] = [badgeCircle](QPainter &p, const QColor &c) {
      QPainterPath mark = polyline({{5.5, 5.5}, {10.5, 10.5}});
      mark.addPath(polyline({{10.5, 5.5}, {5.5, 10.5}}));
      badgeCircle(p, c, mark, true);
    };
    t["exclamationmark.triangle.fill"] = [exclamation](QPainter &p, const QColor &c) {
      QPainterPath triangle = polyline({{8, 1.2}, {15.3, 14.5}, {0.7, 14.5}});
      triangle.closeSubpath();
      fill(p, c, triangle.subtracted(exclamation(6, 9.6, 12)));
    };
    t["info.circle"] = [](QPainter &p, const QColor &c) {
      stroke(p, c, circle(8, 8, 6.5), 1.5);
      stroke(p, c, polyline({{8, 7.2}, {8, 11.5}}), 1.7);
      fill(p, c, circle(8, 4.9, 1.1));
    };
    t["doc.on.doc"] = [](QPainter &p, const QColor &c) {
      QPainterPath front;
      front.addRoundedRect(QRectF(5.5, 1.5, 9, 10.5), 2, 2);
      stroke(p, c, front, 1.4);
      // Only the edges of the rear sheet that show are drawn. They stop short of the front sheet:
      // the cap ends at x 4.2, the front's stroke begins at 4.8.
      stroke(p, c, polyline({{3.5, 4.5}, {1.5, 4.5}, {1.5, 14.5}, {10.5, 14.5}, {10.5, 13.5}}), 1.4);
    };
    t["bell.badge"] = [](QPainter &p, const QColor &c) {
      QPainterPath bell;
      bell.moveTo(3, 12);
      bell.lineTo(13, 12);
      bell.cubicTo(11.5, 10.5, 12, 9, 12, 7);
      bell.cubicTo(12, 4.2, 10.3, 2.5, 8, 2.5);
      bell.cubicTo(5.7, 2.5, 4, 4.2, 4, 7);
      bell.cubicTo(4, 9, 4.5, 10.5, 3, 12);
      stroke(p, c, bell, 1.4);
      stroke(p, c, polyline({{6.8, 14.3}, {9.2, 14.3}}), 1.4);
      fill(p, c, circle(13, 3, 2.3));
    };
    t["cpu"] = [](QPainter &p, const QColor &c) {
      QPainterPath chip;
      chip.addRoundedRect(QRectF(3.5, 3.5, 9, 9), 1.5, 1.5);
      QPainterPath core;
      core.addRect(QRectF(6.5, 6.5, 3, 3));
      QPainterPath pins;
      // Each pass adds one pin per side, eight in all, running outwards from the chip's edge.
      for (qreal at : {6.0, 10.0}) {
        pins.addPath(polyline({{at, 1}, {at, 3.5}}));
        pins.addPath(polyline({{at, 12.5}, {at, 15}}));
        pins.addPath(polyline({{1, at}, {3.5, at}}));
        pins.addPath(polyline({{12.5, at}, {15, at}}));
      }
      stroke(p, c, chip, 1.4);
      stroke(p, c, core, 1.2);
      stroke(p, c, pins, 1.3);
    };
    // The Inbox settings' symbols: drag handles, the customize button and the reorder arrows.
    t["line.3.horizontal"] = [](QPainter &p, const QColor &c) {
      QPainterPath lines = polyline({{2.5, 4}, {13.5, 4}});
      lines.addPath(polyline({{2.5, 8}, {13.5, 8}}));
      lines.addPath(polyline({{2.5, 12}, {13.5, 12}}));
      stroke(p, c, lines, 1.5);
    };
    t["slider.horizontal.3"] = [](QPainter &p, const QColor &c) {
      for (const QPointF knob : {QPointF(10.5, 3.5), QPointF(5, 8), QPointF(9, 12.5)}) {
        // The track comes first so that its knob covers it.
        stroke(p, c, polyline({{1.5, knob.y()}, {14.5, knob.y()}}), 1.4);
        fill(p, c, circle(knob.x(), knob.y(), 2.2));
      }
    };
    t["chevron.up"] = [](QPainter &p, const QColor &c) { stroke(p, c, polyline({{3, 10}, {8, 5}, {13, 10}}), 2); };
    return t;
  }();
  return table;
}

} // namespace

// An unknown name draws nothing. The symbol keeps its proportions and is centred: a 24 by 20 box
// at the origin gives side 20, an offset of (2, 0) and a scale of 1.25. The translation must
// precede the scaling, or the offset would be scaled too. The caller's pen, brush, hints and
// transform are restored.
void paint(QPainter &painter, const QString &name, const QRectF &box, const QColor &color) {
  const auto found = drawings().find(name);
  if (found == drawings().end())
    return;
  const qreal side = std::min(box.width(), box.height());
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
  painter.scale(side / 16, side / 16);
  found->second(painter, color);
  painter.restore();
}

// Each size is drawn afresh from the paths, so Qt has a sharp pixmap to pick near the size it
// needs. An unknown name gives transparent pixmaps, not a null icon. Pixmaps require a running
// QGuiApplication.
QIcon icon(const QString &name, const QColor &color) {
  QIcon result;
  for (int size : {16, 20, 24, 32, 48}) {
    QPixmap pixmap(size, size);
    // A new pixmap's content is undefined, and the symbol covers only part of it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(painter, name, QRectF(0, 0, size, size), color);
    // Painting has to end before the pixmap is handed on, as the icon shares its data.
    painter.end();
    result.addPixmap(pixmap);
  }
  return result;
}

} // namespace zorvane::Symbol
