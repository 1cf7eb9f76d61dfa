// The virtual PC's speaker and its millisecond wait.
#pragma once

namespace pc {

// Starts a steady tone of freq_hz that lasts until the next sound or nosound.
void sound(int freq_hz);
void nosound();
// Waits delay_ms milliseconds of machine time.
void delay(unsigned delay_ms);

}  // namespace pc
