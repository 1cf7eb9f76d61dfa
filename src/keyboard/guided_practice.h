// Guided practice: each practice line shown above the on-screen keyboard and
// typed exactly, Enter included, with no time limit and no score.
#pragma once

#include <cstdint>

#include "state/program_state.h"

namespace driftkey {

// Plays lines 0 to text_lines - 1 of text (read only, unchanged afterwards)
// on a screen of its own: every stroke lights its key with a click, a correct
// character is echoed under the line, a wrong one sounds the wrong-key cue and
// is awaited again, and Escape ends the practice at once, mid-line too. Its
// stars are the first count. Expects graphics open in the COPY_PUT write
// mode. Returns with the caller's text font, size and justification, white
// current and a solid fill in the background colour; the practice screen
// stays on the display.
void guided_practice(const practice_line* text, std::int16_t text_lines, std::int16_t count);

// Forgets the last practice's session, as at program load.
void reset_guided_practice();

}  // namespace driftkey
