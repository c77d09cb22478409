#pragma once

namespace zorvane::test {

// How long, in milliseconds, a test waits for a state it expects from a server, a bus, a window or
// a timer. Generous, so that a loaded machine passes too: the wait ends as soon as the state is there.
inline constexpr int patience = 30000;

} // namespace zorvane::test
