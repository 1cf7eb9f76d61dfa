// What watches the real-time machine from outside: the benchmarks measure key
// latency and presents through it. Both real-time backends report to it.
#pragma once

#include <cstdint>

namespace pc::realtime {

// Called on the machine's thread.
class observer {
public:
    virtual ~observer() = default;
    // A key word was offered to the BIOS buffer (accepted tells whether it
    // fitted). event_wall_us is the host event's own time stamp, on the clock
    // of wall_now_us (to the millisecond the host stamps it with).
    virtual void key_pushed(std::uint16_t word, bool accepted, std::uint64_t event_wall_us) {
        (void)word;
        (void)accepted;
        (void)event_wall_us;
    }
    // A picture was handed to the host's display at wall_us.
    virtual void presented(std::uint64_t wall_us) { (void)wall_us; }
};

}  // namespace pc::realtime
