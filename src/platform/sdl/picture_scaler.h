// Showing the machine's picture on a host window: the 4:3 area it takes in a
// window of any size (letterboxed, as a monitor shows every mode at 4:3), and
// nearest-pixel scaling of changed rectangles of the indexed picture into a
// 32-bit window buffer. Pure: it knows no SDL, so it is tested on buffers.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/machine.h"

namespace pc::sdl {

// A rectangle of window pixels: left, top, width, height.
struct window_rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// The largest 4:3 rectangle centred in a window_w x window_h window.
window_rect fit_4_3(int window_w, int window_h);

// The window size to open on a desktop whose usable area is usable_w x
// usable_h: twice 640x480 where that fits with room for a title bar, else the
// largest 4:3 size that fills at most nine tenths of it (never below 320x240).
window_rect opening_size(int usable_w, int usable_h);

// Maps one picture size onto one window area and paints through that map.
class picture_scaler {
public:
    // Sets the picture's size and the window area it fills.
    void configure(int picture_w, int picture_h, const window_rect& area);

    // The window pixels that show the inclusive picture rectangle r (cut to
    // the picture); w or h is 0 when r shows nowhere.
    window_rect window_area(rect r) const;

    // Paints the inclusive picture rectangle r of pixels (palette indices,
    // picture_w to a row) into dest, a 32-bit window buffer with
    // dest_pitch_px pixels to a row, mapping each index through palette.
    void paint(const std::uint8_t* pixels, rect r, const std::uint32_t palette[16], std::uint32_t* dest,
               int dest_pitch_px) const;

    int picture_w() const { return picture_w_; }
    int picture_h() const { return picture_h_; }
    const window_rect& area() const { return area_; }

private:
    bool clip(rect& r) const;

    int picture_w_ = 0, picture_h_ = 0;
    window_rect area_;
    // First window column (row) of each picture column (row), relative to the
    // area, with one more entry for the end.
    std::vector<int> column_start_, row_start_;
    // The picture column of each window column of the area.
    std::vector<int> source_column_;
};

}  // namespace pc::sdl
