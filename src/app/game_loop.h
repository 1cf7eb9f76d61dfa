// The game loop: everything after start-up until the player quits.
#pragma once

namespace driftkey {

// Runs on the graphics screen that start-up opened, with the practice text
// loaded and the stars scattered; frees the practice text and closes graphics
// when the player quits. Returns the program's exit status, 0.
int game_loop();

}  // namespace driftkey
