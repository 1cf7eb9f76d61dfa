// Pacing arithmetic of the real-time backends: keeping the machine clock in
// step with the host's wall clock, and the frame boundaries of the picture.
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

// The frame boundaries on the machine clock, one period apart: the window
// backend runs the machine ahead to the next one, presents the picture of that
// moment at once, and sleeps until the host clock gets there. So the machine
// is never more than a frame ahead, and it wakes once a frame, not once a
// millisecond.
class frame_grid {
public:
    explicit frame_grid(std::uint64_t period_us) : period_us_(period_us) {}

    // Whether machine time now_us has reached the next boundary; if so the
    // boundary moves on to the first one after now_us, so that a long step of
    // the clock (a mode switch, a stall) costs one frame, not a burst of them.
    bool reached(std::uint64_t now_us);
    // The machine time of the next boundary.
    std::uint64_t next_us() const { return next_us_; }
    std::uint64_t period_us() const { return period_us_; }

private:
    std::uint64_t period_us_;
    std::uint64_t next_us_ = 0;
};

}  // namespace pc::realtime
