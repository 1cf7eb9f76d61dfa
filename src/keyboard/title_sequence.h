// The title sequence that opens the graphics part of the program, and the
// free typing warm-up on the on-screen keyboard that follows it.
#pragma once

#include <cstdint>

namespace driftkey {

// Grows the program title out of the middle of the screen over the stars
// (the first count of them twinkle), moves it to the top, grows the author
// credit, waits for any key (dropped) and then runs the warm-up: every stroke
// lights its key with a click until Escape. Run once, after start-up has
// opened graphics and scattered the stars. Returns with the caller's text
// font, size and justification, white current, a solid fill in the
// background colour and the COPY_PUT write mode; the warm-up screen stays on
// the display.
void title_and_warmup(std::int16_t count);

// Forgets the text the last sequence grew, as at program load.
void reset_title_sequence();

}  // namespace driftkey
