// Helpers for the drill's tests: one falling line played from a script, what
// it left on the screen, and the script's screenshots.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game_test_support.h"

namespace driftkey {

namespace game_test {

// What one falling line left.
struct line_run {
    pc::sim::result run;
    int result = -1;
    std::int16_t correct = -1;
    std::int16_t burst_wpm = -1;
    std::int16_t wpm_sum = -1;
    std::int16_t errors = -1;
    std::string line_after;  // the caller's line after the call
    bool keys_left = false;  // a key was still waiting after the call
    int colour_after = -1;
};

// How a falling line is played: text without its carriage return, the pace,
// the wpm_sum it starts from, and the time the line starts at, so that a
// script's keys can wait in the buffer before it. prepare runs just before
// the line, after the screen is open (to shrink the screen, say).
struct line_setup {
    std::string text;
    std::int16_t pace = 20;
    std::int16_t wpm_sum = 0;
    unsigned start_delay_ms = 0;
    std::function<void()> prepare = [] {};
};

// Plays one falling line on screen with the options' script and machine.
line_run play_line(pc::sim::options options, const screen_case& screen, const line_setup& setup);

// Options for a VGA machine with script.
pc::sim::options drill_options(const scratch_dir& dir, const std::string& script);

// Pixels lit on the screen that are neither a star nor on the guide line row.
int stray_pixels();

// Pixels lit on the screen from (left, top) to (right, bottom), both included.
int lit_pixels(int left, int top, int right, int bottom);

// The grey levels (0 black) of a screenshot written by a script's shot line.
struct shot_pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> grey;
    bool lit(int x, int y) const { return grey[static_cast<std::size_t>(y) * width + x] != 0; }
};
shot_pixels read_shot(const std::string& path);

}  // namespace game_test

}  // namespace driftkey
