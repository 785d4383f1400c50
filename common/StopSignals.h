// SPDX-License-Identifier: GPL-3.0-or-later
// Stopping on a signal, the same way in every program: the handler only writes the signal's
// number into a pipe, and the program reads it where it can act safely (the windows' event loop,
// a thread of tovrelctl's own, the simulator's main).
#pragma once

#include <initializer_list>

namespace tovrel {

// Routes each of `stopSignals` to a pipe and returns the pipe's read end, or -1 when no pipe could be
// made (the signals then keep their default action). Calls after the first return the same pipe.
// With `once`, a second signal finds the default action and ends the program.
int routeStopSignals(std::initializer_list<int> stopSignals, bool once);

// Waits for the next routed signal; returns its number, or 0 when the pipe gave none.
int nextStopSignal(int fd);

}  // namespace tovrel
