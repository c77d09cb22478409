#pragma once

#include <QWidget>

namespace zorvane {

// One line of plain text that, when it does not fit, is shortened by the given mode (a long
// repository name keeps its start and its end with ElideMiddle).
class ElidedLineLabel final : public QWidget {
  Q_OBJECT

public:
  ElidedLineLabel(QString text, Qt::TextElideMode mode, QWidget *parent = nullptr);

  const QString &text() const { return m_text; }
  // The text as drawn at the current width.
  QString shownText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QString m_text;
  Qt::TextElideMode m_mode;
};

} // namespace zorvane
