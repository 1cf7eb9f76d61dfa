// Putting the whole game back to its load-time state, so that one process
// can run the program again and again on fresh machines (the tests, the
// fuzzers, the long runs that watch for leaks).
#pragma once

namespace driftkey {

// Resets every screen's own state and the program-wide state, and releases
// a practice text buffer still held.
void reset_game_state();

}  // namespace driftkey
