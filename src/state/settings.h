// The texts that name the program, its author and its maker, kept together so
// that a new release or a new maker changes them here and nowhere else.
#pragma once

namespace driftkey {

// The program's title; every message with a place for the program prints it.
inline constexpr char program_title[] = "DRIFT-KEY 2";

// First line of the welcome notice and of the level menu.
inline constexpr char program_banner[] = "DRIFT-KEY 2  Version 2  by Ozo*Fen";

// The credit that grows under the title when the program opens.
inline constexpr char author_credit[] = "by Ozo*Fen";

// Second line of the level menu; also in the welcome notice.
inline constexpr char copyright_line[] = "Copyright (C) 1988 Ozo*Fen and Drift-Key Software";

// The four text lines of the welcome notice's box: the author, the maker and
// the maker's postal address. The address is made up; no such place exists.
inline constexpr int welcome_box_line_count = 4;
inline constexpr int welcome_box_text_columns = 23;
inline constexpr const char* welcome_box_lines[welcome_box_line_count] = {
    "Author: Ozo*Fen",
    "Drift-Key Software",
    "12 Imaginary Lane",
    "Nowhere, ZZ 00000",
};

// The box is drawn 26 columns wide; a longer text would push its right edge out.
constexpr bool welcome_box_lines_fit() {
    for (const char* text : welcome_box_lines) {
        int length = 0;
        while (text[length] != '\0') {
            ++length;
        }
        if (length > welcome_box_text_columns) {
            return false;
        }
    }
    return true;
}
static_assert(welcome_box_lines_fit(), "a welcome box line is wider than the box");

// The level menu draws the copyright line from x 30 in 8-pixel cells on a
// 640-pixel screen, which leaves room for 76 characters.
static_assert(sizeof(copyright_line) - 1 <= 76, "copyright line does not fit the menu");
static_assert(sizeof(program_banner) - 1 <= 76, "banner does not fit the menu");

}  // namespace driftkey
