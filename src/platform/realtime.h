// The real-time virtual PC that a player sits at: a window with sound where
// the host has a display, the terminal itself where it has none; the machine
// clock runs in step with the host's. Programs include this; only
// src/platform knows what lies behind it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/machine.h"

namespace pc::realtime {

// Watches the real-time machine from outside; the benchmarks measure through
// it. Called on the machine's thread.
class observer {
public:
    virtual ~observer() = default;
    // A key word was offered to the BIOS buffer (accepted tells whether it
    // fitted). event_wall_us is the host event's own time stamp, on the clock
    // of wall_now_us (to the millisecond the host stamps it with).
    virtual void key_pushed(std::uint16_t word, bool accepted, std::uint64_t event_wall_us) {
        (void)word;
        (void)accepted;
        (void)event_wall_us;
    }
    // A picture was handed to the host's display at wall_us.
    virtual void presented(std::uint64_t wall_us) { (void)wall_us; }
};

struct options {
    observer* watcher = nullptr;  // not owned; may be null
    // Give null rather than fall back to the terminal when no window opens.
    bool require_window = false;
    // Set to the reason, in plain words, when no window could be opened.
    std::string* why_no_window = nullptr;
};

// Opens the backend for this host: the window when a display can be opened
// (no DISPLAY or WAYLAND_DISPLAY, or SDL settling for its offscreen or dummy
// driver unasked, counts as none), else the terminal, on which opening
// graphics ends the program with a message naming the cause.
std::unique_ptr<backend> open_backend(const options& opts = {});

// A machine configuration that starts from the host clock: calendar time now
// and the BIOS tick count of the local time of day, so every start differs.
// The DOS current directory is the host's current one.
machine_config host_config();

// The host's monotonic clock in microseconds, from an arbitrary start: the
// clock the observer's times are on.
std::uint64_t wall_now_us();

}  // namespace pc::realtime
