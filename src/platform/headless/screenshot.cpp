// Screenshots of the virtual PC as indexed PNG files (through libpng) and
// dumps of its text screen.
#include "platform/headless/screenshot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <png.h>

#include "platform/fonts/fonts.h"
#include "platform/internal.h"

namespace pc::sim {

namespace {

struct picture {
    int width = 0;
    int height = 0;
    int colours = 16;
    std::vector<std::uint8_t> pixels;
};

picture graphics_picture() {
    const framebuffer& fb = the_machine().fb;
    picture p;
    p.width = fb.width;
    p.height = fb.height;
    p.colours = fb.max_colour == 1 ? 2 : 16;
    p.pixels.assign(fb.pixels, fb.pixels + fb.width * fb.height);
    return p;
}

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
                    out[x] = (glyph[y] & (0x80 >> x)) != 0 ? attr & 15 : (attr >> 4) & 7;
                }
            }
        }
    }
    return p;
}

bool write_png(const std::string& path, const picture& p, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        *error = "cannot write " + path;  // libpng ends here when a write fails too
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (int i = 0; i < p.colours; ++i) {
        const std::uint32_t rgb = p.colours == 2 ? (i == 0 ? 0x000000 : 0xFFFFFF) : pc_palette[i];
        palette[i] = {static_cast<png_byte>(rgb >> 16), static_cast<png_byte>(rgb >> 8),
                      static_cast<png_byte>(rgb)};
    }
    png_set_PLTE(png, info, palette, p.colours);
    png_write_info(png, info);
    for (int y = 0; y < p.height; ++y) {
        png_write_row(png, &p.pixels[static_cast<std::size_t>(y) * p.width]);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(file) != 0) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

bool write_screenshot(const std::string& path, std::string* error) {
    const bool graphics = the_machine().mode == screen_mode::graphics;
    return write_png(path, graphics ? graphics_picture() : text_picture(), error);
}

std::string text_dump() {
    const text_screen& text = the_machine().text;
    std::vector<std::string> lines;
    for (int row = 0; row < text_rows; ++row) {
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
    if (std::fclose(file) != 0 || !written) {
        *error = "cannot write " + path + ": " + std::strerror(written ? errno : write_errno);
        return false;
    }
    return true;
}

}  // namespace pc::sim
