// The level menu: the player picks a speed for the next game, another
// practice file, guided practice, or the end of the program.
#pragma once

#include <cstdint>

#include "state/program_state.h"

namespace driftkey {

// What level_menu returns: the player quits, or a level is chosen and the
// game is played.
enum level_menu_result : std::int16_t { level_menu_quit = 0, level_menu_play = 1 };

// Clears the screen and draws the menu, then twinkles the count stars while
// it waits for a key and acts on its low 7 bits: "2" to "4" set pace_count for
// their level and return level_menu_play; "6" or Escape return
// level_menu_quit; "1" runs the chooser on
// the practice text, its line count and its name, and "5" runs guided
// practice, each drawing the menu again afterwards; any other key plays the
// line-lost cue. Clears the screen and twinkles 50 stars before it returns.
level_menu_result level_menu(practice_line* text, std::int16_t* text_lines, char* file_name,
                             std::int16_t count);

}  // namespace driftkey
