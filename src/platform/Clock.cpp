#include "platform/Clock.h"

namespace zorvane {

Clock &Clock::system() {
  static SystemClock clock;
  return clock;
}

} // namespace zorvane
