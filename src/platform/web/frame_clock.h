// The page's clock as the real-time loop reads it, and how the page waits
// for it. A browser shows a canvas's change at its next animation frame, and
// an animated canvas is drawn in that frame's callback, once a frame: the
// page runs its machine there too. In an animation frame its clock reads the
// moment the frame's picture is up at the soonest, a frame past the frame's
// start; else the host's own. So the machine runs, in one frame, up to the
// moment that frame's picture shows, presents the picture of that moment,
// and finds the next boundary due at the next frame rather than a hair
// after it, which would cost a timer's wake of its own or a frame's delay.
// The clock never runs backwards and never more than a frame ahead.
// Pure: it reads no clock; the page passes the host's times in.
#pragma once

#include <algorithm>
#include <cstdint>

namespace pc::web {

class frame_clock {
public:
    explicit frame_clock(std::uint64_t frame_period_us) : period_us_(frame_period_us) {}

    // An animation frame began at host time began_us.
    void frame_began(std::uint64_t began_us) { shown_us_ = std::max(shown_us_, began_us + period_us_); }
    // The page's clock when the host's reads host_us.
    std::uint64_t now_us(std::uint64_t host_us) const { return std::max(host_us, shown_us_); }

    // How the page waits, at host time host_us, until its clock reads
    // until_us: for the next animation frame when that brings the clock
    // there (until_us is at most a frame past the clock's reading), with a
    // timer of timer_us where the page has no frames (a hidden page); else a
    // timer of timer_us, which ends a frame short of until_us. timer_us is
    // 0 when until_us has come.
    struct wait {
        bool for_frame;
        std::uint64_t timer_us;
    };
    wait wait_until(std::uint64_t until_us, std::uint64_t host_us) const {
        const std::uint64_t now = now_us(host_us);
        if (until_us <= now) return {false, 0};
        const std::uint64_t left_us = until_us - now;
        if (left_us <= period_us_) return {true, left_us};
        return {false, left_us - period_us_};
    }

private:
    std::uint64_t period_us_;
    std::uint64_t shown_us_ = 0;
};

}  // namespace pc::web
