// The virtual PC's BIOS: keyboard buffer and clock tick count.
#pragma once

#include <cstdint>

namespace pc {

// cmd 0: takes the next key word (scan code high byte, character low byte),
// waiting for one; cmd 1: the next key word without taking it, 0 when none;
// cmd 2: the shift flags (bit 0 right Shift, bit 1 left Shift).
int bioskey(int cmd);

// Clock ticks since midnight (1193182 / 65536 a second), wrapping at
// midnight. Only reading is offered: cmd must be 0, and new_ticks is unused.
std::int32_t biostime(int cmd, std::int32_t new_ticks);

}  // namespace pc
