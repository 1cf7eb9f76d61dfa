// The window backend's entry, with no SDL in it: what the real-time machine's
// chooser needs to open a window.
#pragma once

#include <memory>
#include <string>

#include "platform/host/observer.h"
#include "platform/keyboard_layouts.h"
#include "platform/machine.h"

namespace pc::sdl {

// How the window starts: full screen, and without opening the audio at all.
struct window_start {
    bool fullscreen = false;
    bool mute = false;
    // The layout the keys type, whatever the host's (null: the host's own).
    const layouts::table* emulate = nullptr;
};

// Opens SDL's video and the window; the audio follows once the first picture
// is up, unless muted (one line on standard error when there is none).
// Returns null and sets *why_not when
// no display can be opened. watcher may be null.
std::unique_ptr<backend> open_window(realtime::observer* watcher, std::string* why_not,
                                     window_start start = {});

// The machine's layout that the host's keyboard has now, by what its keys
// type plain (layouts::matching); null when none is. Needs an open window.
const layouts::table* host_layout();

}  // namespace pc::sdl
