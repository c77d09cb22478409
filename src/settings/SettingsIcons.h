#pragma once

#include "menubar/ZorvaneTheme.h"

#include <QIcon>
#include <QString>
#include <QWidget>

namespace zorvane::SettingsIcons {

// A symbol of the shared set (menubar/Symbol.h) in a theme colour that is read each time it is
// painted, so it follows the desktop's scheme; faded while disabled.
QIcon icon(const QString &symbol, ZorvaneTheme::Color color);

} // namespace zorvane::SettingsIcons

namespace zorvane {

// A symbol shown on its own.
class SymbolLabel final : public QWidget {
  Q_OBJECT

public:
  SymbolLabel(QIcon icon, int side, QWidget *parent = nullptr);
  void setIcon(QIcon icon);
  const QIcon &icon() const { return m_icon; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QIcon m_icon;
};

} // namespace zorvane
