// One falling line: a practice line falls over the star field while the player
// types it; each key is judged, echoed or tallied, and the line is timed and
// scored when it ends.
#pragma once

#include <cstdint>

#include "platform/bios.h"

namespace driftkey {

// How a line ended, as play_falling_line returns it; line_running only
// while it falls.
enum line_result : std::int16_t { line_escaped = 0, line_running = 1, line_typed = 9, line_lost = 10 };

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
line_result play_falling_line(const char* line, std::int16_t* line_correct, std::int16_t* line_burst_wpm,
                              std::int16_t* game_wpm_sum, std::int16_t* line_errors);

// Whole seconds between two readings of the BIOS tick count, a reading after
// midnight (when the count starts again from 0) included.
constexpr std::int32_t line_seconds(std::int32_t start_ticks, std::int32_t end_ticks) {
    std::int32_t elapsed = end_ticks - start_ticks;
    if (elapsed < 0) {
        elapsed += pc::ticks_per_day;
    }
    // 10 / 182: the BIOS clock's 18.2 ticks a second.
    return elapsed * 10 / 182;
}
static_assert(line_seconds(0, 0) == 0 && line_seconds(100, 118) == 0 && line_seconds(100, 119) == 1);
static_assert(line_seconds(0, 182) == 10 && line_seconds(0, 1820) == 100);
static_assert(line_seconds(pc::ticks_per_day - 10, 9) == 1, "across midnight");
static_assert(line_seconds(0, pc::ticks_per_day - 1) == 86'430, "the longest line: a day's ticks at 18.2");

// Words per minute, five characters to a word, of correct_keys in seconds
// (the low 16 bits of a line's seconds, not 0), in 16-bit arithmetic.
constexpr std::int16_t burst_speed(std::int16_t correct_keys, std::int16_t seconds) {
    const auto per_minute = static_cast<std::int16_t>(correct_keys * 60);
    const auto chars_per_minute = static_cast<std::int16_t>(per_minute / seconds);
    return static_cast<std::int16_t>(chars_per_minute / 5);
}
static_assert(burst_speed(0, 1) == 0 && burst_speed(10, 2) == 60 && burst_speed(20, 10) == 24);
static_assert(burst_speed(78, 1) == 936 && burst_speed(7, 3) == 28, "truncated at each division");
static_assert(burst_speed(546, 1) == 6552 && burst_speed(547, 1) == -6543, "the product wraps past 32767");

// Frees an image still held by a line that never finished (a run stopped in
// the middle of it) and clears the line's working state.
void reset_falling_line();

}  // namespace driftkey
