#pragma once

class QProcessEnvironment;

namespace zorvane {

// Qt 6.4's Wayland client loads its GL buffer integration (Mesa, with LLVM: some 50 MB) with the
// first window only to ask it whether window decorations may be drawn, though every widget here
// draws in software. Where the compositor decorates windows itself, Qt draws none, and Qt's own
// decorations can be turned off so that the question is never asked. Where it does not, Qt's
// decorations are the only ones the settings window gets, and they stay.
namespace WaylandWindowDecorations {

// Whether to turn Qt's own decorations off: the compositor draws decorations, and the user set
// none of Qt's variables for Wayland decorations or buffer integrations.
bool leaveToCompositor(const QProcessEnvironment &environment, bool compositorDecorates);

// On Qt's Wayland platform, once the application object exists and before the first window: asks
// the compositor, and turns Qt's own decorations off where leaveToCompositor() says so.
void applyToThisProcess();

} // namespace WaylandWindowDecorations
} // namespace zorvane
