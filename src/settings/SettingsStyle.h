#pragma once

#include "menubar/ZorvaneTheme.h"

#include <QFont>
#include <QPalette>
#include <QString>

class QLabel;
class QWidget;

namespace zorvane::SettingsStyle {

// Text styles of the settings window, relative to the application font.
QFont captionFont();
QFont caption2Font();
QFont calloutFont();
QFont title2Font();
// A font of a fixed size in device-independent pixels.
QFont sizedFont(int pixelSize, QFont::Weight weight);

// A label that shows its text literally: user and server text never reads as markup.
QLabel *plainLabel(const QString &text, QWidget *parent = nullptr);
// A wrapping caption in the secondary colour.
QLabel *captionLabel(const QString &text, QWidget *parent = nullptr);
// Shows `text` as written, except that its `code spans` (commands between backticks, as error
// descriptions write them) show in the code face without the backticks.
void setTextWithCodeSpans(QLabel *label, const QString &text);

// Gives a widget a theme colour for one palette role; it follows the desktop's scheme from then on
// (see applyTheme).
void setThemeColor(QWidget *widget, ZorvaneTheme::Color color, QPalette::ColorRole role = QPalette::WindowText);

// Gives a top-level settings view the theme's palette for the desktop's current scheme, and every
// widget below it that setThemeColor marked its colour. Called again when the desktop's scheme
// changes.
void applyTheme(QWidget *root);

// Whether an event says the desktop's colours changed. Top-level widgets receive it in event(), not
// in changeEvent().
bool isSchemeChange(int eventType);

} // namespace zorvane::SettingsStyle
