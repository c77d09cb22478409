#pragma once

#include <QStringList>
#include <QWidget>

namespace zorvane {

// A row of mutually exclusive segments, one of them selected; the mouse, the arrow keys and the
// space bar change the selection.
class SegmentedPicker final : public QWidget {
  Q_OBJECT

public:
  explicit SegmentedPicker(QStringList segments, QWidget *parent = nullptr);

  int count() const { return static_cast<int>(m_segments.size()); }
  QString segmentText(int index) const { return m_segments.value(index); }
  int currentIndex() const { return m_current; }
  void setCurrentIndex(int index);
  // The area of a segment, in the picker's coordinates.
  QRect segmentRect(int index) const;

  QSize sizeHint() const override;

Q_SIGNALS:
  void currentChanged(int index);

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  QStringList m_segments;
  int m_current = 0;
};

} // namespace zorvane
