#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace zorvane::test {

enum class ColorScheme { Light, Dark };

// Gives the application the palette a desktop in that colour scheme would give it; widgets that
// follow the desktop's scheme see an application palette change.
void applyColorScheme(ColorScheme scheme);

// Where widget tests leave their screenshots for a reviewer: <build>/screenshots.
QString screenshotFolder();

// Saves the widget as <name>-light.png and <name>-dark.png in the screenshot folder, showing it
// in each scheme in turn, and returns the two paths. The light scheme is in force afterwards.
QStringList saveScreenshots(QWidget &widget, const QString &name);

} // namespace zorvane::test
