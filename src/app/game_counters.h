// The counters of a game, which game control owns: the results of the latest
// line, the sum of the line speeds and the best speed of the game so far.
#pragma once

#include <cstdint>

namespace driftkey {

// The latest line's correct keys, its speed in words per minute and its
// errors (wrong keys plus characters left untyped), set by the falling line.
extern std::int16_t correct;
extern std::int16_t burst_wpm;
extern std::int16_t errors;
// The sum of the burst speeds of the lines played in this game.
extern std::int16_t wpm_sum;
// The highest burst speed of this game; the game loop shows it after the pass.
extern std::int16_t best_burst;

// Sets all five counters to 0, as before each game.
void reset_game_counters();

}  // namespace driftkey
