#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

namespace zorvane::ZorvaneTheme {

// The desktop's colour scheme. Qt 6.4 has no scheme API, so it is read from the application
// palette: a dark window colour means a dark desktop.
enum class Scheme { light, dark };

Scheme scheme(const QPalette &palette);
// The scheme of the application palette now; views read it at paint time and repaint when the
// application palette changes.
Scheme currentScheme();

enum class Color {
  background,
  surface,
  raisedSurface,
  border,
  foreground,
  secondaryForeground,
  primary,
  secondary,
  warning,
  destructive,
  glassBackground, // background at 0.82
  glassSurface,    // surface at 0.78
};

// The dark values are the brand palette; the light ones keep each colour's role and hue (see .cpp).
QColor color(Color color, Scheme scheme);
inline QColor color(Color c) {
  return color(c, currentScheme());
}

// A widget palette drawn from the theme, for the standard controls inside themed views.
QPalette palette(Scheme scheme);

// One accessor per colour, for the current scheme unless told otherwise.
inline QColor backgroundColor(Scheme s = currentScheme()) {
  return color(Color::background, s);
}
inline QColor surfaceColor(Scheme s = currentScheme()) {
  return color(Color::surface, s);
}
inline QColor raisedSurfaceColor(Scheme s = currentScheme()) {
  return color(Color::raisedSurface, s);
}
inline QColor borderColor(Scheme s = currentScheme()) {
  return color(Color::border, s);
}
inline QColor foregroundColor(Scheme s = currentScheme()) {
  return color(Color::foreground, s);
}
inline QColor secondaryForegroundColor(Scheme s = currentScheme()) {
  return color(Color::secondaryForeground, s);
}
inline QColor primaryColor(Scheme s = currentScheme()) {
  return color(Color::primary, s);
}
inline QColor secondaryColor(Scheme s = currentScheme()) {
  return color(Color::secondary, s);
}
inline QColor warningColor(Scheme s = currentScheme()) {
  return color(Color::warning, s);
}
inline QColor destructiveColor(Scheme s = currentScheme()) {
  return color(Color::destructive, s);
}
// The two translucent glass fills.
inline QColor glassBackgroundColor(Scheme s = currentScheme()) {
  return color(Color::glassBackground, s);
}
inline QColor glassSurfaceColor(Scheme s = currentScheme()) {
  return color(Color::glassSurface, s);
}

// The system font at a size given in device-independent pixels (the unit of every layout size
// here) and a weight.
QFont font(qreal size, QFont::Weight weight = QFont::Normal);
// `base` in the desktop's fixed-pitch face, for commands shown in running text.
QFont codeFont(const QFont &base);

// `over` painted on the opaque `under`: what a translucent theme colour looks like on screen.
QColor composited(const QColor &over, const QColor &under);

} // namespace zorvane::ZorvaneTheme

namespace zorvane {

// A tooltip text that shows as written: Qt reads tooltips that look like markup as rich text. For
// the tooltips of the popover and the settings window alike.
QString plainToolTip(const QString &text);

} // namespace zorvane
