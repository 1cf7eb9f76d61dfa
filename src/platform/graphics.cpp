// The graphics library of the virtual PC: registration, adapters and modes,
// the drawing state, and drawing on the indexed framebuffer with clipping.
#include "platform/graphics.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "platform/fonts/fonts.h"
#include "platform/internal.h"

namespace pc {

// The linked drivers and the font are told apart by the address of these objects, not by the text
// inside them, so a copy of one is refused at registration.
const linked_driver CGA_driver{"CGA"};
const linked_driver EGAVGA_driver{"EGAVGA"};
const linked_driver Herc_driver{"HERC"};
const linked_font triplex_font{"TRIP", TRIPLEX_FONT};

namespace {

// One openable combination of adapter and mode. needs is the driver that must be registered before
// initgraph accepts the row; EGA and VGA share one, so a single registration opens both.
struct mode_info {
    int driver;
    int mode;
    const char* driver_name;
    const char* mode_name;
    int width;
    int height;
    int max_colour;
    const linked_driver* needs;
};

// The modes the machine opens, whatever adapter it has.
const mode_info modes[] = {
    {CGA, CGAHI, "CGA", "CGAHI", 640, 200, 1, &CGA_driver},
    {EGA, EGAHI, "EGA", "EGAHI", 640, 350, 15, &EGAVGA_driver},
    {VGA, VGAHI, "VGA", "VGAHI", 640, 480, 15, &EGAVGA_driver},
    {HERCMONO, HERCMONOHI, "HERCMONO", "HERCMONOHI", 720, 348, 1, &Herc_driver},
};

// What the program has registered; it outlives closegraph.
struct registrations {
    bool cga = false;
    bool egavga = false;
    bool herc = false;
    bool triplex = false;
};

// The drawing state, set to its defaults by every initgraph.
struct graphics_state {
    bool initialised = false;
    // The last error, held until graphresult collects it. Successful registration leaves it alone,
    // while detectgraph and a successful initgraph overwrite it.
    int result = grOk;
    int colour = WHITE;
    int fill_pattern = SOLID_FILL;
    int fill_colour = WHITE;
    textsettingstype text{DEFAULT_FONT, HORIZ_DIR, 1, LEFT_TEXT, TOP_TEXT};
};

registrations reg;
graphics_state gs;

framebuffer& fb() { return the_machine().fb; }

// The flag tested here is set by initgraph alone and cleared by closegraph and reset_graphics.
// Callers come here before they charge time or touch the framebuffer.
void require_graphics() {
    if (!gs.initialised) fatal("BGI Error: Graphics not initialized (use 'initgraph')", 255);
}

// The value a colour number leaves in video memory: on the two-colour
// screens every colour but 0 is the foreground.
std::uint8_t stored_colour(int colour) {
    if (fb().max_colour == 1) return colour != 0 ? 1 : 0;
    // Only the low four bits count on the sixteen-colour screens, so colour 17 is stored as 1.
    return static_cast<std::uint8_t>(colour & 15);
}

// A negative coordinate is a large unsigned one: one comparison for each axis.
bool on_screen(int x, int y) {
    return static_cast<unsigned>(x) < static_cast<unsigned>(fb().width) &&
           static_cast<unsigned>(y) < static_cast<unsigned>(fb().height);
}

// Clips the inclusive rectangle to the screen; false when nothing is left.
bool clip(rect& r) {
    // The rectangle is changed in place even when the answer is false, so a caller must test the
    // result before using it. On a 640-pixel row, 630..700 becomes 630..639, while 700..710
    // becomes 700..639 and is rejected as empty.
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, fb().width - 1);
    r.bottom = std::min(r.bottom, fb().height - 1);
    return r.left <= r.right && r.top <= r.bottom;
}

// Takes its rectangle by value, so clipping here leaves the caller's copy whole; bar relies on
// that when it works out its charge. The corners must already be in order, since a reversed
// rectangle counts as empty.
void fill_rect(rect r, std::uint8_t value) {
    if (!clip(r)) return;
    for (int y = r.top; y <= r.bottom; ++y) {
        std::memset(&fb().at(r.left, y), value, static_cast<std::size_t>(r.right - r.left + 1));
    }
    fb().mark_dirty(r);
}

// Bresenham's line, both ends included; returns the pixels it visited. The
// video memory is looked up once, not at each pixel: lines are most of what
// the simulator spends its time on (the font's strokes, the falling line's
// wipes).
int draw_line(int x1, int y1, int x2, int y2, std::uint8_t value) {
    // This only writes pixels. The caller has to mark the area dirty, which lets text made of many
    // strokes be marked once.
    framebuffer& f = fb();
    if (y1 == y2) {
        // A row, as Bresenham's walk visits it: one fill of its part on screen.
        if (y1 >= 0 && y1 < f.height) {
            const int left = std::max(std::min(x1, x2), 0);
            const int right = std::min(std::max(x1, x2), f.width - 1);
            if (left <= right)
                std::memset(&f.at(left, y1), value, static_cast<std::size_t>(right - left + 1));
        }
        // The full length is returned even when part of the row is off screen, to agree with the
        // count the general walk below gives.
        return std::abs(x2 - x1) + 1;
    }
    const int dx = std::abs(x2 - x1);
    // dy is kept negative so that one error term serves both axes. From (0,0) to (3,1), dx is 3,
    // dy is -1 and err starts at 2; the walk visits (0,0), (1,0), (2,1) and (3,1) and returns 4.
    const int dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1;
    const int sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    int count = 0;
    for (;;) {
        // Points off the screen are skipped but still walked and counted, so a line that leaves
        // the screen and returns keeps its slope and its cost.
        if (x1 >= 0 && y1 >= 0 && x1 < f.width && y1 < f.height) f.at(x1, y1) = value;
        ++count;
        if (x1 == x2 && y1 == y2) break;
        // The doubled error is taken once, before either step changes err. Both tests must see the
        // same value; when both hold, the step is diagonal.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x1 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y1 += sy;
        }
    }
    return count;
}

