// When a real-time backend presents the picture and takes in the host's next
// keyboard change, on the machine clock: at each frame boundary, a key's
// whole effect as soon as the program next looks for input after it, and one
// keyboard change per millisecond.
// Pure: it reads no clock and calls nothing; a backend asks it at each
// deadline and requests the deadlines it names.
#pragma once

#include <cstdint>

#include "platform/host/pacing.h"

namespace pc::realtime {

class present_schedule {
public:
    // A key's effect is presented when the program, having drawn it, next
    // looks for input (a key poll that finds none, a key read) or waits (a
    // delay, as a cue sounds); until then
    // no frame shows a half-drawn effect, and the backend lets the machine
    // run on without waiting for the host's clock, so that however long the
    // drawing takes in machine time it is shown a moment after the key. A
    // program that looks for no input this long after the key has its
    // picture presented then all the same.
    static constexpr std::uint64_t key_effect_limit_us = 100'000;
    // A keyboard change is followed by the next one a millisecond of machine
    // time later at the soonest: a program that reads a key and then the
    // shift flags sees the flags of that key's moment, however many events
    // the host hands over at once.
    static constexpr std::uint64_t key_spacing_us = 1'000;

    explicit present_schedule(std::uint64_t frame_period_us) : frames_(frame_period_us) {}

    // The machine's deadline at now_us: true when the picture is to be
    // presented (a frame boundary while no key's effect is being drawn, or
    // an effect's limit reached). Frees the keyboard once a change's
    // millisecond has passed.
    bool on_deadline(std::uint64_t now_us);
    // A key entered the BIOS buffer at now_us: the machine time at which its
    // effect is presented at the latest, to be requested as a deadline; 0
    // when an earlier key's present is still to come (it shows this one too).
    std::uint64_t key_entered(std::uint64_t now_us);
    // The program asked for a key and found none, or starts a delay: true
    // when a key's effect is now drawn and to be presented at once.
    bool drawing_paused() {
        const bool due = effect_pending_;
        effect_pending_ = false;
        return due;
    }
    // A key's effect is being drawn: the machine is not to wait for the
    // host's clock until it is presented.
    bool effect_pending() const { return effect_pending_; }
    // A keyboard change was taken in at now_us: the keyboard is held for a
    // millisecond. The deadline to request then when more changes wait, else 0.
    std::uint64_t change_taken(std::uint64_t now_us, bool more_waiting);
    // Whether a keyboard change is to wait (one was taken in this millisecond).
    bool keys_held() const { return keys_held_; }
    // The program is blocked in a key read: it sees nothing until a key
    // comes, so changes before it may follow one another at once.
    void release_keys() { keys_held_ = false; }
    // The program has drawn all it will until a key comes and the picture
    // is presented: no key's present is still to come.
    void presented_in_key_wait() { effect_pending_ = false; }
    // The next deadline after now_us: the next frame boundary, a key's
    // present, or the next keyboard change's millisecond when more wait.
    std::uint64_t next_deadline_us(std::uint64_t now_us, bool more_waiting) const;
    std::uint64_t frame_period_us() const { return frames_.period_us(); }

private:
    frame_grid frames_;
    bool effect_pending_ = false;
    std::uint64_t effect_due_us_ = 0;
    bool keys_held_ = false;
    std::uint64_t last_change_us_ = 0;
};

}  // namespace pc::realtime
