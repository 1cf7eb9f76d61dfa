// What watches the real-time machine from outside: the benchmarks measure key
// latency and presents through it. Both real-time backends report to it.
#pragma once

#include <cstdint>

namespace pc::realtime {

// Called on the machine's thread, but for audio_rendered.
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
    // The audio device took samples from first_sample on (counted from its
    // start, at rate_hz) at wall_us. The one call made on the audio device's
    // own thread, a hundred times a second.
    virtual void audio_rendered(std::uint64_t first_sample, std::uint64_t wall_us, int rate_hz) {
        (void)first_sample;
        (void)wall_us;
        (void)rate_hz;
    }
};

}  // namespace pc::realtime
