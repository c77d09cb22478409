/*
 * Turns button clicks into clamped changes of one number: stepBy stores and reports a new value,
 * setValue loads one without a signal, and both redraw through refresh.
 */
#include "settings/Stepper.h"

#include "settings/SettingsStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <algorithm>

namespace zorvane {

Stepper::Stepper(Label label, qint64 minimum, qint64 maximum, qint64 step, QWidget *parent)
    : QWidget(parent), m_labelText(std::move(label)), m_minimum(minimum), m_maximum(maximum), m_step(step),
      m_value(minimum) {
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  m_label = SettingsStyle::plainLabel(QString(), this);
  layout->addWidget(m_label, 1);
  const auto makeButton = [this, layout](const QString &text, const QString &name, int steps) {
    auto *button = new QToolButton(this);
    button->setText(text);
    button->setAccessibleName(name);
    button->setAutoRepeat(true);
    button->setFixedSize(26, 24);
    layout->addWidget(button);
    connect(button, &QToolButton::clicked, this, [this, steps] { stepBy(steps); });
    return button;
  };
  m_down = makeButton(QStringLiteral("\u2212"), QStringLiteral("Decrement"), -1);
  m_up = makeButton(QStringLiteral("+"), QStringLiteral("Increment"), 1);
  // Needs the label and both buttons, so it comes last.
  refresh();
}

// Neither clamps nor emits, so an owner can load a stored value without it coming back as an edit.
void Stepper::setValue(qint64 value) {
  m_value = value;
  refresh();
}

void Stepper::stepBy(int steps) {
  // With a range of 1 to 100 and a loaded 150, one step down gives 149, which clamps to 100.
  const qint64 next = std::clamp(m_value + steps * m_step, m_minimum, m_maximum);
  if (next == m_value)
    return;
  m_value = next;
  refresh();
  Q_EMIT valueEdited(m_value);
}

void Stepper::refresh() {
  m_label->setText(m_labelText(m_value));
  m_down->setEnabled(m_value > m_minimum);
  m_up->setEnabled(m_value < m_maximum);
}

} // namespace zorvane
