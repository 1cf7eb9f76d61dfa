// Pictures of the virtual PC's screen: indexed PNG files of what it shows,
// and the text screen as UTF-8.
#pragma once

#include <string>

namespace pc::sim {

// Writes the screen as an indexed PNG in its own palette: a graphics screen
// pixel for pixel, the text screen at 640x400 with its 8x16 glyphs. False
// with error set when the file cannot be written.
bool write_screenshot(const std::string& path, std::string* error);

// The text screen as UTF-8 lines without trailing blanks, and without the
// empty lines at its bottom.
std::string text_dump();
bool write_text_dump(const std::string& path, std::string* error);

// Writes text to the file at path, replacing it. False with error set when
// the file cannot be opened or not all of it reaches the disk.
bool write_text_file(const std::string& path, const std::string& text, std::string* error);

}  // namespace pc::sim