// Marks the box spanned by two opposite corners, given in any order. bar3d and outtextxy use it
// for whole rectangles as well as line for single strokes.
void mark_line_dirty(int x1, int y1, int x2, int y2) {
    rect r{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    if (clip(r)) fb().mark_dirty(r);
}

// The stroked font's pen: a square of pen pixels around each point of a stroke.
struct pen_context {
    int pen;
    std::uint8_t value;
};

// Called back by stroked_draw for each stroke, with the pen_context that outtextxy passed in. It
// draws pen times pen shifted copies of the line, so the work grows with the square of the pen
// width.
void stroke_segment(void* context, int x1, int y1, int x2, int y2) {
    const auto& pen = *static_cast<const pen_context*>(context);
    // Centres the pen where it can: a pen of 3 covers -1 to +1 around the point, while a pen of 2
    // has offset 0 and covers 0 to +1, leaning right and down.
    const int offset = (pen.pen - 1) / 2;
    for (int oy = 0; oy < pen.pen; ++oy) {
        for (int ox = 0; ox < pen.pen; ++ox) {
            draw_line(x1 + ox - offset, y1 + oy - offset, x2 + ox - offset, y2 + oy - offset, pen.value);
        }
    }
}

// Each set dot of the 8x8 glyph becomes a square of size by size pixels. At left 10 and size 3,
// the dot in column 2 covers x 16 to 18. fill_rect clips and marks each square dirty, so the
// caller has nothing to mark.
void draw_bitmap_text(int left, int top, const char* text, int size, std::uint8_t value) {
    int x = left;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        const std::uint8_t* rows = fonts::glyph_8x8(*p);
        for (int row = 0; row < 8; ++row) {
            for (int col = 0; col < 8; ++col) {
                if ((rows[row] & (0x80 >> col)) == 0) continue;
                fill_rect({x + col * size, top + row * size, x + col * size + size - 1,
                           top + row * size + size - 1},
                          value);
            }
        }
        x += 8 * size;
    }
}

const char* font_name(int font) { return font == TRIPLEX_FONT ? "TRIPLEX_FONT" : "DEFAULT_FONT"; }

