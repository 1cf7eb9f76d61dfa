// x-present-floor: the least a window on X costs whose picture changes a
// little every frame, as the star screen's does: it sleeps in ppoll on its X
// connection until the next 1/60 s, then sends ~33 scattered 2x2 rectangles
// of a shared-memory image (a twinkle each, as the game's window at twice
// 640x480 does) and flushes them, and does nothing else. bench/run measures
// it beside the game and the bare wake-up (wake_floor.cpp), over the same
// seconds: what lies between it and the wake-up is the X server's share of
// a frame on the client's side, which no window of the game can avoid.
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

namespace {

constexpr int width = 1280, height = 960, rectangles = 33;
constexpr long frame_ns = 1'000'000'000L / 60;

long now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1'000'000'000L + t.tv_nsec;
}

}  // namespace

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("x-present-floor: no display\n", stderr);
        return 1;
    }
    const int screen = DefaultScreen(display);
    const Window window =
        XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, height, 0, 0, 0);
    XMapWindow(display, window);
    XShmSegmentInfo segment{};
    XImage* image = XShmCreateImage(display, DefaultVisual(display, screen),
                                    static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap, nullptr,
                                    &segment, width, height);
    if (image == nullptr) return 1;
    segment.shmid =
        shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * height, IPC_CREAT | 0600);
    segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    XShmAttach(display, &segment);
    GC gc = XCreateGC(display, window, 0, nullptr);
    XSync(display, False);
    shmctl(segment.shmid, IPC_RMID, nullptr);
    xcb_connection_t* connection = XGetXCBConnection(display);
    auto* pixels = reinterpret_cast<std::uint32_t*>(image->data);
    const int pitch_px = image->bytes_per_line / 4;
    std::uint32_t seed = 1;
    const auto next_random = [&seed] { return seed = seed * 1'103'515'245u + 12'345u; };
    for (long due = now_ns();;) {
        due += frame_ns;
        for (int i = 0; i < rectangles; ++i) {
            const int x = static_cast<int>(next_random() >> 8) % (width / 2) * 2;
            const int y = static_cast<int>(next_random() >> 8) % (height / 2) * 2;
            const std::uint32_t colour = next_random();
            for (int row = y; row < y + 2; ++row)
                pixels[row * pitch_px + x] = pixels[row * pitch_px + x + 1] = colour;
            xcb_shm_put_image(connection, static_cast<xcb_drawable_t>(window),
                              static_cast<xcb_gcontext_t>(XGContextFromGC(gc)), width, height,
                              static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), 2, 2,
                              static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                              static_cast<std::uint8_t>(image->depth), XCB_IMAGE_FORMAT_Z_PIXMAP, 0,
                              static_cast<xcb_shm_seg_t>(segment.shmseg), 0);
        }
        xcb_flush(connection);
        const long left_ns = due - now_ns();
        const timespec timeout{left_ns > 0 ? left_ns / 1'000'000'000L : 0,
                               left_ns > 0 ? left_ns % 1'000'000'000L : 0};
        pollfd socket{ConnectionNumber(display), POLLIN, 0};
        if (ppoll(&socket, 1, &timeout, nullptr) > 0) {
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
            }
        }
    }
}
