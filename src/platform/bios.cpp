// The BIOS keyboard and clock calls, the speaker and the millisecond wait.
#include "platform/bios.h"

#include <cassert>

#include "platform/internal.h"
#include "platform/speaker.h"

namespace pc {

// Answers keyboard, clock and speaker calls from the state of the one machine. Calls that take
// time charge it through spend, and the clock is worked out from now_us. Speaker changes pass
// through set_speaker, which keeps the stored frequency and the host in step.
int bioskey(int cmd) {
    machine& m = the_machine();
    switch (cmd) {
        case 0: return detail::take_key(false);
        case 1:
            spend(detail::cost_us::bios_call);
            detail::poll_keys();
            // Peeks: the key at the head stays in the ring, and 0 means none is waiting.
            return keys_waiting() > 0 ? m.key_ring[m.key_head] : 0;
        default: spend(detail::cost_us::bios_call); return m.shift_flags;
    }
}

std::int32_t biostime(int cmd, std::int32_t new_ticks) {
    assert(cmd == 0);
    (void)cmd;
    (void)new_ticks;
    spend(detail::cost_us::bios_call);
    // The remainder wraps the count to 0 at midnight.
    return static_cast<std::int32_t>((the_machine().config.start_ticks + ticks_in(the_machine().now_us)) %
                                     ticks_per_day);
}

namespace {
void set_speaker(int freq_hz) {
    machine& m = the_machine();
    m.speaker_hz = freq_hz;
    if (m.host != nullptr) m.host->on_speaker(m.now_us, freq_hz);
}
}  // namespace

void sound(int freq_hz) {
    detail::trace("sound %d", freq_hz);
    // Zero and negative frequencies both become 0, the value for silence.
    set_speaker(freq_hz > 0 ? freq_hz : 0);
    spend(detail::cost_us::speaker);
}

void nosound() {
    detail::trace("nosound");
    set_speaker(0);
    spend(detail::cost_us::speaker);
}

void delay(unsigned delay_ms) {
    detail::start_delay();
    // Widened before multiplying, since a 32-bit product would wrap above 4,294,967 ms.
    spend(static_cast<std::uint64_t>(delay_ms) * 1000);
}

namespace detail {
void silence_speaker() {
    if (the_machine().speaker_hz != 0) set_speaker(0);
}
}  // namespace detail

}  // namespace pc
