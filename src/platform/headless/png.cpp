// The screen's pictures as indexed PNG files, through libpng.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <png.h>

#include "platform/headless/screenshot.h"

namespace pc::sim {

// Encodes p with libpng at one byte per pixel, so the rows of p.pixels go out unconverted. Each
// pixel must be an index into p.palette, and p.pixels must hold width * height of them.
bool write_png(const std::string& path, const picture& p, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // A null from either create call skips setjmp; a later libpng error returns here with setjmp
    // nonzero. One branch therefore frees whatever exists and closes the file for all three cases.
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
    // No object with a destructor after the setjmp: libpng's errors jump back to it.
    png_color palette[16];
    // The cap keeps the loop inside palette[16]; a two-colour picture writes just 2 entries.
    const int colours = static_cast<int>(std::min<std::size_t>(p.palette.size(), 16));
    for (int i = 0; i < colours; ++i) {
        const std::uint32_t rgb = p.palette[i];
        // Each cast keeps the low 8 bits: 0xFFAA00 gives 255, 170, 0.
        palette[i] = {static_cast<png_byte>(rgb >> 16), static_cast<png_byte>(rgb >> 8),
                      static_cast<png_byte>(rgb)};
    }
    png_set_PLTE(png, info, palette, colours);
    png_write_info(png, info);
    for (int y = 0; y < p.height; ++y) {
        png_write_row(png, &p.pixels[static_cast<std::size_t>(y) * p.width]);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only in fclose, so success waits for its result.
    if (std::fclose(file) != 0) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace pc::sim
