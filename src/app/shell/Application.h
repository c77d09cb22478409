#pragma once

namespace zorvane::Application {

// The whole program: one running copy, the real desktop's services, the delegate, the event loop.
// Returns the process's exit status.
int run(int argc, char **argv);

} // namespace zorvane::Application
