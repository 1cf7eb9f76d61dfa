// The virtual PC's fonts: the bitmap glyphs of code page 437 and the stroked
// triplex font, scaled and laid out over the tables fontgen generates.
#include "platform/fonts/fonts.h"

#include <algorithm>

#include "platform/fonts/font_data.h"

namespace pc::fonts {

namespace {

constexpr int min_size = 1;
constexpr int max_size = 10;
// At this size one font unit is one pixel.
constexpr int natural_size = 4;

int clamp_size(int size) { return std::clamp(size, min_size, max_size); }

// units * size / natural_size rounded to the nearest pixel, halves upwards.
// Every coordinate goes through here from one origin per text, so equal font
// points land on equal pixels and strokes that meet in the font meet on
// screen.
int scale_units(int units, int size) {
    const int twice = 2 * units * size + natural_size;
    const int divisor = 2 * natural_size;
    return twice >= 0 ? twice / divisor : -((-twice + divisor - 1) / divisor);
}

const data::stroked_glyph* find_glyph(char ch) {
    const int code = static_cast<unsigned char>(ch);
    const int index = code - data::stroked_first_code;
    if (index < 0 || index >= data::stroked_glyph_count) return nullptr;
    return &data::stroked_glyphs[index];
}

// A character the font lacks advances like a blank.
int advance_units(char ch) {
    const data::stroked_glyph* glyph = find_glyph(ch);
    if (glyph == nullptr) glyph = find_glyph(' ');
    return glyph->right - glyph->left;
}

int text_units(const char* text) {
    int units = 0;
    for (const char* at = text; at != nullptr && *at != '\0'; ++at) units += advance_units(*at);
    return units;
}

struct point {
    int x;
    int y;
};

// Sends the strokes of one glyph whose left bound lies pen_units from the
// text's left edge.
void draw_glyph(const data::stroked_glyph& glyph, int pen_units, int size, point origin, segment_fn segment,
                void* context) {
    point last{0, 0};
    for (int i = 0; i < glyph.count; ++i) {
        const data::stroked_vertex& v = data::stroked_vertices[glyph.first + i];
        const point here{origin.x + scale_units(pen_units + v.x - glyph.left, size),
                         origin.y + scale_units(v.y - data::stroked_cap_top, size)};
        if (v.draw) segment(context, last.x, last.y, here.x, here.y);
        last = here;
    }
}

}  // namespace

const std::uint8_t* glyph_8x8(unsigned char code) { return data::graphics_font[code]; }

const std::uint8_t* glyph_8x16(unsigned char code) { return data::text_font[code]; }

int stroked_width(const char* text, int size) { return scale_units(text_units(text), clamp_size(size)); }

int stroked_height(int size) {
    return scale_units(data::stroked_descender_bottom - data::stroked_cap_top, clamp_size(size));
}

// The capitals stand on the baseline 21 units below their top, and the
// descenders reach 7 units below it.
constexpr int room_above_capitals_units = 7;

int stroked_room_above(int size) { return scale_units(room_above_capitals_units, clamp_size(size)); }

// The triplex font draws its stems and serifs as strokes one unit apart,
// which land up to ceil(size / 4) pixels apart; a pen that wide closes the
// gaps, so the letters look solid rather than outlined.
int stroked_pen(int size) { return (clamp_size(size) + natural_size - 1) / natural_size; }

void stroked_draw(const char* text, int size, int left, int top, segment_fn segment, void* context) {
    if (text == nullptr || segment == nullptr) return;
    const int clamped = clamp_size(size);
    int pen_units = 0;
    for (const char* at = text; *at != '\0'; ++at) {
        if (const data::stroked_glyph* glyph = find_glyph(*at)) {
            draw_glyph(*glyph, pen_units, clamped, {left, top}, segment, context);
        }
        pen_units += advance_units(*at);
    }
}

}  // namespace pc::fonts
