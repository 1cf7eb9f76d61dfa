// The BIOS key words of the PC's named keys: scan code in the high byte, the
// character (0 for an extended key) in the low one. The one table every
// keyboard of the virtual PC (the script, the window, the terminal, the page)
// takes them from, and the characters the game compares its key reads with.
#pragma once

#include <cstdint>

namespace pc::key_words {

constexpr std::uint16_t word(std::uint8_t scan, std::uint8_t character) {
    return static_cast<std::uint16_t>(scan << 8 | character);
}
constexpr std::uint16_t extended(std::uint8_t scan) { return word(scan, 0); }

// The characters of Escape and Enter: a key read's low byte.
constexpr std::uint8_t escape_char = 27;
constexpr std::uint8_t enter_char = 13;

constexpr std::uint16_t escape = word(0x01, escape_char);
constexpr std::uint16_t backspace = word(0x0E, 8);
constexpr std::uint16_t ctrl_backspace = word(0x0E, 127);
constexpr std::uint16_t tab = word(0x0F, 9);
constexpr std::uint16_t shift_tab = extended(0x0F);
constexpr std::uint16_t enter = word(0x1C, enter_char);
constexpr std::uint16_t ctrl_enter = word(0x1C, 10);
constexpr std::uint16_t space = word(0x39, ' ');

constexpr std::uint16_t home = extended(0x47);
constexpr std::uint16_t up = extended(0x48);
constexpr std::uint16_t page_up = extended(0x49);
constexpr std::uint16_t left = extended(0x4B);
constexpr std::uint16_t right = extended(0x4D);
constexpr std::uint16_t end = extended(0x4F);
constexpr std::uint16_t down = extended(0x50);
constexpr std::uint16_t page_down = extended(0x51);
constexpr std::uint16_t insert = extended(0x52);
constexpr std::uint16_t del = extended(0x53);

constexpr std::uint16_t ctrl_left = extended(0x73);
constexpr std::uint16_t ctrl_right = extended(0x74);
constexpr std::uint16_t ctrl_end = extended(0x75);
constexpr std::uint16_t ctrl_page_down = extended(0x76);
constexpr std::uint16_t ctrl_home = extended(0x77);
constexpr std::uint16_t ctrl_page_up = extended(0x84);

// The shift flags (bioskey(2)) the machine keeps: the two Shift keys.
constexpr std::uint8_t right_shift_flag = 0x01;
constexpr std::uint8_t left_shift_flag = 0x02;

// Which of Shift, Ctrl and Alt is held with a function key.
enum class held { none, shift, ctrl, alt };

// The word of function key n (1 to 12) with held: F1 to F10 plain from scan
// code 0x3B, then in blocks of ten from 0x54 with Shift, Ctrl and Alt; F11
// and F12 in pairs from 0x85.
constexpr std::uint16_t function_key(int n, held with = held::none) {
    const int index = static_cast<int>(with);
    if (n > 10) return extended(static_cast<std::uint8_t>(0x85 + index * 2 + (n - 11)));
    const int first = index == 0 ? 0x3B : 0x54 + (index - 1) * 10;
    return extended(static_cast<std::uint8_t>(first + n - 1));
}
static_assert(function_key(10) == 0x4400 && function_key(1, held::shift) == 0x5400 &&
              function_key(10, held::alt) == 0x7100 && function_key(12, held::ctrl) == 0x8A00);

}  // namespace pc::key_words
