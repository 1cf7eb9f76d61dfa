// Showing the machine's picture on a host window (see picture_scaler.h).
#include "platform/sdl/picture_scaler.h"

#include <algorithm>
#include <cstring>

namespace pc::sdl {

window_rect fit_4_3(int window_w, int window_h) {
    window_rect r;
    if (window_w <= 0 || window_h <= 0) return r;
    if (static_cast<long>(window_w) * 3 > static_cast<long>(window_h) * 4) {
        r.h = window_h;
        r.w = std::max(1, window_h * 4 / 3);
    } else {
        r.w = window_w;
        r.h = std::max(1, window_w * 3 / 4);
    }
    r.x = (window_w - r.w) / 2;
    r.y = (window_h - r.h) / 2;
    return r;
}

window_rect opening_size(int usable_w, int usable_h) {
    // Room for the window manager's title bar and frame.
    constexpr int frame_px = 64;
    window_rect r;
    if (usable_w >= 1280 && usable_h >= 960 + frame_px) {
        r.w = 1280;
        r.h = 960;
        return r;
    }
    const int w = std::min(usable_w * 9 / 10, (usable_h * 9 / 10) * 4 / 3);
    r.w = std::max(320, w / 4 * 4);
    r.h = r.w * 3 / 4;
    return r;
}

void picture_scaler::configure(int picture_w, int picture_h, const window_rect& area) {
    picture_w_ = picture_w;
    picture_h_ = picture_h;
    area_ = area;
    column_start_.assign(static_cast<std::size_t>(picture_w) + 1, 0);
    row_start_.assign(static_cast<std::size_t>(picture_h) + 1, 0);
    source_column_.assign(static_cast<std::size_t>(std::max(area.w, 0)), 0);
    if (picture_w <= 0 || picture_h <= 0) return;
    // Window column c shows picture column c * picture_w / area.w; picture
    // column s starts at the first window column that shows it.
    for (int s = 0; s <= picture_w; ++s) {
        column_start_[s] = static_cast<int>((static_cast<long>(s) * area.w + picture_w - 1) / picture_w);
    }
    for (int s = 0; s <= picture_h; ++s) {
        row_start_[s] = static_cast<int>((static_cast<long>(s) * area.h + picture_h - 1) / picture_h);
    }
    for (int c = 0; c < area.w; ++c) {
        source_column_[c] = static_cast<int>(static_cast<long>(c) * picture_w / area.w);
    }
}

bool picture_scaler::clip(rect& r) const {
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, picture_w_ - 1);
    r.bottom = std::min(r.bottom, picture_h_ - 1);
    return r.left <= r.right && r.top <= r.bottom;
}

window_rect picture_scaler::window_area(rect r) const {
    window_rect out;
    if (!clip(r)) return out;
    out.x = area_.x + column_start_[r.left];
    out.y = area_.y + row_start_[r.top];
    out.w = column_start_[r.right + 1] - column_start_[r.left];
    out.h = row_start_[r.bottom + 1] - row_start_[r.top];
    return out;
}

void picture_scaler::paint(const std::uint8_t* pixels, rect r, const std::uint32_t palette[16],
                           std::uint32_t* dest, int dest_pitch_px) const {
    if (!clip(r)) return;
    const int first_col = column_start_[r.left];
    const int end_col = column_start_[r.right + 1];
    const std::size_t row_bytes = static_cast<std::size_t>(end_col - first_col) * sizeof(std::uint32_t);
    if (r.left == r.right) {
        // One picture column (a twinkling star is one pixel): its window
        // pixels are of one colour a row, filled without the column table.
        const int width = end_col - first_col;
        for (int sy = r.top; sy <= r.bottom; ++sy) {
            const std::uint32_t colour =
                palette[pixels[static_cast<std::ptrdiff_t>(sy) * picture_w_ + r.left] & 15];
            std::uint32_t* row = dest +
                                 static_cast<std::ptrdiff_t>(area_.y + row_start_[sy]) * dest_pitch_px +
                                 area_.x + first_col;
            for (int wy = row_start_[sy]; wy < row_start_[sy + 1]; ++wy, row += dest_pitch_px)
                std::fill_n(row, width, colour);
        }
        return;
    }
    for (int sy = r.top; sy <= r.bottom; ++sy) {
        const int first_row = row_start_[sy];
        const int end_row = row_start_[sy + 1];
        if (first_row == end_row) continue;  // a picture row that the window is too small to show
        const std::uint8_t* source = pixels + static_cast<std::ptrdiff_t>(sy) * picture_w_;
        std::uint32_t* first =
            dest + static_cast<std::ptrdiff_t>(area_.y + first_row) * dest_pitch_px + area_.x + first_col;
        for (int c = first_col; c < end_col; ++c)
            first[c - first_col] = palette[source[source_column_[c]] & 15];
        // The other window rows of this picture row are copies of the first.
        for (int wy = first_row + 1; wy < end_row; ++wy) {
            std::memcpy(first + static_cast<std::ptrdiff_t>(wy - first_row) * dest_pitch_px, first,
                        row_bytes);
        }
    }
}

}  // namespace pc::sdl
