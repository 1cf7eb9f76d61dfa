// The text screen as a monitor shows it: 80x25 cells of 8x16 glyphs in a
// 640x400 picture of palette indices, with the blinking cursor. Bit 7 of an
// attribute (blinking) is not drawn: the console writes no attribute but
// light grey on black. Pure: it redraws only the cells whose look changed and
// reports their regions, so a window backend presents just those.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/machine.h"

namespace pc::realtime {

class text_raster {
public:
    static constexpr int width = text_columns * 8;
    static constexpr int height = text_rows * 16;
    // The hardware cursor blinks with a period of 16 frames of the 70 Hz text
    // mode.
    static constexpr std::uint64_t cursor_half_period_us = 114'286;

    text_raster();

    // Brings the picture up to date with screen at machine time now_us and
    // appends the regions that changed to changed (row by row).
    void update(const text_screen& screen, std::uint64_t now_us, std::vector<rect>& changed);
    // Makes the next update redraw every cell.
    void invalidate() { valid_ = false; }
    // The machine time at which the look of the screen next changes by itself
    // (the cursor's blink), for a backend that sleeps until then.
    std::uint64_t next_cursor_blink_us(std::uint64_t now_us) const;

    // The picture: width x height palette indices, a row after another.
    const std::uint8_t* pixels() const { return pixels_.data(); }

private:
    struct look {
        std::uint8_t ch;
        std::uint8_t attr;
        bool cursor;
        bool operator==(const look&) const = default;
    };
    void draw(int column, int row, const look& l);

    std::vector<std::uint8_t> pixels_;
    look drawn_[text_rows][text_columns] = {};
    bool valid_ = false;
};

}  // namespace pc::realtime
