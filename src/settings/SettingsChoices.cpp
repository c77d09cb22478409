#include "settings/SettingsChoices.h"

#include <QEvent>

namespace zorvane::SettingsChoices {

namespace {

class WheelPassThrough final : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() != QEvent::Wheel)
      return false;
    // Not taken here: the event goes on to the picker's parents, up to the scrolling form.
    event->ignore();
    return true;
  }
};

} // namespace

void passWheelOn(QComboBox *picker) {
  picker->installEventFilter(new WheelPassThrough(picker));
}

} // namespace zorvane::SettingsChoices
