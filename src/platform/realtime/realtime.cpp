// The real-time virtual PC's entry (see realtime.h): the choice between the
// window and the terminal, and the machine's start from the host clock.
#include "platform/realtime/realtime.h"

#include <cstdio>

#include "platform/command_line.h"
#include "platform/host/waiting_keys.h"
#include "platform/sdl/window.h"
#include "platform/terminal/terminal_backend.h"

namespace pc::realtime {

namespace {

std::unique_ptr<backend> open_host(const options& opts) {
    std::string why;
    if (std::unique_ptr<backend> window =
            sdl::open_window(opts.watcher, &why, {opts.fullscreen, opts.mute, opts.emulate}))
        return window;
    if (opts.why_no_window != nullptr) *opts.why_no_window = why;
    if (opts.require_window) return nullptr;
    return std::make_unique<terminal::terminal_backend>(why);
}

}  // namespace

std::unique_ptr<backend> open_backend(const options& opts) {
    cli::open_standard_descriptors();
    std::unique_ptr<backend> host = open_host(opts);
    if (host == nullptr || !opts.to_level_menu) return host;
    return std::make_unique<typing_backend>(std::move(host), waiting_keys(level_menu_keys()));
}

const layouts::table* chosen_layout(const host_options& opts, const backend* host) {
    if (opts.emulate != nullptr) return opts.emulate;
    if (opts.layout != nullptr) return opts.layout;
    // Through the keys typed for the player to the backend itself.
    if (const auto* typing = dynamic_cast<const typing_backend*>(host)) host = typing->inner();
    if (!opts.layout_auto || host == nullptr ||
        dynamic_cast<const terminal::terminal_backend*>(host) != nullptr)
        return &layouts::us();
    if (const layouts::table* found = sdl::host_layout()) return found;
    std::fputs(
        "driftkey: the keyboard's layout is none that --layout list names, or the display does not tell it: "
        "the on-screen keyboard is a US one\n",
        stderr);
    return &layouts::us();
}

}  // namespace pc::realtime
