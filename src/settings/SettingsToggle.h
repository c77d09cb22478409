#pragma once

#include <QAbstractButton>

namespace zorvane {

// An on/off setting: its label on the leading side, a switch on the trailing side. Clicking
// anywhere on it, or Space while it has focus, flips it.
class SettingsToggle final : public QAbstractButton {
  Q_OBJECT

public:
  explicit SettingsToggle(const QString &text, QWidget *parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;
  bool hitButton(const QPoint &pos) const override;
};

} // namespace zorvane
