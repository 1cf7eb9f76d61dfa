// Pictures of the virtual PC's screen: what it shows as palette indices with
// their colours, written as indexed PNG files, and the text screen as UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pc::sim {

// A picture of the screen: width x height palette indices, row after row,
// and the palette's colours as 0xRRGGBB (2 in the two-colour modes, else 16).
struct picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint32_t> palette;
};

// What the screen shows: a graphics screen pixel for pixel, the text screen
// at 640x400 with its 8x16 glyphs.
picture screen_picture();

// Writes p as an indexed PNG in its own palette. False with error set when
// the file cannot be written (always in the page, which has no PNG writer:
// it takes the pixels themselves).
bool write_png(const std::string& path, const picture& p, std::string* error);

// Writes the screen as write_png does.
bool write_screenshot(const std::string& path, std::string* error);

// The text screen as UTF-8 lines without trailing blanks, and without the
// empty lines at its bottom.
std::string text_dump();
bool write_text_dump(const std::string& path, std::string* error);

// Writes text to the file at path, replacing it. False with error set when
// the file cannot be opened or not all of it reaches the disk.
bool write_text_file(const std::string& path, const std::string& text, std::string* error);

}  // namespace pc::sim
