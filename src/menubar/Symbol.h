#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>

class QPainter;

namespace zorvane::Symbol {

// The small monochrome pictograms of the popover, drawn as vector shapes so they look the same on
// every desktop, whatever icon theme it has. Names follow the usual symbol names ("checkmark",
// "bubble.left", "eye.slash", ...).

// Draws the symbol centred in `box` (square) in one colour; an unknown name draws nothing.
void paint(QPainter &painter, const QString &name, const QRectF &box, const QColor &color);

// The symbol as an icon (for menus and buttons), at the usual small sizes.
QIcon icon(const QString &name, const QColor &color);

} // namespace zorvane::Symbol