// Used for the trace. A number that is neither centre nor right is named LEFT_TEXT, in step with
// outtextxy, which shifts the text for those two alone.
const char* horiz_name(int horiz) {
    switch (horiz) {
        case CENTER_TEXT: return "CENTER_TEXT";
        case RIGHT_TEXT: return "RIGHT_TEXT";
        default: return "LEFT_TEXT";
    }
}

const char* vert_name(int vert) {
    switch (vert) {
        case CENTER_TEXT: return "CENTER_TEXT";
        case TOP_TEXT: return "TOP_TEXT";
        default: return "BOTTOM_TEXT";
    }
}

// Null means the machine cannot open the pair. MCGA has no row in the table, so a detected MCGA
// adapter makes initgraph fail with grInvalidMode.
const mode_info* find_mode(int driver, int mode) {
    for (const mode_info& info : modes) {
        if (info.driver == driver && info.mode == mode) return &info;
    }
    return nullptr;
}

// Each linked driver, the number registration gives it, and its flag.
struct linked_entry {
    const linked_driver* driver;
    int number;
    // A pointer to the member of registrations that holds this driver's flag, so one table serves
    // both for setting the flag and for reading it.
    bool registrations::*registered;
};
const linked_entry linked_drivers[] = {
    {&CGA_driver, CGA, &registrations::cga},
    {&EGAVGA_driver, EGA, &registrations::egavga},
    {&Herc_driver, HERCMONO, &registrations::herc},
};

const linked_entry* find_linked(const linked_driver* driver) {
    for (const linked_entry& entry : linked_drivers) {
        if (entry.driver == driver) return &entry;
    }
    return nullptr;
}

// The driver must be one listed in linked_drivers, because the lookup result is used without a
// null test. Each needs entry in modes meets this.
bool driver_registered(const linked_driver* driver) { return reg.*find_linked(driver)->registered; }

// The measures of a text in the current style, free of charge: the callers
// pay for them.
int measured_width(const char* text) {
    if (gs.text.font == TRIPLEX_FONT) return fonts::stroked_width(text, gs.text.charsize);
    return 8 * gs.text.charsize * static_cast<int>(std::strlen(text));
}

// The height depends on the style and not on the characters. For the triplex font it includes the
// empty rows above the capitals, which outtextxy has to step over again when it places the
// strokes.
int measured_height() {
    if (gs.text.font == TRIPLEX_FONT) {
        return fonts::stroked_room_above(gs.text.charsize) + fonts::stroked_height(gs.text.charsize);
    }
    return 8 * gs.text.charsize;
}

}  // namespace

namespace detail {
// Forgets the registrations too, unlike closegraph, so drivers and font must be registered again
// before they can be used.
void reset_graphics() {
    reg = registrations{};
    gs = graphics_state{};
}
}  // namespace detail

// ---------------------------------------------------------------------------
// Set-up.

int registerbgidriver(const linked_driver& driver) {
    spend(detail::cost_us::query);
    if (the_machine().config.fail_driver_registration) return gs.result = grInvalidDriver;
    const linked_entry* entry = find_linked(&driver);
    if (entry == nullptr) return gs.result = grInvalidDriver;
    // Sets the flag that initgraph later checks through driver_registered. Registering the same
    // driver twice does no harm.
    reg.*entry->registered = true;
    return entry->number;
}

int registerbgifont(const linked_font& font) {
    spend(detail::cost_us::query);
    if (the_machine().config.fail_font_registration || &font != &triplex_font) {
        return gs.result = grInvalidFont;
    }
    reg.triplex = true;
    return font.font;
}

void detectgraph(int* driver, int* mode) {
    spend(detail::cost_us::query);
    switch (the_machine().config.detected) {
        case adapter::cga:
            *driver = CGA;
            *mode = CGAHI;
            break;
        case adapter::ega:
            *driver = EGA;
            *mode = EGAHI;
            break;
        case adapter::vga:
            *driver = VGA;
            *mode = VGAHI;
            break;
        case adapter::herc:
            *driver = HERCMONO;
            *mode = HERCMONOHI;
            break;
        case adapter::mcga:
            *driver = MCGA;
            *mode = MCGAHI;
            break;
        case adapter::none:
            *driver = grNotDetected;
            *mode = 0;
            break;
    }
    // With no adapter the driver number is itself a negative error code, which is what this test
    // and the one in initgraph look for.
    gs.result = *driver < 0 ? grNotDetected : grOk;
}

