/*
 * Checks the theme's colours scheme by scheme: the exact dark values, which colours are
 * translucent, how text contrasts with its fills, and how the scheme is read from a palette. The
 * list of colours and their names feed both the checks and a swatch widget, which is rendered to
 * screenshots for the eye. Most checks pass the scheme explicitly and so do not depend on the
 * application's palette. The palette test and the swatch use the current scheme instead, which is
 * application-wide state.
 */
#include "menubar/ZorvaneTheme.h"

#include "support/Screenshots.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

namespace zorvane {
namespace {

using ZorvaneTheme::Color;
using ZorvaneTheme::Scheme;

// The translucency test and the swatch walk this list, so a colour left out here is skipped by
// both without any failure.
constexpr Color allColors[] = {Color::background,  Color::surface,         Color::raisedSurface,
                               Color::border,      Color::foreground,      Color::secondaryForeground,
                               Color::primary,     Color::secondary,       Color::warning,
                               Color::destructive, Color::glassBackground, Color::glassSurface};

// The enumerator's value is the index into the names, so they must stand in the order in which
// Color declares its enumerators. A colour inserted in the middle needs its name at the same
// position, or the traces and swatch labels after it shift by one.
const char *nameOf(Color c) {
  constexpr const char *names[] = {"background",          "surface",     "raisedSurface", "border",  "foreground",
                                   "secondaryForeground", "primary",     "secondary",     "warning", "destructive",
                                   "glassBackground",     "glassSurface"};
  return names[int(c)];
}

// WCAG contrast ratio of two opaque colours.
double contrast(const QColor &a, const QColor &b) {
  auto luminance = [](const QColor &c) {
    // Undoes the sRGB transfer curve: a straight line near black, a power curve above it. A
    // channel of 0.5 becomes about 0.214 of linear light.
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  double la = luminance(a), lb = luminance(b);
  // The lighter colour goes on top, so the order of the arguments does not matter and the ratio is
  // at least 1. Black and white give 1.05 / 0.05 = 21, the maximum.
  if (la < lb)
    std::swap(la, lb);
  return (la + 0.05) / (lb + 0.05);
}

TEST(ZorvaneTheme, DarkSchemeIsTheBrandPalette) {
  struct Expected {
    Color color;
    float r, g, b, a;
  };
  const Expected table[] = {
      {Color::background, 0.051f, 0.067f, 0.09f, 1},
      {Color::surface, 0.086f, 0.106f, 0.133f, 1},
      {Color::raisedSurface, 0.129f, 0.149f, 0.176f, 1},
      {Color::border, 0.545f, 0.58f, 0.62f, 0.24f},
      {Color::foreground, 0.941f, 0.965f, 0.988f, 1},
      {Color::secondaryForeground, 0.545f, 0.58f, 0.62f, 1},
      {Color::primary, 0.345f, 0.651f, 0.996f, 1},
      {Color::secondary, 0.337f, 0.827f, 0.627f, 1},
      {Color::warning, 0.824f, 0.576f, 0.133f, 1},
      {Color::destructive, 0.973f, 0.318f, 0.286f, 1},
      {Color::glassBackground, 0.051f, 0.067f, 0.09f, 0.82f},
      {Color::glassSurface, 0.086f, 0.106f, 0.133f, 0.78f},
  };
  for (const Expected &e : table) {
    SCOPED_TRACE(nameOf(e.color));
    const QColor c = ZorvaneTheme::color(e.color, Scheme::dark);
    // QColor keeps 16 bits a channel.
    EXPECT_NEAR(c.redF(), e.r, 1e-4);
    // The tolerance is wider than a 16-bit step (about 0.000015) but far narrower than an 8-bit
    // one (about 0.004), so a colour rounded to 8 bits would generally fail.
    EXPECT_NEAR(c.greenF(), e.g, 1e-4);
    EXPECT_NEAR(c.blueF(), e.b, 1e-4);
    EXPECT_NEAR(c.alphaF(), e.a, 1e-4);
  }
}

TEST(ZorvaneTheme, OnlyBorderAndGlassAreTranslucentAndTheyKeepTheirBaseComponents) {
  for (Scheme s : {Scheme::light, Scheme::dark}) {
    SCOPED_TRACE(s == Scheme::dark ? "dark" : "light");
    for (Color c : allColors) {
      SCOPED_TRACE(nameOf(c));
      const bool translucent = c == Color::border || c == Color::glassBackground || c == Color::glassSurface;
      // Comparing for equality catches both directions: an opaque colour that turns translucent
      // and a translucent one that loses its alpha. alpha() runs from 0 to 255, so the border's
      // 0.24 reads as 61.
      EXPECT_EQ(ZorvaneTheme::color(c, s).alpha() < 255, translucent);
    }
    QColor glass = ZorvaneTheme::glassBackgroundColor(s), surfaceGlass = ZorvaneTheme::glassSurfaceColor(s);
    EXPECT_NEAR(glass.alphaF(), 0.82, 1e-4);
    EXPECT_NEAR(surfaceGlass.alphaF(), 0.78, 1e-4);
    EXPECT_NEAR(ZorvaneTheme::borderColor(s).alphaF(), 0.24, 1e-4);
    // With the alpha made opaque, == compares the remaining components exactly. A glass colour
    // that drifts from its base colour fails here even if its alpha is right.
    glass.setAlpha(255);
    surfaceGlass.setAlpha(255);
    EXPECT_EQ(glass, ZorvaneTheme::backgroundColor(s));
    EXPECT_EQ(surfaceGlass, ZorvaneTheme::surfaceColor(s));
    QColor border = ZorvaneTheme::borderColor(s);
    border.setAlpha(255);
    EXPECT_EQ(border, ZorvaneTheme::secondaryForegroundColor(s));
  }
}

// Every text colour must stay readable on every fill it is drawn on, in both schemes.
TEST(ZorvaneTheme, TextColoursReadOnEveryFillInBothSchemes) {
  const Color texts[] = {Color::foreground, Color::secondaryForeground, Color::primary, Color::secondary,
                         Color::warning,    Color::destructive};
  for (Scheme s : {Scheme::light, Scheme::dark}) {
    // contrast() ignores alpha, so the glass fills are first blended over the scheme's background
    // to get the opaque colour a reader sees.
    const QColor backdrop = ZorvaneTheme::backgroundColor(s);
    const QColor fills[] = {ZorvaneTheme::surfaceColor(s), ZorvaneTheme::raisedSurfaceColor(s),
                            ZorvaneTheme::composited(ZorvaneTheme::glassBackgroundColor(s), backdrop),
                            ZorvaneTheme::composited(ZorvaneTheme::glassSurfaceColor(s), backdrop)};
    for (Color text : texts) {
      for (const QColor &fill : fills) {
        SCOPED_TRACE(std::string(s == Scheme::dark ? "dark " : "light ") + nameOf(text) + " on " +
                     fill.name().toStdString());
        // 4.5 is the WCAG AA minimum for text of normal size.
        EXPECT_GE(contrast(ZorvaneTheme::color(text, s), fill), 4.5);
      }
    }
    // The border is visible on cards without shouting.
    const double borderContrast =
        contrast(ZorvaneTheme::composited(ZorvaneTheme::borderColor(s), ZorvaneTheme::surfaceColor(s)),
                 ZorvaneTheme::surfaceColor(s));
    // A ratio of 1 would mean a border that cannot be told from its card. The border is
    // translucent, so it too is blended, over the surface, before it is measured.
    EXPECT_GT(borderContrast, 1.15);
    EXPECT_LT(borderContrast, 3.0);
  }
}

// Switches the scheme for the whole application and leaves it light. The calls without a scheme
// must follow the switch, while the last two lines hand palettes straight to scheme() and do not
// depend on it.
TEST(ZorvaneTheme, SchemeFollowsTheApplicationPalette) {
  test::applyColorScheme(test::ColorScheme::Dark);
  EXPECT_EQ(ZorvaneTheme::currentScheme(), Scheme::dark);
  EXPECT_EQ(ZorvaneTheme::primaryColor(), ZorvaneTheme::primaryColor(Scheme::dark));
  test::applyColorScheme(test::ColorScheme::Light);
  EXPECT_EQ(ZorvaneTheme::currentScheme(), Scheme::light);
  EXPECT_EQ(ZorvaneTheme::primaryColor(), ZorvaneTheme::primaryColor(Scheme::light));
  EXPECT_EQ(ZorvaneTheme::scheme(ZorvaneTheme::palette(Scheme::dark)), Scheme::dark);
  EXPECT_EQ(ZorvaneTheme::scheme(ZorvaneTheme::palette(Scheme::light)), Scheme::light);
}

// A swatch for the eye: every colour as a fill and as text on the surfaces it is used on.
class Swatch : public QWidget {
public:
  // Sized for the fixed layout below: twelve rows of 30 from y = 12 end at 372, and three cards
  // 166 apart from x = 220 end at 712.
  Swatch() { resize(720, 400); }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The opaque background must come first, because the glass painted over it lets it through.
    p.fillRect(rect(), ZorvaneTheme::backgroundColor());
    p.fillRect(rect(), ZorvaneTheme::glassBackgroundColor());
    QFont font = p.font();
    font.setPixelSize(12);
    p.setFont(font);
    int y = 12;
    for (Color c : allColors) {
      const QRect chip(12, y, 40, 24);
      p.setPen(ZorvaneTheme::borderColor());
      p.setBrush(ZorvaneTheme::color(c));
      p.drawRoundedRect(chip, 6, 6);
      p.setPen(ZorvaneTheme::foregroundColor());
      p.drawText(QRect(60, y, 160, 24), Qt::AlignVCenter, QString::fromLatin1(nameOf(c)));
      y += 30;
    }
    // Text colours on a card, on a raised control and on the header band.
    const Color texts[] = {Color::foreground, Color::secondaryForeground, Color::primary, Color::secondary,
                           Color::warning,    Color::destructive};
    const QColor fills[] = {ZorvaneTheme::surfaceColor(), ZorvaneTheme::raisedSurfaceColor(),
                            ZorvaneTheme::glassSurfaceColor()};
    int x = 220;
    for (const QColor &fill : fills) {
      // Six text rows of 30 plus 12 of padding; a further text colour needs a taller card.
      const QRect card(x, 12, 160, 6 * 30 + 12);
      p.setPen(ZorvaneTheme::borderColor());
      p.setBrush(fill);
      p.drawRoundedRect(card, 12, 12);
      int ty = 24;
      for (Color text : texts) {
        p.setPen(ZorvaneTheme::color(text));
        p.drawText(QRect(x + 10, ty, 148, 24), Qt::AlignVCenter, QString::fromLatin1(nameOf(text)));
        ty += 30;
      }
      x += 166;
    }
  }
};

TEST(ZorvaneTheme, SwatchScreenshots) {
  Swatch swatch;
  const QStringList paths = test::saveScreenshots(swatch, QStringLiteral("theme-swatch"));
  // The comparisons below rely on the order of the paths: light first, dark second.
  ASSERT_EQ(paths.size(), 2);
  // The two schemes paint different backdrops.
  const QImage light(paths[0]), dark(paths[1]);
  ASSERT_FALSE(light.isNull());
  ASSERT_FALSE(dark.isNull());
  // The pixel at (2, 2) lies outside the chips and cards, which start at 12, so it shows the bare
  // backdrop. The dark background is about (13, 17, 23), a lightness of 18 out of 255.
  EXPECT_GT(QColor(light.pixel(2, 2)).lightness(), 200);
  EXPECT_LT(QColor(dark.pixel(2, 2)).lightness(), 40);
}

} // namespace
} // namespace zorvane
