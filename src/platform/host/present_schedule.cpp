// When a real-time backend presents and takes keys in (see present_schedule.h).
#include "platform/host/present_schedule.h"

#include <algorithm>

namespace pc::realtime {

bool present_schedule::on_deadline(std::uint64_t now_us) {
    if (keys_held_ && now_us >= last_change_us_ + key_spacing_us) keys_held_ = false;
    const bool frame = frames_.reached(now_us);
    if (effect_pending_) {
        // A frame while a key's effect is drawn would show half of it.
        if (now_us < effect_due_us_) return false;
        effect_pending_ = false;
        return true;
    }
    return frame;
}

std::uint64_t present_schedule::key_entered(std::uint64_t now_us) {
    if (effect_pending_) return 0;
    effect_pending_ = true;
    effect_due_us_ = now_us + key_effect_limit_us;
    return effect_due_us_;
}

std::uint64_t present_schedule::change_taken(std::uint64_t now_us, bool more_waiting) {
    keys_held_ = true;
    last_change_us_ = now_us;
    return more_waiting ? now_us + key_spacing_us : 0;
}

std::uint64_t present_schedule::next_deadline_us(std::uint64_t now_us, bool more_waiting) const {
    std::uint64_t next_us = frames_.next_us();
    if (effect_pending_) next_us = std::min(next_us, effect_due_us_);
    if (keys_held_ && more_waiting) next_us = std::min(next_us, last_change_us_ + key_spacing_us);
    return std::max(next_us, now_us + 1);
}

}  // namespace pc::realtime