// The driver must be registered beforehand. On failure the error code goes both to graphresult and
// into *driver, and the current screen and drawing state stay as they were.
void initgraph(int* driver, int* mode, const char* path) {
    (void)path;
    spend(detail::cost_us::mode_switch);
    if (*driver == DETECT) {
        detectgraph(driver, mode);
        // detectgraph has already stored the error in both places.
        if (*driver < 0) return;
    }
    const mode_info* info = find_mode(*driver, *mode);
    if (info == nullptr) {
        gs.result = grInvalidMode;
        *driver = grInvalidMode;
        return;
    }
    if (!driver_registered(info->needs)) {
        gs.result = grInvalidDriver;
        *driver = grInvalidDriver;
        return;
    }
    // The framebuffer gets its new size before set_screen_mode runs, because that call marks it
    // dirty and notifies the host, which should find the new dimensions in place.
    framebuffer& f = fb();
    f.width = info->width;
    f.height = info->height;
    f.max_colour = info->max_colour;
    std::memset(f.pixels, 0, sizeof f.pixels);
    f.mark_all_dirty();  // a second initgraph in graphics changes no mode, yet clears the picture
    gs = graphics_state{};
    gs.initialised = true;
    // The defaults name WHITE, but drawing starts in the highest colour of the mode: 1 on the
    // two-colour screens, 15 on the others.
    gs.colour = info->max_colour;
    gs.fill_colour = info->max_colour;
    detail::trace("mode graphics %s %s %dx%d", info->driver_name, info->mode_name, info->width, info->height);
    detail::set_screen_mode(screen_mode::graphics);
}

// Registrations are kept, so a later initgraph needs no new ones. Graphics calls made in between
// stop at require_graphics.
void closegraph() {
    spend(detail::cost_us::mode_switch);
    gs.initialised = false;
    detail::set_screen_mode(screen_mode::text);
}

// Goes back to text without clearing the initialised flag or the drawing state, unlike closegraph.
void restorecrtmode() {
    spend(detail::cost_us::mode_switch);
    detail::set_screen_mode(screen_mode::text);
}

// Reading the result clears it, so a caller that needs it twice must keep a copy.
int graphresult() {
    const int result = gs.result;
    gs.result = grOk;
    return result;
}

// ---------------------------------------------------------------------------
// Metrics and state.

int getmaxx() {
    require_graphics();
    spend(detail::cost_us::query);
    return fb().width - 1;
}
int getmaxy() {
    require_graphics();
    spend(detail::cost_us::query);
    return fb().height - 1;
}
int getmaxcolor() {
    require_graphics();
    spend(detail::cost_us::query);
    return fb().max_colour;
}
int getbkcolor() {
    require_graphics();
    spend(detail::cost_us::query);
    return BLACK;
}

void setcolor(int colour) {
    require_graphics();
    spend(detail::cost_us::query);
    // The number is kept as given and reduced only when drawing. On a two-colour screen, after
    // setcolor(5), getcolor returns 5 while pixels are stored as 1.
    gs.colour = colour;
}
int getcolor() {
    require_graphics();
    spend(detail::cost_us::query);
    return gs.colour;
}

void setfillstyle(int pattern, int colour) {
    require_graphics();
    spend(detail::cost_us::query);
    gs.fill_pattern = pattern;
    gs.fill_colour = colour;
}

void setwritemode(int mode) {
    // Drawing here overwrites pixels and never combines them with what is there, so COPY_PUT is
    // the one mode accepted.
    assert(mode == COPY_PUT);
    (void)mode;
    require_graphics();
    spend(detail::cost_us::query);
}

void settextstyle(int font, int direction, int size) {
    require_graphics();
    spend(detail::cost_us::query);
    // An unregistered triplex font records an error but still sets the style, with the bitmap font
    // in its place. Other unknown font numbers become the bitmap font without an error.
    if (font == TRIPLEX_FONT && !reg.triplex) {
        gs.result = grInvalidFont;
        font = DEFAULT_FONT;
    } else if (font != TRIPLEX_FONT) {
        font = DEFAULT_FONT;
    }
    gs.text.font = font;
    gs.text.direction = direction;
    gs.text.charsize = std::clamp(size, 1, 10);
}

