// Pacing arithmetic of the real-time backends (see pacing.h).
#include "platform/host/pacing.h"

#include <algorithm>

namespace pc::realtime {

std::uint64_t wall_due_us(const clock_anchor& anchor, std::uint64_t virtual_us) {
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
    if (wall_us - due_us > max_lag_us)
        return {wall_us, clock_anchor{virtual_us, wall_us}, true, wall_us - due_us};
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
    if (refresh_rate_hz < 20 || refresh_rate_hz > 500) refresh_rate_hz = 60;
    return 1'000'000 / static_cast<std::uint64_t>(refresh_rate_hz);
}

void frame_clock::presented(std::uint64_t wall_us) {
    if (wall_us >= next_due_us_ + period_us_) {
        // After a quiet spell: a whole period from this present.
        next_due_us_ = wall_us + period_us_;
    } else {
        // Keep to the grid of frame slots while presents come in time; after
        // a late one, the next slot is still at least half a period away.
        next_due_us_ = std::max(next_due_us_ + period_us_, wall_us + period_us_ / 2);
    }
}

}  // namespace pc::realtime
