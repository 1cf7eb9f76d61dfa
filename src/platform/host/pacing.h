// Pacing arithmetic of the real-time backends: keeping the machine clock in
// step with the host's wall clock, and spacing the presents of the picture.
// Pure: it reads no clock and knows no SDL (the terminal backend uses it too);
// callers pass the times in.
#pragma once

#include <cstdint>

namespace pc::realtime {

// One moment read on both clocks: machine time virtual_us fell at host time
// wall_us. Machine time then runs on at the wall clock's rate.
struct clock_anchor {
    std::uint64_t virtual_us = 0;
    std::uint64_t wall_us = 0;
};

// The host time at which machine time virtual_us is due (the anchor's own
// host time for machine times before the anchor).
std::uint64_t wall_due_us(const clock_anchor& anchor, std::uint64_t virtual_us);

// The machine time that the host clock has reached at wall_us (the anchor's
// own machine time for host times before the anchor).
std::uint64_t virtual_reached_us(const clock_anchor& anchor, std::uint64_t wall_us);

struct pace_decision {
    // Sleep until this host time; equal to the wall_us given when the machine
    // is not ahead.
    std::uint64_t sleep_until_wall_us;
    // The anchor to keep from now on.
    clock_anchor anchor;
    // True when the machine had fallen more than the allowed lag behind and
    // was re-anchored at the present moment instead of racing to catch up.
    bool reanchored;
    // How far behind it had fallen then (0 when not re-anchored).
    std::uint64_t forgiven_us;
};

// What the machine does at machine time virtual_us when the host clock reads
// wall_us: sleeps while it is ahead, goes on while it is behind by at most
// max_lag_us, and forgives a larger lag (a stalled host, a suspended process)
// by re-anchoring, so that it never runs flat out to make up lost time.
pace_decision pace(const clock_anchor& anchor, std::uint64_t virtual_us, std::uint64_t wall_us,
                   std::uint64_t max_lag_us);

// The anchor a backend keeps: taken at its first reading of both clocks,
// then moved by pace.
class clock_pacer {
public:
    // The host time to sleep until at machine time virtual_us (see pace).
    std::uint64_t sleep_until_wall_us(std::uint64_t virtual_us, std::uint64_t wall_us,
                                      std::uint64_t max_lag_us);
    // The machine time the host clock has reached at wall_us.
    std::uint64_t reached_us(std::uint64_t virtual_us, std::uint64_t wall_us);
    const clock_anchor& anchor() const { return anchor_; }
    // The lag let off by the last sleep_until_wall_us (0 when none).
    std::uint64_t forgiven_us() const { return forgiven_us_; }

private:
    void anchor_once(std::uint64_t virtual_us, std::uint64_t wall_us);

    clock_anchor anchor_;
    std::uint64_t forgiven_us_ = 0;
    bool anchored_ = false;
};

// The period between presents for a display's refresh rate; 60 Hz when the
// rate is unknown (0) or implausible (below 20 Hz or above 500 Hz).
std::uint64_t frame_period_us(int refresh_rate_hz);

// Spaces the presents of the picture: on average at most one per frame
// period, and never two closer than half a period. A picture that has been
// quiet is presented at once; the next present then waits a whole period.
class frame_clock {
public:
    explicit frame_clock(std::uint64_t period_us) : period_us_(period_us) {}

    // Whether a present at wall_us keeps to the rate.
    bool due(std::uint64_t wall_us) const { return wall_us >= next_due_us_; }
    // The earliest host time of the next present.
    std::uint64_t next_due_us() const { return next_due_us_; }
    // Records a present made at wall_us.
    void presented(std::uint64_t wall_us);
    std::uint64_t period_us() const { return period_us_; }

private:
    std::uint64_t period_us_;
    std::uint64_t next_due_us_ = 0;
};

}  // namespace pc::realtime
