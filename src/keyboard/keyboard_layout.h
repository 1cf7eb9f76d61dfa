// The on-screen typewriter keyboard: its fixed layout, the drawing of one key
// and of the whole board, the key placement table, and what the two keyboard
// screens share (their style, reading a key stroke, lighting the struck key).
#pragma once

#include <cstdint>

#include "platform/graphics.h"

namespace driftkey {

constexpr int key_code_count = 128;

// key_x[ch], key_y[ch]: the top-left corner of the box of the key that types
// character code ch on the board drawn last, in the machine's keyboard
// layout; (0, 0) when ch has no key.
extern std::int16_t key_x[key_code_count];
extern std::int16_t key_y[key_code_count];

// The colours and sizes of a keyboard screen on one display.
struct keyboard_style {
    // Key outlines and labels, and the key faces.
    std::int16_t key_text_colour;
    std::int16_t key_fill_colour;
    // DEFAULT_FONT size of the board, and TRIPLEX_FONT size of the title.
    std::int16_t key_char_size;
    std::int16_t title_size;
};

// The style for graph_driver: white on black at sizes 1 and 4 on CGA, at 2 and
// 9 on Hercules, light cyan on dark grey at 2 and 8 on every other driver.
keyboard_style keyboard_screen_style(int driver);

// Draws the key whose top-left corner is (x, y) with the label of code ch (9
// the Shift label, 13 Enter, 32 the space bar, else the character itself): a
// face in fill_colour, outline and label in text_colour. Expects LEFT_TEXT,
// TOP_TEXT and the board's text style; leaves text_colour current and the fill
// style SOLID_FILL in fill_colour.
void draw_key(std::int16_t x, std::int16_t y, std::int16_t ch, std::int16_t text_colour,
              std::int16_t fill_colour);

// Lays out the board in the middle of the screen for the current text style,
// draws it with the labels of the machine's keyboard layout (what each key
// types plain) and rebuilds key_x and key_y whole. Same expectations as draw_key;
// needs the screen metrics.
void draw_keyboard(std::int16_t text_colour, std::int16_t fill_colour);

// Waits for a key, twinkling one star among the first count per turn, and
// stores its code reduced to 7 bits in *ch (an extended key gives 0 now and
// its scan code at the next call) and the Shift flags held when it was taken
// in *shift_flags (bit 1 left, bit 0 right). Escape is a code like any other.
void read_key_stroke(std::int16_t count, std::int16_t* ch, std::int16_t* shift_flags);

// Shows one stroke of code ch (0 to 127) on the board drawn last: lights its
// key and the held Shift keys in the swapped colours of style, clicks (its
// stars among the first count twinkle meanwhile) and draws them in the
// style's colours again. The struck key keeps ch as its label. Same
// text-style expectations as draw_key; leaves key_text_colour current.
void flash_key(std::int16_t ch, std::int16_t shift_flags, const keyboard_style& style, std::int16_t count);

// The top line of both keyboard screens: the program title in TRIPLEX_FONT at
// the style's title_size, white, centred on (max_x / 2, its height / 2 +
// below_top). Leaves the justification CENTER_TEXT, CENTER_TEXT.
void draw_keyboard_screen_title(const keyboard_style& style, std::int16_t below_top);

// The end of both keyboard screens: the caller's saved text font, direction,
// size and justification again, white current and a solid fill in the
// background colour.
void leave_keyboard_screen(const pc::textsettingstype& saved);

// Empties the key placement table, as at program load.
void reset_keyboard_layout();

}  // namespace driftkey
