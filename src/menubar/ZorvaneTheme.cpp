/*
 * Turns colour roles into concrete colours for a dark or a light scheme, and builds the fonts, the
 * widget palette and the tooltip text that go with them. `base` holds the solid values, `color`
 * adds the translucent glass variants on top, and `palette` maps the roles onto Qt's own. The
 * scheme is read from the application palette at each call and not cached, so a colour follows a
 * palette change as soon as it is asked for again.
 */
#include "menubar/ZorvaneTheme.h"

#include <QGuiApplication>
#include <QTextDocument>

namespace zorvane::ZorvaneTheme {

namespace {

QColor rgbF(float r, float g, float b, float a = 1) {
  return QColor::fromRgbF(r, g, b, a);
}

// The brand palette is dark. Light counterparts: surfaces swap order (a pale backdrop, white
// cards, slightly darker raised controls); every text and accent colour keeps its hue and
// saturation and its lightness is lowered until it reads at 4.5:1 or better on the palest and the
// darkest light surface alike. The border keeps sharing its components with the secondary text,
// at the same alpha, as in the dark palette.
QColor base(Color c, Scheme s) {
  // The switch has no default, so a compiler that checks enum switches can point out a new Color
  // that has no values here. The glass roles fall through to an invalid QColor; `color` resolves
  // them before it gets here.
  const bool dark = s == Scheme::dark;
  switch (c) {
  case Color::background:
    return dark ? rgbF(0.051f, 0.067f, 0.09f) : QColor(246, 248, 250);
  case Color::surface:
    return dark ? rgbF(0.086f, 0.106f, 0.133f) : QColor(255, 255, 255);
  case Color::raisedSurface:
    return dark ? rgbF(0.129f, 0.149f, 0.176f) : QColor(234, 238, 242);
  case Color::border:
    return dark ? rgbF(0.545f, 0.58f, 0.62f, 0.24f) : QColor::fromRgbF(98 / 255.f, 107 / 255.f, 117 / 255.f, 0.24f);
  case Color::foreground:
    return dark ? rgbF(0.941f, 0.965f, 0.988f) : QColor(31, 35, 40);
  case Color::secondaryForeground:
    return dark ? rgbF(0.545f, 0.58f, 0.62f) : QColor(98, 107, 117);
  case Color::primary:
    return dark ? rgbF(0.345f, 0.651f, 0.996f) : QColor(1, 102, 216);
  case Color::secondary:
    return dark ? rgbF(0.337f, 0.827f, 0.627f) : QColor(31, 120, 84);
  case Color::warning:
    return dark ? rgbF(0.824f, 0.576f, 0.133f) : QColor(140, 98, 23);
  case Color::destructive:
    return dark ? rgbF(0.973f, 0.318f, 0.286f) : QColor(211, 17, 8);
  case Color::glassBackground:
  case Color::glassSurface:
    break;
  }
  return {};
}

} // namespace

// Lightness is the mean of the largest and the smallest component. The dark background gives
// (0.051 + 0.09) / 2, about 0.07, and the light one about 0.97, so a palette built below reads
// back as its own scheme. Exactly 0.5 counts as light.
Scheme scheme(const QPalette &palette) {
  return palette.color(QPalette::Window).lightnessF() < 0.5 ? Scheme::dark : Scheme::light;
}

Scheme currentScheme() {
  return scheme(QGuiApplication::palette());
}

QColor color(Color c, Scheme s) {
  QColor result;
  switch (c) {
  case Color::glassBackground:
    // Derived from the solid colour, so changing the background or the surface changes its glass
    // fill as well.
    result = base(Color::background, s);
    result.setAlphaF(0.82f);
    return result;
  case Color::glassSurface:
    result = base(Color::surface, s);
    result.setAlphaF(0.78f);
    return result;
  default:
    return base(c, s);
  }
}

// Mixes each component by the alpha of `over`. The light border over white has red 98 * 0.24 + 255
// * 0.76, about 217. The alpha of `under` is ignored and the result is opaque.
QColor composited(const QColor &over, const QColor &under) {
  const float a = over.alphaF();
  auto mix = [a](float top, float bottom) { return top * a + bottom * (1 - a); };
  return QColor::fromRgbF(mix(over.redF(), under.redF()), mix(over.greenF(), under.greenF()),
                          mix(over.blueF(), under.blueF()));
}

QFont font(qreal size, QFont::Weight weight) {
  QFont result = QGuiApplication::font();
  // A pixel size replaces the point size of the system font. It is a whole number, so 12.5 becomes
  // 13, and `size` must round to at least 1, as QFont takes no smaller one.
  result.setPixelSize(qRound(size));
  result.setWeight(weight);
  return result;
}

QFont codeFont(const QFont &base) {
  // Size and weight carry over from `base`; the style hint helps Qt choose a substitute when the
  // family name finds no font.
  QFont result = base;
  result.setFamilies({QStringLiteral("monospace")});
  result.setStyleHint(QFont::Monospace);
  return result;
}

QPalette palette(Scheme s) {
  // Mixing the background with itself gives the same colour at full alpha, so Window comes out
  // opaque.
  const QColor window = composited(color(Color::glassBackground, s), color(Color::background, s));
  const QColor text = color(Color::foreground, s), muted = color(Color::secondaryForeground, s);
  const QColor raised = color(Color::raisedSurface, s), surface = color(Color::surface, s);
  // Flattened onto the surface because the bevel shades below are derived from it and should not
  // be translucent.
  const QColor line = composited(color(Color::border, s), surface);
  QPalette p;
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, surface);
  p.setColor(QPalette::AlternateBase, raised);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::PlaceholderText, muted);
  p.setColor(QPalette::Button, raised);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, color(Color::destructive, s));
  p.setColor(QPalette::ToolTipBase, raised);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::Highlight, color(Color::primary, s));
  // The dark scheme's primary is a light blue and takes dark text; the light scheme's is deep
  // enough for white.
  p.setColor(QPalette::HighlightedText, s == Scheme::dark ? color(Color::background, s) : QColor(Qt::white));
  p.setColor(QPalette::Link, color(Color::primary, s));
  p.setColor(QPalette::LinkVisited, color(Color::primary, s));
  // The frame shades of styles that draw bevels.
  p.setColor(QPalette::Light, s == Scheme::dark ? raised.lighter(130) : QColor(Qt::white));
  p.setColor(QPalette::Midlight, raised);
  p.setColor(QPalette::Mid, line);
  p.setColor(QPalette::Dark, line.darker(120));
  p.setColor(QPalette::Shadow, s == Scheme::dark ? QColor(Qt::black) : line.darker(150));
  // Must follow the calls above: setColor without a group writes every group and would overwrite
  // these disabled colours.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, muted);
  return p;
}

} // namespace zorvane::ZorvaneTheme

namespace zorvane {

QString plainToolTip(const QString &text) {
  // Text that looks like markup is escaped and put in a paragraph, which makes Qt read it as rich
  // text and turn the escapes back into the characters: "<b>x</b>" shows with its tags. pre-wrap
  // keeps line breaks and runs of spaces.
  if (!Qt::mightBeRichText(text))
    return text;
  return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace zorvane
