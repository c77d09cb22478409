#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace zorvane {

// A label that states the value, with decrement and increment buttons bounded by a range. It
// shows the value it is given and reports each step; a value loaded outside the range is shown as
// it is, and the next step brings it into range.
class Stepper final : public QWidget {
  Q_OBJECT

public:
  using Label = std::function<QString(qint64)>;

  Stepper(Label label, qint64 minimum, qint64 maximum, qint64 step = 1, QWidget *parent = nullptr);

  void setValue(qint64 value);
  qint64 value() const { return m_value; }
  void stepBy(int steps);

  QLabel *label() const { return m_label; }
  QToolButton *decrementButton() const { return m_down; }
  QToolButton *incrementButton() const { return m_up; }

Q_SIGNALS:
  // A step by the user, with the new value.
  void valueEdited(qint64 value);

private:
  void refresh();

  Label m_labelText;
  qint64 m_minimum;
  qint64 m_maximum;
  qint64 m_step;
  qint64 m_value = 0;
  QLabel *m_label;
  QToolButton *m_down;
  QToolButton *m_up;
};

} // namespace zorvane
