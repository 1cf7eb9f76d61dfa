// The host's monotonic clock and sleep, as the real-time backends pace the
// machine by them. Microseconds from an arbitrary start.
#pragma once

#include <cstdint>

namespace pc::realtime {

// The host's monotonic clock in microseconds, from an arbitrary start: the
// clock the observer's times are on.
std::uint64_t wall_now_us();

// Sleeps until the monotonic clock reaches wall_us (at once when it has);
// a signal does not cut the sleep short.
void sleep_until_wall_us(std::uint64_t wall_us);

}  // namespace pc::realtime
