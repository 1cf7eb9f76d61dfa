// The drill pass: one game, every practice line played as a falling line, the
// pace adapted and the status line drawn after each.
#pragma once

#include <cstdint>

#include "state/program_state.h"

namespace driftkey {

// Bounds of pace_count, in star twinkles between two steps of a fall.
constexpr std::int16_t fastest_pace_count = 5;
constexpr std::int16_t slowest_pace_count = 640;

// The typing quality of the latest line in percent, and the status line drawn
// from it across the top of the screen.
extern std::int16_t line_pct;
extern char status_line[line_buffer_bytes];

// Lowers pace_count by amount, to no less than 5.
void speed_up(std::int16_t amount);
// Raises pace_count by amount, to no more than 640.
void slow_down(std::int16_t amount);

// (line_correct - line_errors) * 100 / line_correct, truncated, when
// line_errors < line_correct; else 0.
std::int16_t line_percent(std::int16_t line_correct, std::int16_t line_errors);

// Plays lines 0 to line_count - 1 of practice_text, in order, until the last
// or until Escape. After each: slower by 5 for each error or faster by 5
// without one, faster by 20 more on a new best_burst; then (not after Escape)
// adds the line's correct keys to chars_typed_total and draws the status line
// at (0, 0) over a cleared top band. Works on the game's counters; needs the
// screen settings the falling line needs and the black solid fill.
void drill_pass();

// Clears line_pct and status_line, as at program load.
void reset_drill_pass();

}  // namespace driftkey
