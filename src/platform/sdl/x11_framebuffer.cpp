// The window's pixels in memory shared with the X server (see x11_framebuffer.h).
#include "platform/sdl/x11_framebuffer.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <algorithm>
#include <bit>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <SDL_syswm.h>

namespace pc::sdl {

namespace {

// One colour channel of a true-colour visual: where it sits and how many
// levels it has.
struct colour_channel {
    int shift = 0;
    std::uint32_t max = 0;
};

}  // namespace

struct x11_framebuffer::x11_state {
    Display* display = nullptr;
    // The same connection as the X protocol library's own: updates go
    // through it, whose flush only writes. The library's flush also reads
    // the connection for events every time (a read that finds nothing, a
    // frame), which SDL does anyway when it pumps.
    xcb_connection_t* connection = nullptr;
    Window window = 0;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
    colour_channel red, green, blue;
};

namespace {

colour_channel channel_of(unsigned long mask) {
    if (mask == 0) return {};
    const int shift = std::countr_zero(mask);
    return {shift, static_cast<std::uint32_t>(mask >> shift)};
}

std::uint32_t scaled(std::uint32_t level_255, const colour_channel& c) {
    return ((level_255 * c.max + 127) / 255) << c.shift;
}

// A refused attach comes back as an X error, later: it is caught here while
// the attach is waited for, instead of ending the program in Xlib's handler.
bool attach_failed = false;
int note_attach_error(Display*, XErrorEvent*) {
    attach_failed = true;
    return 0;
}

// The image only: its memory is the segment's, which goes its own way.
void destroy_image(XImage* image) {
    image->data = nullptr;
    XDestroyImage(image);
}

}  // namespace

std::unique_ptr<x11_framebuffer> x11_framebuffer::open(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return nullptr;
    auto x = std::make_unique<x11_state>();
    x->display = info.info.x11.display;
    x->connection = XGetXCBConnection(x->display);
    x->window = info.info.x11.window;
    if (!XShmQueryExtension(x->display)) return nullptr;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(x->display, x->window, &attributes) == 0) return nullptr;
    // SDL gives a direct-colour window a colour map of straight ramps, so
    // that it takes pixels as a true-colour one does.
    const int visual_class = attributes.visual->c_class;
    if (visual_class != TrueColor && visual_class != DirectColor) return nullptr;
    x->visual = attributes.visual;
    x->depth = attributes.depth;
    x->red = channel_of(attributes.visual->red_mask);
    x->green = channel_of(attributes.visual->green_mask);
    x->blue = channel_of(attributes.visual->blue_mask);
    x->gc = XCreateGC(x->display, x->window, 0, nullptr);
    auto framebuffer = std::unique_ptr<x11_framebuffer>(new x11_framebuffer(std::move(x)));
    // The buffer of the window's size proves that this server and this
    // layout work, and is ready for the first picture.
    int width = 0, height = 0;
    SDL_GetWindowSizeInPixels(window, &width, &height);
    if (!framebuffer->resize(std::max(width, 1), std::max(height, 1))) return nullptr;
    return framebuffer;
}

x11_framebuffer::x11_framebuffer(std::unique_ptr<x11_state> x) : x_(std::move(x)) {}

x11_framebuffer::~x11_framebuffer() {
    release_memory();
    if (x_->gc != nullptr) XFreeGC(x_->display, x_->gc);
}

void x11_framebuffer::release_memory() {
    if (x_->image == nullptr) return;
    // The server may still be reading the memory for requests not yet
    // handled: let it finish before the memory goes.
    XSync(x_->display, False);
    XShmDetach(x_->display, &x_->segment);
    destroy_image(x_->image);
    shmdt(x_->segment.shmaddr);
    x_->image = nullptr;
    pixels_ = nullptr;
    width_ = height_ = pitch_px_ = 0;
}