void settextjustify(int horiz, int vert) {
    require_graphics();
    spend(detail::cost_us::query);
    gs.text.horiz = horiz;
    gs.text.vert = vert;
}

void gettextsettings(textsettingstype* settings) {
    require_graphics();
    spend(detail::cost_us::query);
    *settings = gs.text;
}

int textwidth(const char* text) {
    require_graphics();
    spend(detail::cost_us::query);
    return measured_width(text);
}

int textheight(const char* text) {
    (void)text;
    require_graphics();
    spend(detail::cost_us::query);
    return measured_height();
}

// ---------------------------------------------------------------------------
// Drawing.

void cleardevice() {
    require_graphics();
    spend(detail::cost_us::cleardevice);
    std::memset(fb().pixels, 0, sizeof fb().pixels);
    fb().mark_all_dirty();
}

void putpixel(int x, int y, int colour) {
    require_graphics();
    spend(detail::cost_us::putpixel);
    // The time is charged before this test, so a pixel off the screen costs as much as a visible
    // one.
    if (!on_screen(x, y)) return;
    framebuffer& f = fb();
    f.at(x, y) = stored_colour(colour);
    f.mark_pixel_dirty(x, y);
}

int getpixel(int x, int y) {
    require_graphics();
    spend(detail::cost_us::query);
    return on_screen(x, y) ? fb().at(x, y) : 0;
}

void line(int x1, int y1, int x2, int y2) {
    require_graphics();
    const int count = draw_line(x1, y1, x2, y2, stored_colour(gs.colour));
    mark_line_dirty(x1, y1, x2, y2);
    // Charged after drawing because the cost depends on the number of pixels visited.
    spend(detail::cost_us::line_base + static_cast<std::uint64_t>(count));
}

