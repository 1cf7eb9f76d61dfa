// The host's monotonic clock and sleep, as the real-time backends pace the
// machine by them (microseconds from an arbitrary start), and the machine's
// start from the host's calendar clock.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace pc::realtime {

// The host's monotonic clock in microseconds, from an arbitrary start: the
// clock the observer's times are on.
std::uint64_t wall_now_us();

// Sleeps until the monotonic clock reaches wall_us (at once when it has);
// a signal does not cut the sleep short.
void sleep_until_wall_us(std::uint64_t wall_us);

// A machine configuration that starts from the host clock: calendar time now
// and the BIOS tick count of the local time of day, so every start differs.
// The DOS current directory is the host's current one.
machine_config host_config();

}  // namespace pc::realtime
