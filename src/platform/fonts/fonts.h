// The fonts of the virtual PC: the 8x8 graphics font, the 8x16 text-screen
// font (both code page 437) and the stroked triplex font. The glyph data is
// converted from Debian's font packages at build time.
#pragma once

#include <cstdint>

namespace pc::fonts {

// Eight rows of one 8x8 glyph; bit 7 of a row is its leftmost dot.
const std::uint8_t* glyph_8x8(unsigned char code);
// Sixteen rows of one 8x16 glyph of the text screen.
const std::uint8_t* glyph_8x16(unsigned char code);

// The stroked font. Size 4 is its natural size; sizes 1 to 10 scale linearly.
// A text's box is stroked_width wide and stroked_height high; its top is the
// top of the capitals' box, so capitals and descenders lie inside it.
int stroked_width(const char* text, int size);
int stroked_height(int size);
// The rows the graphics library's text box gives above the capitals, on top
// of stroked_height: as many as the descenders reach below the baseline, so
// that a text set just under another one keeps its capitals clear of it.
int stroked_room_above(int size);
// The pen width, in pixels, that makes a size look solid.
int stroked_pen(int size);

// Calls segment(context, x1, y1, x2, y2) for every stroke of text drawn with
// the top-left corner of its box at (left, top). Characters the font lacks
// advance like a blank and draw nothing.
using segment_fn = void (*)(void* context, int x1, int y1, int x2, int y2);
void stroked_draw(const char* text, int size, int left, int top, segment_fn segment, void* context);

}  // namespace pc::fonts
