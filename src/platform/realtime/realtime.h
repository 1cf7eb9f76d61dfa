// The real-time virtual PC that a player sits at: a window with sound where
// the host has a display, the terminal itself where it has none; the machine
// clock runs in step with the host's. Programs include this; only
// src/platform knows what lies behind it.
#pragma once

#include <memory>
#include <string>

#include "platform/host/host_clock.h"  // wall_now_us, host_config
#include "platform/host/observer.h"
#include "platform/machine.h"
#include "platform/realtime/host_options.h"  // the host options of a program

namespace pc::realtime {

struct options {
    observer* watcher = nullptr;  // not owned; may be null
    // Give null rather than fall back to the terminal when no window opens.
    bool require_window = false;
    // Set to the reason, in plain words, when no window could be opened.
    std::string* why_no_window = nullptr;
    // The window starts full screen; the speaker stays silent (no audio is
    // opened). The terminal has neither.
    bool fullscreen = false;
    bool mute = false;
    // The host presses, where the game waits for them, the keys that take a
    // returning player to the level menu (see platform/host/waiting_keys.h).
    bool to_level_menu = false;
    // The window's keys type this layout's characters (null: the host's).
    const layouts::table* emulate = nullptr;
};

// Opens the backend for this host, standard descriptors first
// (cli::open_standard_descriptors, so that no file opened later, the X
// connection among them, takes the place of one that was closed):
// the window when a display can be opened (no DISPLAY or WAYLAND_DISPLAY, or
// SDL settling for its offscreen or dummy driver unasked, counts as none),
// else the terminal, on which opening graphics ends the program with a
// message naming the cause; either one typing the level menu's keys first
// when asked.
std::unique_ptr<backend> open_backend(const options& opts = {});

// The layout the machine's keyboard gets on host: --emulate's, else
// --layout's, else (auto) the layout of the window's host keyboard, US in
// the terminal. A window whose host layout is none of the machine's gets US,
// with a line on standard error saying so.
const layouts::table* chosen_layout(const host_options& opts, const backend* host);

}  // namespace pc::realtime
