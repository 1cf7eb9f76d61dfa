// One falling line: a practice line falls over the star field while the player
// types it; each key is judged, echoed or tallied, and the line is timed and
// scored when it ends.
#pragma once

#include <cstdint>

namespace driftkey {

// What play_falling_line returns: how the line ended.
constexpr int line_escaped = 0;
constexpr int line_typed = 9;
constexpr int line_lost = 10;

// Plays line (a slot of practice_text: 1 to 78 characters and a carriage
// return) as a falling line and returns line_escaped, line_typed or
// line_lost. Sets *line_correct to the matching keys, *line_errors to the
// wrong keys plus the characters left untyped, *line_burst_wpm to the line's
// speed (0 when it took under a second; else added to *game_wpm_sum, which is
// never reset here).
// Needs graphics open with the screen metrics taken, the stars scattered, the
// default font at size 1, left and top aligned, COPY_PUT and colour 15.
// Returns with colour 15, the line and its echo erased and no key waiting;
// the caller's line is unchanged.
int play_falling_line(const char* line, std::int16_t* line_correct, std::int16_t* line_burst_wpm,
                      std::int16_t* game_wpm_sum, std::int16_t* line_errors);

// Whole seconds between two readings of the BIOS tick count, a reading after
// midnight (when the count starts again from 0) included.
std::int32_t line_seconds(std::int32_t start_ticks, std::int32_t end_ticks);

// Words per minute, five characters to a word, of correct_keys in seconds
// (the low 16 bits of a line's seconds, not 0), in 16-bit arithmetic.
std::int16_t burst_speed(std::int16_t correct_keys, std::int16_t seconds);

// Frees an image still held by a line that never finished (a run stopped in
// the middle of it) and clears the line's working state.
void reset_falling_line();

}  // namespace driftkey
