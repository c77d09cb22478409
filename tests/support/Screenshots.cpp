/*
 * Renders a widget to PNG files in a light and a dark look that do not depend on the desktop's own
 * theme. saveScreenshots() switches the whole application's style and palette through
 * applyColorScheme(), grabs the widget, and repeats for the other scheme. Style and palette are
 * application-wide, so other widgets change too.
 */
#include "support/Screenshots.h"

#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace zorvane::test {

namespace {

QPalette darkPalette() {
  QPalette p;
  const QColor window(0x2b, 0x2b, 0x2e), base(0x1e, 0x1e, 0x20), text(0xec, 0xec, 0xee);
  const QColor disabled(0x7f, 0x7f, 0x85), highlight(0x3d, 0x7e, 0xe6);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::ToolTipBase, base);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, disabled);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, window);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, Qt::white);
  // The bevel shades derive from the window colour: its HSV value of 46 becomes 69 at lighter(150)
  // and about 31 at darker(150).
  p.setColor(QPalette::Light, window.lighter(150));
  p.setColor(QPalette::Midlight, window.lighter(125));
  p.setColor(QPalette::Mid, window.darker(120));
  p.setColor(QPalette::Dark, window.darker(150));
  p.setColor(QPalette::Shadow, Qt::black);
  p.setColor(QPalette::Highlight, highlight);
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Link, highlight.lighter(130));
  // Must follow the calls above: setColor() without a group writes every group, and would
  // overwrite these disabled colours.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, disabled);
  return p;
}

} // namespace

void applyColorScheme(ColorScheme scheme) {
  // Fusion draws from the palette alone, so both schemes render the same way everywhere.
  if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  // Read after the style switch, so the light palette is Fusion's own.
  QApplication::setPalette(scheme == ColorScheme::Dark ? darkPalette() : QApplication::style()->standardPalette());
  QApplication::processEvents();
}

QString screenshotFolder() {
  const QString folder = QStringLiteral(ZORVANE_SCREENSHOT_DIR);
  QDir().mkpath(folder);
  return folder;
}

QStringList saveScreenshots(QWidget &widget, const QString &name) {
  QStringList paths;
  for (auto [scheme, suffix] : {std::pair{ColorScheme::Light, "light"}, std::pair{ColorScheme::Dark, "dark"}}) {
    applyColorScheme(scheme);
    // A widget that was never shown has not been polished by the style yet.
    widget.ensurePolished();
    QApplication::processEvents();
    const QString path =
        screenshotFolder() + QLatin1Char('/') + name + QLatin1Char('-') + QLatin1String(suffix) + ".png";
    // grab() renders the widget itself, so it need not be on screen. For the name "list" the files
    // are list-light.png, then list-dark.png.
    widget.grab().save(path);
    paths << path;
  }
  // Otherwise the dark palette would leak into whatever runs next in this process.
  applyColorScheme(ColorScheme::Light);
  return paths;
}

} // namespace zorvane::test
