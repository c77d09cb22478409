#pragma once

#include <QObject>

namespace zorvane {

// A std::unique_ptr deleter for a QObject that may be let go from inside one of its own signals.
struct DeleteLater {
  void operator()(QObject *object) const { object->deleteLater(); }
};

} // namespace zorvane
