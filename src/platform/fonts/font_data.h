// The glyph tables that tools/fontgen converts from Debian's font packages when
// the project is built. Only fonts.cpp reads them; everyone else uses fonts.h.
#pragma once

#include <cstdint>

namespace pc::fonts::data {

// One vertex of a stroked glyph, in font units: x from the glyph's centre
// line, y growing downwards. A vertex with draw false lifts the pen and starts
// a new stroke there; one with draw true is joined to the vertex before it.
struct stroked_vertex {
    std::int8_t x;
    std::int8_t y;
    bool draw;
};

// One stroked glyph: its left and right bounds in font units (the advance is
// right - left) and its vertices, stroked_vertices[first] onwards.
struct stroked_glyph {
    std::int8_t left;
    std::int8_t right;
    std::uint16_t first;
    std::uint16_t count;
};

// The stroked font holds the printable ASCII characters, 32 to 126.
inline constexpr int stroked_first_code = 32;
inline constexpr int stroked_glyph_count = 95;

extern const std::uint8_t graphics_font[256][8];
extern const std::uint8_t text_font[256][16];
extern const stroked_glyph stroked_glyphs[stroked_glyph_count];
extern const stroked_vertex stroked_vertices[];

// The top of the capitals and the bottom of the descenders, in font units.
extern const int stroked_cap_top;
extern const int stroked_descender_bottom;

}  // namespace pc::fonts::data
