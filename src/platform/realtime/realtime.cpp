// The real-time virtual PC's entry (see realtime.h): the choice between the
// window and the terminal, and the machine's start from the host clock.
#include "platform/realtime/realtime.h"

#include "platform/command_line.h"
#include "platform/host/waiting_keys.h"
#include "platform/sdl/window.h"
#include "platform/terminal/terminal_backend.h"

namespace pc::realtime {

namespace {

std::unique_ptr<backend> open_host(const options& opts) {
    std::string why;
    if (std::unique_ptr<backend> window = sdl::open_window(opts.watcher, &why, {opts.fullscreen, opts.mute}))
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

}  // namespace pc::realtime
