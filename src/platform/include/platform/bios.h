// The virtual PC's BIOS: keyboard buffer and clock tick count.
#pragma once

#include <cstdint>

namespace pc {

// cmd 0: takes the next key word (scan code high byte, character low byte),
// waiting for one; cmd 1: the next key word without taking it, 0 when none;
// cmd 2: the shift flags (bit 0 right Shift, bit 1 left Shift).
int bioskey(int cmd);

// The clock's ticks: 1193182 / 65536 a second, and the count of one day, at
// which it starts again from 0.
constexpr double ticks_per_second = 1193182.0 / 65536.0;
constexpr std::int32_t ticks_per_day = 0x1800B0;

// The ticks of a clock that has run for us microseconds, in whole ticks:
// 64-bit arithmetic, exact for any run of the machine.
constexpr std::int64_t ticks_in(std::uint64_t us) {
    const std::uint64_t whole_s = us / 1'000'000;
    const std::uint64_t rest_us = us % 1'000'000;
    return static_cast<std::int64_t>((whole_s * 1'193'182 + rest_us * 1'193'182 / 1'000'000) / 65'536);
}
static_assert(ticks_in(0) == 0 && ticks_in(54'925) == 0 && ticks_in(54'926) == 1);
static_assert(ticks_in(1'000'000) == 18 && ticks_in(10'000'000) == 182);

// Clock ticks since midnight, wrapping at midnight. Only reading is offered:
// cmd must be 0, and new_ticks is unused.
std::int32_t biostime(int cmd, std::int32_t new_ticks);

}  // namespace pc
