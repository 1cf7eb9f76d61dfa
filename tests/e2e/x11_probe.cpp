// x11_probe: what the end-to-end test needs of an X server beyond xdotool:
// a window's picture, a window manager's close request, and numbers about
// pictures that a shell script can compare.
//
//   x11_probe shot WINDOW OUT.ppm        the window's picture as a PPM file
//   x11_probe close WINDOW               asks the window to close (WM_DELETE_WINDOW)
//   x11_probe measure IN.ppm X Y W H     "lit=N colours=M green=G" of a region: pixels
//                                        that are not black, distinct colours among
//                                        them, and lit pixels more green than red or blue
//   x11_probe diff A.ppm B.ppm           the number of pixels that differ
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

// Pixels lie row by row from the top, so (x, y) is rgb[y * w + x]; once read_ppm succeeds, rgb
// holds exactly w * h entries.
struct image {
    int w = 0, h = 0;
    std::vector<std::uint32_t> rgb;  // 0xRRGGBB
};

// Gives back 2, so a command can report a problem and end with that exit status in one return
// statement.
int fail(const std::string& why) {
    std::fprintf(stderr, "x11_probe: %s\n", why.c_str());
    return 2;
}

Display* open_display() {
    // A null name makes Xlib take the display from the DISPLAY environment variable.
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) std::fprintf(stderr, "x11_probe: cannot open the display\n");
    return d;
}

// The share of a mask's bits, scaled to 0..255.
unsigned channel(unsigned long pixel, unsigned long mask) {
    // A zero mask has no set bit for the loop below to stop at.
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    // The largest value the field can hold, which maps to 255. With mask 0xF800 the shift is 11
    // and max is 31, so a field of 16 gives 16 * 255 / 31 = 131.
    const unsigned long max = mask >> shift;
    return static_cast<unsigned>(((pixel & mask) >> shift) * 255 / max);
}

int shot(Window window, const char* path) {
    Display* d = open_display();
    if (d == nullptr) return 2;
    XWindowAttributes attrs{};
    if (XGetWindowAttributes(d, window, &attrs) == 0) return fail("no such window");
    // The server refuses this request with an error unless the window is viewable and lies within
    // the screen.
    XImage* ximage = XGetImage(d, window, 0, 0, static_cast<unsigned>(attrs.width),
                               static_cast<unsigned>(attrs.height), AllPlanes, ZPixmap);
    if (ximage == nullptr) return fail("cannot read the window's picture");
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << attrs.width << " " << attrs.height << "\n255\n";
    for (int y = 0; y < attrs.height; ++y) {
        for (int x = 0; x < attrs.width; ++x) {
            const unsigned long p = XGetPixel(ximage, x, y);
            // Values above 127 may turn negative as char, but the byte written is the same.
            const char px[3] = {static_cast<char>(channel(p, ximage->red_mask)),
                                static_cast<char>(channel(p, ximage->green_mask)),
                                static_cast<char>(channel(p, ximage->blue_mask))};
            out.write(px, 3);
        }
    }
    XDestroyImage(ximage);
    XCloseDisplay(d);
    // The stream keeps its failed state, so a path that could not be opened is noticed here, after
    // the whole loop has run.
    return out ? 0 : fail(std::string("cannot write ") + path);
}

int close_window(Window window) {
    Display* d = open_display();
    if (d == nullptr) return 2;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    // Format 32 means the data is read as longs, which is why the atom goes into data.l.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window. Status 0 then
    // means the request was sent, not that the window has closed.
    XSendEvent(d, window, False, NoEventMask, &event);
    XFlush(d);
    XCloseDisplay(d);
    return 0;
}

bool read_ppm(const char* path, image* img) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int max = 0;
    in >> magic >> img->w >> img->h >> max;
    // Takes the single whitespace byte after the maximum value; left in place, it would become the
    // first red byte and shift every channel by one.
    in.get();
    if (!in || magic != "P6" || max != 255) return false;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(img->w) * img->h * 3);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file shorter than its header promises fails here; bytes beyond the last pixel are ignored.
    if (!in) return false;
    img->rgb.resize(static_cast<std::size_t>(img->w) * img->h);
    for (std::size_t i = 0; i < img->rgb.size(); ++i) {
        // Bytes AA 55 00 become 0xAA5500.
        img->rgb[i] =
            static_cast<std::uint32_t>(bytes[i * 3] << 16 | bytes[i * 3 + 1] << 8 | bytes[i * 3 + 2]);
    }
    return true;
}

int measure(const char* path, int x0, int y0, int w, int h) {
    image img;
    if (!read_ppm(path, &img)) return fail(std::string("cannot read ") + path);
    long lit = 0;
    long green = 0;
    std::set<std::uint32_t> colours;
    // The region is clipped to the picture: x0 = -5 with w = 10 covers columns 0 to 4. A region
    // wholly outside gives zero for all three numbers.
    for (int y = std::max(y0, 0); y < std::min(y0 + h, img.h); ++y) {
        for (int x = std::max(x0, 0); x < std::min(x0 + w, img.w); ++x) {
            const std::uint32_t c = img.rgb[static_cast<std::size_t>(y) * img.w + x];
            if (c == 0) continue;
            ++lit;
            colours.insert(c);
            const std::uint32_t r = c >> 16, g = c >> 8 & 0xFF, b = c & 0xFF;
            // Green must exceed both others strictly: 0x55FF55 counts, 0x55FFFF does not.
            if (g > r && g > b) ++green;
        }
    }
    std::printf("lit=%ld colours=%zu green=%ld\n", lit, colours.size(), green);
    return 0;
}

int diff(const char* a_path, const char* b_path) {
    image a, b;
    if (!read_ppm(a_path, &a) || !read_ppm(b_path, &b)) return fail("cannot read the pictures");
    // Pictures of different sizes are not compared pixel by pixel; the larger area is the answer,
    // so 64x48 against 200x100 prints 20000.
    if (a.w != b.w || a.h != b.h) {
        std::printf("%d\n", std::max(a.w * a.h, b.w * b.h));
        return 0;
    }
    long differ = 0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i) differ += a.rgb[i] != b.rgb[i];
    std::printf("%ld\n", differ);
    // The status is 0 whether or not pixels differ, so a script must compare the printed number.
    return 0;
}

}  // namespace

// Each command needs its exact argument count, program name included; anything else falls through
// to the usage text and status 2. Base 0 lets window ids be given in decimal or as 0x hexadecimal.
int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "shot" && argc == 4) return shot(std::strtoul(argv[2], nullptr, 0), argv[3]);
    if (command == "close" && argc == 3) return close_window(std::strtoul(argv[2], nullptr, 0));
    if (command == "measure" && argc == 7) {
        return measure(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                       std::atoi(argv[6]));
    }
    if (command == "diff" && argc == 4) return diff(argv[2], argv[3]);
    return fail(
        "usage: x11_probe shot WINDOW OUT.ppm | close WINDOW | measure IN.ppm X Y W H | diff A.ppm B.ppm");
}
