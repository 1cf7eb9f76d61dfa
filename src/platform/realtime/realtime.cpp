// The real-time virtual PC's entry (see realtime.h): the choice between the
// window and the terminal, and the machine's start from the host clock.
#include "platform/realtime/realtime.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "platform/sdl/window.h"
#include "platform/terminal/terminal_backend.h"

namespace pc::realtime {

void open_standard_descriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is the one just found closed.
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

std::unique_ptr<backend> open_backend(const options& opts) {
    open_standard_descriptors();
    std::string why;
    if (std::unique_ptr<backend> window =
            sdl::open_window(opts.watcher, &why, {opts.fullscreen, opts.mute, opts.emulate}))
        return window;
    if (opts.why_no_window != nullptr) *opts.why_no_window = why;
    if (opts.require_window) return nullptr;
    return std::make_unique<terminal::terminal_backend>(why);
}

const layouts::table* chosen_layout(const host_options& opts, const backend* host) {
    if (opts.emulate != nullptr) return opts.emulate;
    if (opts.layout != nullptr) return opts.layout;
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