void bar(int left, int top, int right, int bottom) {
    require_graphics();
    rect r{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    // The pattern matters only when it is EMPTY_FILL, which paints in black; any other paints
    // solid in the fill colour.
    const int colour = gs.fill_pattern == EMPTY_FILL ? BLACK : gs.fill_colour;
    fill_rect(r, stored_colour(colour));
    // The area is that of the unclipped rectangle. A bar of 100 by 50 pixels adds 5000 / 16, which
    // is 312, to the base cost.
    const auto area = static_cast<std::uint64_t>(r.right - r.left + 1) * (r.bottom - r.top + 1);
    spend(detail::cost_us::fill_base + area / 16);
}

void bar3d(int left, int top, int right, int bottom, int depth, int topflag) {
    assert(depth == 0);
    (void)depth;
    (void)topflag;
    // bar also checks for graphics mode and charges for the fill. It must come first, since the
    // outline runs along the edge pixels of the filled area and would be painted over.
    bar(left, top, right, bottom);
    const std::uint8_t value = stored_colour(gs.colour);
    const int l = std::min(left, right), r = std::max(left, right);
    const int t = std::min(top, bottom), b = std::max(top, bottom);
    draw_line(l, t, r, t, value);
    draw_line(r, t, r, b, value);
    draw_line(r, b, l, b, value);
    draw_line(l, b, l, t, value);
    mark_line_dirty(l, t, r, b);
    spend(detail::cost_us::line_base * 4);
}

void outtextxy(int x, int y, const char* text) {
    require_graphics();
    const textsettingstype& ts = gs.text;
    // Tested first so that the quoted copy of the text is built only when a trace is wanted.
    if (detail::tracing()) {
        detail::trace("text %d %d %s %d %s %s %d %s", x, y, font_name(ts.font), ts.charsize,
                      horiz_name(ts.horiz), vert_name(ts.vert), gs.colour, detail::quoted(text).c_str());
    }
    const int width = measured_width(text);
    const int height = measured_height();
    int left = x;
    // Half of an odd width rounds down: a centred text 51 pixels wide starts 25 pixels left of x.
    if (ts.horiz == CENTER_TEXT) left -= width / 2;
    if (ts.horiz == RIGHT_TEXT) left -= width;
    int top = y;
    if (ts.vert == CENTER_TEXT) top -= height / 2;
    if (ts.vert == BOTTOM_TEXT) top -= height;
    const std::uint8_t value = stored_colour(gs.colour);
    if (ts.font == TRIPLEX_FONT) {
        pen_context pen{fonts::stroked_pen(ts.charsize), value};
        // stroked_draw expects the top of the capitals, while top is that of the whole box, so the
        // room above is added here.
        const int capitals_top = top + fonts::stroked_room_above(ts.charsize);
        fonts::stroked_draw(text, ts.charsize, left, capitals_top, stroke_segment, &pen);
        // The pen can reach outside the text's box, so the box is widened by a full pen width on
        // each side before it is marked.
        mark_line_dirty(left - pen.pen, top - pen.pen, left + width + pen.pen, top + height + pen.pen);
    } else {
        draw_bitmap_text(left, top, text, ts.charsize, value);
    }
    spend(detail::cost_us::text_base + detail::cost_us::text_char * std::strlen(text));
}

// ---------------------------------------------------------------------------
// Images: a block is a 4-byte header (width - 1, height - 1, 16 bits each,
// low byte first) followed by one byte per pixel, row by row.

unsigned imagesize(int left, int top, int right, int bottom) {
    // Needs no graphics mode. Corners (0,0) and (9,4) give 10 by 5 pixels and so 54 bytes with the
    // header.
    spend(detail::cost_us::query);
    const unsigned width = static_cast<unsigned>(std::abs(right - left) + 1);
    const unsigned height = static_cast<unsigned>(std::abs(bottom - top) + 1);
    return 4 + width * height;
}

// The block must hold at least what imagesize returns for the same corners. A width of 300 is
// stored as 299, in bytes 0x2B and 0x01.
void getimage(int left, int top, int right, int bottom, void* block) {
    require_graphics();
    const int l = std::min(left, right), t = std::min(top, bottom);
    const int width = std::abs(right - left) + 1, height = std::abs(bottom - top) + 1;
    auto* bytes = static_cast<std::uint8_t*>(block);
    bytes[0] = static_cast<std::uint8_t>((width - 1) & 0xFF);
    bytes[1] = static_cast<std::uint8_t>((width - 1) >> 8);
    bytes[2] = static_cast<std::uint8_t>((height - 1) & 0xFF);
    bytes[3] = static_cast<std::uint8_t>((height - 1) >> 8);
    std::uint8_t* out = bytes + 4;
    for (int y = t; y < t + height; ++y) {
        // Pixels off the screen are saved as 0 rather than left out, so each row keeps the width
        // the header states.
        for (int x = l; x < l + width; ++x) *out++ = on_screen(x, y) ? fb().at(x, y) : 0;
    }
    spend(detail::cost_us::fill_base + static_cast<std::uint64_t>(width) * height / 16);
}

void putimage(int x, int y, const void* block, int op) {
    assert(op == COPY_PUT);
    (void)op;
    require_graphics();
    const auto* bytes = static_cast<const std::uint8_t*>(block);
    const int width = (bytes[0] | bytes[1] << 8) + 1;
    const int height = (bytes[2] | bytes[3] << 8) + 1;
    const std::uint8_t* pixels = bytes + 4;
    rect r{x, y, x + width - 1, y + height - 1};
    if (clip(r)) {
        for (int py = r.top; py <= r.bottom; ++py) {
            // Skips the rows and columns that clipping cut off. With x at -3 and a width of 10,
            // each row starts three bytes in and copies seven. The stride stays the block's full
            // width.
            const std::uint8_t* src = pixels + (py - y) * width + (r.left - x);
            std::memcpy(&fb().at(r.left, py), src, static_cast<std::size_t>(r.right - r.left + 1));
        }
        fb().mark_dirty(r);
    }
    // The whole block is charged for, however much of it was clipped away.
    spend(detail::cost_us::fill_base + static_cast<std::uint64_t>(width) * height / 16);
}

}  // namespace pc
