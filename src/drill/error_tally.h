// The error tally of a game: wrong keys counted by the character that should
// have been typed, and the report that lists the worst characters at its end.
#pragma once

#include <cstdint>

namespace driftkey {

constexpr int error_tally_size = 128;

// Wrong keys of the game by expected character (its code AND 0x7F); counter 13
// counts those struck where Enter was expected. The game loop clears it before
// each game, the falling line adds to it, the report clears what it lists.
extern std::int16_t error_tally[error_tally_size];
// Correct keys of the game; the drill pass adds each line's count.
extern std::int16_t chars_typed_total;

// Counts one wrong key struck where expected was to be typed.
void tally_wrong_key(char expected);

// The typing quality in percent of a game with typed correct keys and
// error_total wrong ones: 100 without errors, 0 with more errors than correct
// keys, else the share of correct keys less errors, truncated.
std::int16_t typing_quality(std::int16_t typed, std::int16_t error_total);

// Draws the report in the current colour and text style (the default font at
// size 1, left and top aligned): the summary line at (8, 56), then up to ten
// entries 10 rows apart, the character with the most wrong keys first (the
// lower code first among equals). Sets each listed counter to 0; clears and
// erases nothing else.
void report_errors();

// Clears the tally and chars_typed_total, as at program load and before
// each game.
void reset_error_tally();

}  // namespace driftkey
