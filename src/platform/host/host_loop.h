// The real-time machine's loop, shared by the window, the terminal and the
// page: the machine has one clock, which every platform call moves on by its
// cost; here it is kept in step with the host's wall clock. At a deadline the
// machine sleeps while it is ahead, taking in what the host sends meanwhile,
// and a host that fell too far behind (a stall, a suspended process) lets the
// machine off rather than racing it, noting the stall in the record. In a
// key wait the clock follows the host's, so that a key enters at its own
// moment. What differs between the backends (how they take input in and wait
// for it, what they show while idle) is theirs, behind loop_host.
#pragma once

#include <cstdint>

#include "platform/host/pacing.h"

namespace pc::realtime {

// Behind the host's clock by more than this (a stalled host, a suspended
// process, a page's tab in the background, whose timers the browser slows to
// one a second), the machine is let off rather than raced to catch up.
constexpr std::uint64_t max_lag_us = 100'000;
// A key wait wakes at least this often with nothing come, to keep the
// machine clock in step (its moment is what a key enters at).
constexpr std::uint64_t idle_wake_us = 250'000;

// The host's side of the loop: a backend's input and waiting.
class loop_host {
public:
    virtual ~loop_host() = default;
    // The host's monotonic clock (realtime::wall_now_us unless a test's).
    virtual std::uint64_t wall_us() const;
    // Takes in what the host has sent, without waiting; true when the
    // machine's keyboard changed (a key or a Shift change). key_wait: the
    // program is blocked in a key read.
    virtual bool take_input(bool key_wait) = 0;
    // Waits until host time until_wall_us at the latest, or until input (or
    // a signal) comes; false when the time ran out and nothing needs taking
    // in. key_wait as for take_input.
    virtual bool wait_input(std::uint64_t until_wall_us, bool key_wait) = 0;
    // Whether no key will ever come again (the input has ended).
    virtual bool input_ended() const { return false; }
    // The machine is ahead of the host's clock and about to wait: time for
    // the backend's own slow work (the window opens its audio).
    virtual void spare_time() {}
    // A key wait found nothing: the program has drawn all it will until a
    // key comes, so the backend shows it. Returns the machine time to wake
    // at (it wakes at idle_wake_us from now at the latest).
    virtual std::uint64_t idle(std::uint64_t now_us) = 0;
};

class host_loop {
public:
    explicit host_loop(loop_host& host) : host_(host) {}

    // A deadline at machine time now_us: sleeps while the machine is ahead
    // of the host's clock, taking in input; true when a keyboard change was
    // taken in (the sleep ends then, so that the program can answer it).
    bool keep_pace(std::uint64_t now_us);
    // The backend's wait_for_key: the machine's clock follows the host's
    // until a key is in the BIOS buffer (true) or the input has ended (false).
    bool wait_for_key();
    // The host time at which machine time virtual_us is due (the speaker's
    // changes are placed there).
    std::uint64_t wall_due_us(std::uint64_t virtual_us) const {
        return realtime::wall_due_us(pacer_.anchor(), virtual_us);
    }

private:
    // Moves the machine clock on to the moment the host's clock has reached.
    void catch_up();

    loop_host& host_;
    clock_pacer pacer_;
};

}  // namespace pc::realtime