bool x11_framebuffer::resize(int width, int height) {
    if (width == width_ && height == height_ && x_->image != nullptr) return true;
    release_memory();
    XImage* image =
        XShmCreateImage(x_->display, x_->visual, static_cast<unsigned>(x_->depth), ZPixmap, nullptr,
                        &x_->segment, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (image == nullptr) return false;
    const int host_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    if (image->bits_per_pixel != 32 || image->byte_order != host_order) {
        destroy_image(image);
        return false;
    }
    const auto bytes = static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(height);
    // Only this user's processes (the X server among them) may map it.
    x_->segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (x_->segment.shmid < 0) {
        destroy_image(image);
        return false;
    }
    x_->segment.shmaddr = static_cast<char*>(shmat(x_->segment.shmid, nullptr, 0));
    if (x_->segment.shmaddr == reinterpret_cast<char*>(-1)) {
        shmctl(x_->segment.shmid, IPC_RMID, nullptr);
        destroy_image(image);
        return false;
    }
    // Fresh shared memory faults in a page at a time as it is first written,
    // which costs more than the first picture itself (a millisecond and more
    // a megabyte): the pages are made at once instead. An older kernel
    // without it faults them in as before.
    madvise(x_->segment.shmaddr, bytes, MADV_POPULATE_WRITE);
    image->data = x_->segment.shmaddr;
    x_->segment.readOnly = False;

    attach_failed = false;
    XSync(x_->display, False);
    auto* previous_handler = XSetErrorHandler(note_attach_error);
    XShmAttach(x_->display, &x_->segment);
    XSync(x_->display, False);
    XSetErrorHandler(previous_handler);
    // Marked for removal now, so that the segment goes with the last of the
    // two mappings, however the program ends.
    shmctl(x_->segment.shmid, IPC_RMID, nullptr);
    if (attach_failed) {
        destroy_image(image);
        shmdt(x_->segment.shmaddr);
        return false;
    }
    x_->image = image;
    pixels_ = reinterpret_cast<std::uint32_t*>(image->data);
    pitch_px_ = image->bytes_per_line / 4;
    width_ = width;
    height_ = height;
    return true;
}

std::uint32_t x11_framebuffer::native(std::uint32_t rgb) const {
    return scaled((rgb >> 16) & 0xFF, x_->red) | scaled((rgb >> 8) & 0xFF, x_->green) |
           scaled(rgb & 0xFF, x_->blue);
}

void x11_framebuffer::send(const window_rect& r) {
    if (x_->image == nullptr || r.w <= 0 || r.h <= 0) return;
    // The protocol library hands over what it holds before this request.
    xcb_shm_put_image(
        x_->connection, static_cast<xcb_drawable_t>(x_->window),
        static_cast<xcb_gcontext_t>(XGContextFromGC(x_->gc)), static_cast<std::uint16_t>(x_->image->width),
        static_cast<std::uint16_t>(x_->image->height), static_cast<std::uint16_t>(r.x),
        static_cast<std::uint16_t>(r.y), static_cast<std::uint16_t>(r.w), static_cast<std::uint16_t>(r.h),
        static_cast<std::int16_t>(r.x), static_cast<std::int16_t>(r.y), static_cast<std::uint8_t>(x_->depth),
        XCB_IMAGE_FORMAT_Z_PIXMAP, 0, static_cast<xcb_shm_seg_t>(x_->segment.shmseg), 0);
}

bool x11_framebuffer::flush() {
    // The protocol library's flush reads what the server has sent when the
    // connection is readable as it writes, into a queue of its own that
    // neither a wait on the socket nor the X library's queue shows (a key
    // struck while the frame was drawn would wait for SDL's pump of once a
    // second): what is there is noted first, for the caller to pump.
    pollfd socket{xcb_get_file_descriptor(x_->connection), POLLIN, 0};
    const bool input = poll(&socket, 1, 0) > 0;
    xcb_flush(x_->connection);
    return input;
}

}  // namespace pc::sdl
