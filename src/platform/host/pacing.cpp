// Pacing arithmetic of the real-time backends (see pacing.h).
#include "platform/host/pacing.h"

namespace pc::realtime {

std::uint64_t wall_due_us(const clock_anchor& anchor, std::uint64_t virtual_us) {
    // Guards the unsigned subtraction below, which would wrap to a huge due time for a moment
    // before the anchor.
    if (virtual_us <= anchor.virtual_us) return anchor.wall_us;
    return anchor.wall_us + (virtual_us - anchor.virtual_us);
}

std::uint64_t virtual_reached_us(const clock_anchor& anchor, std::uint64_t wall_us) {
    if (wall_us <= anchor.wall_us) return anchor.virtual_us;
    return anchor.virtual_us + (wall_us - anchor.wall_us);
}

pace_decision pace(const clock_anchor& anchor, std::uint64_t virtual_us, std::uint64_t wall_us,
                   std::uint64_t max_lag_us) {
    const std::uint64_t due_us = wall_due_us(anchor, virtual_us);
    if (due_us > wall_us) return {due_us, anchor, false, 0};
    // With max_lag_us 50000, a lag of exactly 50000 keeps the anchor, while 50001 moves it to the
    // present pair of times.
    if (wall_us - due_us > max_lag_us)
        return {wall_us, clock_anchor{virtual_us, wall_us}, true, wall_us - due_us};
    // The old anchor keeps a small lag on the books, so later steps go on without sleeping until
    // it is made up.
    return {wall_us, anchor, false, 0};
}

void clock_pacer::anchor_once(std::uint64_t virtual_us, std::uint64_t wall_us) {
    if (anchored_) return;
    anchor_ = {virtual_us, wall_us};
    anchored_ = true;
}

std::uint64_t clock_pacer::sleep_until_wall_us(std::uint64_t virtual_us, std::uint64_t wall_us,
                                               std::uint64_t max_lag_us) {
    anchor_once(virtual_us, wall_us);
    const pace_decision decision = pace(anchor_, virtual_us, wall_us, max_lag_us);
    anchor_ = decision.anchor;
    forgiven_us_ = decision.forgiven_us;
    return decision.sleep_until_wall_us;
}

std::uint64_t clock_pacer::reached_us(std::uint64_t virtual_us, std::uint64_t wall_us) {
    anchor_once(virtual_us, wall_us);
    return virtual_reached_us(anchor_, wall_us);
}

std::uint64_t frame_period_us(int refresh_rate_hz) {
    // The lower bound also keeps zero out of the division; 60 Hz gives 16666, rounded down.
    if (refresh_rate_hz < 20 || refresh_rate_hz > 500) refresh_rate_hz = 60;
    return 1'000'000 / static_cast<std::uint64_t>(refresh_rate_hz);
}

bool frame_grid::reached(std::uint64_t now_us) {
    // next_us_ starts at 0, so the first call succeeds at any time. Past this test now_us -
    // next_us_ cannot wrap: with period 16666, next_us_ 16666 and now_us 50000, two whole periods
    // are skipped and one added, giving 66664.
    if (now_us < next_us_) return false;
    // Boundaries stay on the grid of the first one: the presents of a steady
    // animation come a period apart whatever the lengths of its steps.
    next_us_ += (now_us - next_us_) / period_us_ * period_us_ + period_us_;
    return true;
}

}  // namespace pc::realtime
