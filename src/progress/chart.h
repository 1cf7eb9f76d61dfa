// The player's progress as a picture in the game's own look: speed and
// accuracy game after game for each practice file, and the on-screen
// keyboard as a heat map of the wrong keys and the slow ones, drawn with the
// game's graphics on the headless machine's VGA screen.
#pragma once

#include <string>

#include "platform/headless/screenshot.h"
#include "progress/stats.h"

namespace progress {

// The colours of the heat map: a key's face by its errors per hundred
// presses against the worst key's (the worst third hot), and the outline and
// label of the slow keys (the ten slowest of those slower than the average
// key).
constexpr int heat_hot_colour = 12;   // light red
constexpr int heat_warm_colour = 4;   // red
constexpr int heat_mild_colour = 6;   // brown
constexpr int heat_slow_colour = 14;  // yellow

// Draws the chart of report: the screen's picture, 640x480 in its palette
// (the page paints it as it is). False with *error set when the graphics
// cannot be opened.
bool draw_chart(const progress_report& report, pc::sim::picture* picture, std::string* error);

// Draws the chart of report and writes it to path as a PNG of that picture.
// False with *error set when it cannot be drawn or written.
bool write_chart(const progress_report& report, const std::string& path, std::string* error);

}  // namespace progress
