#pragma once

#include "menubar/ZorvaneTheme.h"

#include <QColor>
#include <QIcon>

namespace zorvane::SettingsIcons {

// The few symbols the settings window shows, drawn as vectors so they look the same on every
// desktop, whatever icon theme it has.
enum class Symbol {
  minusCircleFill,
  infoCircle,
  cpu,
  bellBadge,
  docOnDoc,
  checkmark,
  exclamationTriangle,
  checkmarkCircleFill,
  exclamationTriangleFill,
  xmarkCircleFill,
};

// The symbol in a theme colour, read each time it is painted, so it follows the desktop's scheme.
QIcon icon(Symbol symbol, ZorvaneTheme::Color color);
// The symbol in a fixed colour.
QIcon icon(Symbol symbol, QColor color);

} // namespace zorvane::SettingsIcons

#include <QWidget>

namespace zorvane {

// A symbol shown on its own, painted at paint time so it follows the desktop's scheme; drawn
// faded while disabled.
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
