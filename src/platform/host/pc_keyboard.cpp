// The PC keyboard as the BIOS reads it (see pc_keyboard.h).
#include "platform/host/pc_keyboard.h"

#include "platform/keys.h"
#include "platform/scancodes.h"

namespace pc::realtime {

namespace {

using namespace key_words;

// A key that is complete on its press: its words plain, with Shift, with
// Ctrl and with (left) Alt; 0 where the BIOS gives nothing.
struct fixed_key {
    std::uint8_t scan;
    bool grey;
    std::uint16_t plain, shift, ctrl, alt;
};

constexpr fixed_key function_row(std::uint8_t scan, int n) {
    return {scan,
            false,
            function_key(n),
            function_key(n, held::shift),
            function_key(n, held::ctrl),
            function_key(n, held::alt)};
}

constexpr fixed_key fixed_keys[] = {
    {0x01, false, escape, escape, escape, 0},
    {0x0E, false, backspace, backspace, ctrl_backspace, 0},
    {0x0F, false, tab, shift_tab, 0, 0},
    {0x1C, false, enter, enter, ctrl_enter, 0},
    {0x1C, true, enter, enter, ctrl_enter, 0},
    function_row(0x3B, 1),
    function_row(0x3C, 2),
    function_row(0x3D, 3),
    function_row(0x3E, 4),
    function_row(0x3F, 5),
    function_row(0x40, 6),
    function_row(0x41, 7),
    function_row(0x42, 8),
    function_row(0x43, 9),
    function_row(0x44, 10),
    function_row(0x57, 11),
    function_row(0x58, 12),
    {0x48, true, up, up, 0, 0},
    {0x50, true, down, down, 0, 0},
    {0x4B, true, left, left, ctrl_left, 0},
    {0x4D, true, right, right, ctrl_right, 0},
    {0x47, true, home, home, ctrl_home, 0},
    {0x4F, true, end, end, ctrl_end, 0},
    {0x49, true, page_up, page_up, ctrl_page_up, 0},
    {0x51, true, page_down, page_down, ctrl_page_down, 0},
    {0x52, true, insert, insert, 0, 0},
    {0x53, true, del, del, 0, 0},
};

// The keypad's digits and point: characters with Num Lock on (and Shift
// up), the grey keys' words otherwise.
struct keypad_key {
    std::uint8_t scan;
    std::uint16_t moving;  // 0: keypad 5, which moves nothing
};

constexpr keypad_key keypad_keys[] = {
    {0x47, home}, {0x48, up},   {0x49, page_up},   {0x4B, left},   {0x4C, 0},   {0x4D, right},
    {0x4F, end},  {0x50, down}, {0x51, page_down}, {0x52, insert}, {0x53, del},
};

// Ctrl with a key other than a letter: the few ASCII control characters the
// BIOS makes of them, by the layout's character.
std::uint16_t ctrl_symbol(std::uint8_t scan, char32_t layout_char) {
    switch (layout_char) {
        case '[': return word(scan, 27);
        case '\\': return word(scan, 28);
        case ']': return word(scan, 29);
        case '6': return word(scan, 30);
        case '-': return word(scan, 31);
        case '2': return word(scan, 0);
        case ' ': return word(scan, ' ');
        default: return 0;
    }
}

// Alt with a key: the letters and the top row give their own extended codes.
std::uint16_t alt_word(std::uint8_t scan) {
    const bool letter =
        (scan >= 0x10 && scan <= 0x19) || (scan >= 0x1E && scan <= 0x26) || (scan >= 0x2C && scan <= 0x32);
    if (letter) return word(scan, 0);
    if (scan >= 0x02 && scan <= 0x0D) return word(static_cast<std::uint8_t>(scan + 0x76), 0);
    return 0;
}

}  // namespace

bool press_word(key_position key, held_keys held, char32_t layout_char, std::uint16_t* w) {
    *w = 0;
    for (const fixed_key& fixed : fixed_keys) {
        if (fixed.scan != key.scan || fixed.grey != key.grey) continue;
        *w = held.alt ? fixed.alt : held.ctrl ? fixed.ctrl : held.shift ? fixed.shift : fixed.plain;
        return true;
    }
    for (const keypad_key& pad : keypad_keys) {
        if (key.grey || pad.scan != key.scan) continue;
        if (held.num_lock == held.shift) {  // Shift turns Num Lock round, as on a PC
            *w = pad.moving;
            return true;
        }
        break;  // a digit: the layout makes its character
    }
    if (held.alt) {
        *w = alt_word(key.scan);
        return true;
    }
    if (held.ctrl) {
        if (layout_char >= 'a' && layout_char <= 'z') {
            *w = word(key.scan, static_cast<std::uint8_t>(layout_char - 'a' + 1));
        } else {
            *w = ctrl_symbol(key.scan, layout_char);
        }
        return true;
    }
    return false;
}

key_actions shift_flags_reporter::report(std::uint8_t flags) {
    key_actions actions;
    if (!known_ || flags != flags_) {
        known_ = true;
        flags_ = flags;
        actions.shift_changed = true;
        actions.shift_flags = flags;
    }
    return actions;
}

bool is_modifier_position(key_position key) {
    switch (key.scan) {
        case 0x1D:  // Ctrl
        case 0x2A:  // left Shift
        case 0x36:  // right Shift
        case 0x38:  // Alt
        case 0x3A:  // Caps Lock
        case 0x45:  // Num Lock
        case 0x46:  // Scroll Lock
            return true;
        default: return false;
    }
}

std::uint16_t emulated_word(const layouts::table& emulated, std::uint8_t scan, bool shift, bool caps_lock,
                            bool altgr) {
    int level = shift ? 1 : 0;
    const std::uint8_t plain = layouts::character(emulated, scan, 0);
    if (caps_lock && plain >= 'a' && plain <= 'z') level ^= 1;
    if (altgr) level += 2;
    const std::uint8_t c = layouts::character(emulated, scan, level);
    if (c == 0) return 0;
    return key_words::word(static_cast<std::uint8_t>(key_word_for_char(c) >> 8), c);
}

}  // namespace pc::realtime
