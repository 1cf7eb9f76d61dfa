// The text screen as a monitor shows it (see text_raster.h).
#include "platform/host/text_raster.h"

#include "platform/fonts/fonts.h"

namespace pc::realtime {

namespace {
// The cursor is the underline of the VGA's default cursor shape.
constexpr int cursor_first_line = 13;
constexpr int cursor_last_line = 14;
}  // namespace

text_raster::text_raster() : pixels_(static_cast<std::size_t>(width) * height, 0) {}

void text_raster::draw(int column, int row, const look& l) {
    const std::uint8_t* glyph = fonts::glyph_8x16(l.ch);
    const std::uint8_t fg = l.attr & 0x0F;
    const std::uint8_t bg = (l.attr >> 4) & 0x07;
    for (int line = 0; line < 16; ++line) {
        std::uint8_t bits = glyph[line];
        if (l.cursor && line >= cursor_first_line && line <= cursor_last_line) bits = 0xFF;
        std::uint8_t* out = &pixels_[static_cast<std::size_t>(row * 16 + line) * width + column * 8];
        for (int x = 0; x < 8; ++x) out[x] = (bits & (0x80 >> x)) ? fg : bg;
    }
}

void text_raster::update(const text_screen& screen, std::uint64_t now_us, std::vector<rect>& changed) {
    // Even half periods show the cursor: on from 0 to 114285, off from 114286 to 228571.
    const bool cursor_on = (now_us / cursor_half_period_us) % 2 == 0;
    for (int row = 0; row < text_rows; ++row) {
        int first = -1;
        int last = -1;
        for (int column = 0; column < text_columns; ++column) {
            const look l{screen.chars[row][column], screen.attrs[row][column],
                         cursor_on && column == screen.cursor_x && row == screen.cursor_y};
            // The cursor is part of the look, so a blink redraws its one cell and a move redraws
            // both the cell it left and the one it entered.
            if (valid_ && l == drawn_[row][column]) continue;
            drawn_[row][column] = l;
            draw(column, row, l);
            if (first < 0) first = column;
            last = column;
        }
        // One region per row, with inclusive corners, spans the first to the last changed cell and
        // the unchanged ones between: columns 3 and 7 give x from 24 to 63.
        if (first >= 0) changed.push_back({first * 8, row * 16, last * 8 + 7, row * 16 + 15});
    }
    valid_ = true;
}

std::uint64_t text_raster::next_cursor_blink_us(std::uint64_t now_us) const {
    // Strictly after now_us, even on a boundary: 114286 gives 228572.
    return (now_us / cursor_half_period_us + 1) * cursor_half_period_us;
}

}  // namespace pc::realtime
