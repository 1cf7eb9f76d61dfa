// The three speaker cues. Each plays its fixed tone sequence to the end before
// it returns and leaves the speaker silent.
#pragma once

#include <cstdint>

namespace driftkey {

// 15 warbles of 900 Hz and 810 Hz, 10 ms each: about 300 ms. Twinkles nothing.
void sound_line_lost();

// 5 warbles of 300 Hz and 150 Hz, 10 ms each: about 100 ms. Twinkles nothing.
void sound_wrong_key();

// 300 Hz for 5 ms, held while 15 stars among the first count twinkle, then
// 250 Hz for 5 ms. Callers pass star_count.
void sound_key_click(std::int16_t count);

}  // namespace driftkey
