// Pictures of the virtual PC's screen and dumps of its text screen (the PNG
// writer is png.cpp's).
#include "platform/headless/screenshot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/fonts/fonts.h"
#include "platform/internal.h"

namespace pc::sim {

namespace {

// Copies the framebuffer, so later drawing leaves the picture alone. The palette stays empty
// unless the mode has two colours; screen_picture fills it in.
picture graphics_picture() {
    const framebuffer& fb = the_machine().fb;
    picture p;
    p.width = fb.width;
    p.height = fb.height;
    p.pixels.assign(fb.pixels, fb.pixels + fb.width * fb.height);
    if (fb.max_colour == 1) p.palette = {0x000000, 0xFFFFFF};
    return p;
}

// Draws each character cell as 8x16 pixels, taking the shape from the font and both colours from
// the cell's attribute.
picture text_picture() {
    const text_screen& text = the_machine().text;
    picture p;
    p.width = text_columns * 8;
    p.height = text_rows * 16;
    p.pixels.resize(static_cast<std::size_t>(p.width) * p.height);
    for (int row = 0; row < text_rows; ++row) {
        for (int col = 0; col < text_columns; ++col) {
            const std::uint8_t* glyph = fonts::glyph_8x16(text.chars[row][col]);
            const std::uint8_t attr = text.attrs[row][col];
            for (int y = 0; y < 16; ++y) {
                std::uint8_t* out = &p.pixels[static_cast<std::size_t>(row * 16 + y) * p.width + col * 8];
                for (int x = 0; x < 8; ++x) {
                    // Bit 0x80 is the leftmost pixel. Attribute 0x1F draws ink 15 on background 1;
                    // the mask 7 drops the top bit, so backgrounds stay within 0 to 7.
                    out[x] = (glyph[y] & (0x80 >> x)) != 0 ? attr & 15 : (attr >> 4) & 7;
                }
            }
        }
    }
    return p;
}

}  // namespace

picture screen_picture() {
    picture p = the_machine().mode == screen_mode::graphics ? graphics_picture() : text_picture();
    // An empty palette marks a picture in the standard 16 colours.
    if (p.palette.empty()) p.palette.assign(pc_palette, pc_palette + 16);
    return p;
}

bool write_screenshot(const std::string& path, std::string* error) {
    return write_png(path, screen_picture(), error);
}

std::string text_dump() {
    const text_screen& text = the_machine().text;
    std::vector<std::string> lines;
    for (int row = 0; row < text_rows; ++row) {
        // Trimming counts screen cells, before UTF-8 makes some characters longer than one byte.
        int length = text_columns;
        while (length > 0 && text.chars[row][length - 1] == ' ') --length;
        std::string line;
        for (int col = 0; col < length; ++col) {
            detail::append_utf8(line, detail::cp437_to_unicode(text.chars[row][col]));
        }
        lines.push_back(line);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::string out;
    // Every kept line ends in a newline, the last too; a blank screen gives an empty string.
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

bool write_text_dump(const std::string& path, std::string* error) {
    return write_text_file(path, text_dump(), error);
}

bool write_text_file(const std::string& path, const std::string& text, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // The error of a failed write outlives fclose, which may fail for its own reason.
    const int write_errno = errno;
    // fclose stands first so that the file is closed after a short write too; the message then
    // uses the errno saved from the write.
    if (std::fclose(file) != 0 || !written) {
        *error = "cannot write " + path + ": " + std::strerror(written ? errno : write_errno);
        return false;
    }
    return true;
}

}  // namespace pc::sim
