// The real-time machine's loop (see host_loop.h).
#include "platform/host/host_loop.h"

#include <algorithm>

#include "platform/host/host_clock.h"
#include "platform/machine.h"

namespace pc::realtime {

std::uint64_t loop_host::wall_us() const { return wall_now_us(); }

bool host_loop::keep_pace(std::uint64_t now_us) {
    const std::uint64_t due_us = pacer_.sleep_until_wall_us(now_us, host_.wall_us(), max_lag_us);
    if (pacer_.forgiven_us() != 0) note_stall(pacer_.forgiven_us());
    if (host_.wall_us() < due_us) host_.spare_time();
    // The machine waits at its present moment for the host's clock; a key
    // that comes meanwhile enters at once, at this moment. Behind the host's
    // clock there is no wait, but what came is taken in.
    for (bool look = true;;) {
        if (look && host_.take_input(false)) return true;
        if (host_.wall_us() >= due_us) return false;
        look = host_.wait_input(due_us, false);
    }
}

void host_loop::catch_up() {
    machine& m = the_machine();
    const std::uint64_t reached_us = pacer_.reached_us(m.now_us, host_.wall_us());
    if (reached_us > m.now_us) advance_clock_to(reached_us);
}

bool host_loop::wait_for_key() {
    machine& m = the_machine();
    for (;;) {
        // The clock reaches the host's present moment before what came is
        // taken in: a key enters at the moment it came, not at the last
        // wake's, and the machine is not left behind to be let off.
        catch_up();
        if (keys_waiting() > 0) return true;  // taken at a deadline on the way
        host_.take_input(true);
        if (keys_waiting() > 0) return true;
        if (host_.input_ended()) return false;
        const std::uint64_t wake_us = std::min(host_.idle(m.now_us), m.now_us + idle_wake_us);
        host_.wait_input(wall_due_us(wake_us), true);
    }
}

}  // namespace pc::realtime
