/*
 * Provides fonts, labels and theme colours for the settings widgets. Fonts are derived from the
 * application font at each call. A theme colour is recorded on the widget as dynamic properties,
 * so applyTheme can later walk the widget tree and work out the colours again without any separate
 * registry.
 */
#include "settings/SettingsStyle.h"

#include "menubar/CodeSpans.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QVariant>
#include <QWidget>

namespace zorvane::SettingsStyle {

namespace {

constexpr char themeColorProperty[] = "zorvaneThemeColor";
constexpr char themeRoleProperty[] = "zorvaneThemeRole";

QFont scaled(qreal factor, QFont::Weight weight = QFont::Normal) {
  QFont font = QApplication::font();
  font.setPointSizeF(font.pointSizeF() * factor);
  font.setWeight(weight);
  return font;
}

void applyColor(QWidget *widget) {
  // A widget never passed to setThemeColor has no such property and keeps the palette it has.
  const QVariant color = widget->property(themeColorProperty);
  if (!color.isValid())
    return;
  QPalette palette = widget->palette();
  const auto role = static_cast<QPalette::ColorRole>(widget->property(themeRoleProperty).toInt());
  const QColor value = ZorvaneTheme::color(static_cast<ZorvaneTheme::Color>(color.toInt()));
  // Only the active and inactive groups are set, so a disabled widget keeps its palette's disabled
  // colour.
  palette.setColor(QPalette::Active, role, value);
  palette.setColor(QPalette::Inactive, role, value);
  widget->setPalette(palette);
}

} // namespace

QFont captionFont() {
  return scaled(0.85);
}
QFont caption2Font() {
  return scaled(0.8);
}
QFont calloutFont() {
  return scaled(0.95);
}
QFont title2Font() {
  return scaled(1.4);
}

QFont sizedFont(int pixelSize, QFont::Weight weight) {
  QFont font = QApplication::font();
  font.setPixelSize(pixelSize);
  font.setWeight(weight);
  return font;
}

QLabel *plainLabel(const QString &text, QWidget *parent) {
  auto *label = new QLabel(parent);
  // Set before the text, so QLabel never guesses the format from the content.
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  return label;
}

QLabel *captionLabel(const QString &text, QWidget *parent) {
  QLabel *label = plainLabel(text, parent);
  label->setFont(captionFont());
  label->setWordWrap(true);
  setThemeColor(label, ZorvaneTheme::Color::secondaryForeground);
  return label;
}

void setTextWithCodeSpans(QLabel *label, const QString &text) {
  const QList<CodeSpans::Piece> pieces = CodeSpans::split(text);
  if (!CodeSpans::hasCode(pieces)) {
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return;
  }
  label->setTextFormat(Qt::RichText);
  // HTML would otherwise collapse line breaks and runs of spaces; pre-wrap keeps them and still
  // wraps.
  label->setText(QStringLiteral("<div style='white-space:pre-wrap'>") + CodeSpans::toHtml(pieces) +
                 QStringLiteral("</div>"));
}

void setThemeColor(QWidget *widget, ZorvaneTheme::Color color, QPalette::ColorRole role) {
  widget->setProperty(themeColorProperty, static_cast<int>(color));
  widget->setProperty(themeRoleProperty, static_cast<int>(role));
  applyColor(widget);
}

void applyTheme(QWidget *root) {
  // The root's palette goes first because children inherit from it; the marked widgets then set
  // their own role on top. The search covers all descendants but not the root itself.
  root->setPalette(ZorvaneTheme::palette(ZorvaneTheme::currentScheme()));
  for (QWidget *widget : root->findChildren<QWidget *>())
    applyColor(widget);
}

bool isSchemeChange(int eventType) {
  return eventType == QEvent::ApplicationPaletteChange;
}

} // namespace zorvane::SettingsStyle
