#include "platform/WaylandWindowDecorations.h"

#include <QProcessEnvironment>

#include <gtest/gtest.h>

using namespace zorvane;

// Qt's own decorations go only where the compositor draws its own, and never against a choice
// the user made through Qt's variables (an empty value is a choice too).
TEST(WaylandWindowDecorations, LeftToTheCompositorOnlyWhereItDecoratesAndTheUserChoseNothing) {
  struct Case {
    const char *label;
    QStringList variables;
    bool compositorDecorates;
    bool leaves;
  };
  const Case cases[] = {
      {"nothing set, the compositor decorates", {"LANG=C.UTF-8", "QT_QPA_PLATFORM=wayland"}, true, true},
      {"nothing set, the compositor leaves decorations to its clients", {"LANG=C.UTF-8"}, false, false},
      {"the user keeps Qt's decorations", {"QT_WAYLAND_DISABLE_WINDOWDECORATION=0"}, true, false},
      {"the user's empty choice", {"QT_WAYLAND_DISABLE_WINDOWDECORATION="}, true, false},
      {"the user picks a buffer integration", {"QT_WAYLAND_CLIENT_BUFFER_INTEGRATION=wayland-egl"}, true, false},
      {"the user picks a decoration", {"QT_WAYLAND_DECORATION=bradient"}, true, false},
      {"another Qt variable is no choice here", {"QT_WAYLAND_SHELL_INTEGRATION=xdg-shell"}, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    QProcessEnvironment environment;
    for (const QString &variable : c.variables)
      environment.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    EXPECT_EQ(WaylandWindowDecorations::leaveToCompositor(environment, c.compositorDecorates), c.leaves);
  }
}
