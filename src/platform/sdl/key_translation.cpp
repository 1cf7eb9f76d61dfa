// Host keyboard events to BIOS key words (see key_translation.h).
#include "platform/sdl/key_translation.h"

#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include "platform/internal.h"
#include "platform/scancodes.h"

namespace pc::sdl {

namespace {

struct scan_entry {
    int scancode;
    std::uint8_t pc;
};

// Key positions to PC scan codes (set 1, as int 16h reports them: the grey
// keys share the codes of their keypad twins).
constexpr scan_entry scan_table[] = {
    {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_W, 0x11},
    {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_NONUSHASH, 0x2B},
    {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_INSERT, 0x52},
    {SDL_SCANCODE_HOME, 0x47},
    {SDL_SCANCODE_PAGEUP, 0x49},
    {SDL_SCANCODE_DELETE, 0x53},
    {SDL_SCANCODE_END, 0x4F},
    {SDL_SCANCODE_PAGEDOWN, 0x51},
    {SDL_SCANCODE_RIGHT, 0x4D},
    {SDL_SCANCODE_LEFT, 0x4B},
    {SDL_SCANCODE_DOWN, 0x50},
    {SDL_SCANCODE_UP, 0x48},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_KP_DIVIDE, 0x35},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_ENTER, 0x1C},
    {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_RCTRL, 0x1D},
    {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_RALT, 0x38},
};

// A key that is complete on its press: its words plain, with Shift, with
// Ctrl and with (left) Alt; 0 where the BIOS gives nothing.
struct fixed_key {
    int scancode;
    std::uint16_t plain, shift, ctrl, alt;
};

constexpr fixed_key fixed_keys[] = {
    {SDL_SCANCODE_ESCAPE, 0x011B, 0x011B, 0x011B, 0},   {SDL_SCANCODE_BACKSPACE, 0x0E08, 0x0E08, 0x0E7F, 0},
    {SDL_SCANCODE_TAB, 0x0F09, 0x0F00, 0, 0},           {SDL_SCANCODE_RETURN, 0x1C0D, 0x1C0D, 0x1C0A, 0},
    {SDL_SCANCODE_KP_ENTER, 0x1C0D, 0x1C0D, 0x1C0A, 0}, {SDL_SCANCODE_F1, 0x3B00, 0x5400, 0x5E00, 0x6800},
    {SDL_SCANCODE_F2, 0x3C00, 0x5500, 0x5F00, 0x6900},  {SDL_SCANCODE_F3, 0x3D00, 0x5600, 0x6000, 0x6A00},
    {SDL_SCANCODE_F4, 0x3E00, 0x5700, 0x6100, 0x6B00},  {SDL_SCANCODE_F5, 0x3F00, 0x5800, 0x6200, 0x6C00},
    {SDL_SCANCODE_F6, 0x4000, 0x5900, 0x6300, 0x6D00},  {SDL_SCANCODE_F7, 0x4100, 0x5A00, 0x6400, 0x6E00},
    {SDL_SCANCODE_F8, 0x4200, 0x5B00, 0x6500, 0x6F00},  {SDL_SCANCODE_F9, 0x4300, 0x5C00, 0x6600, 0x7000},
    {SDL_SCANCODE_F10, 0x4400, 0x5D00, 0x6700, 0x7100}, {SDL_SCANCODE_F11, 0x8500, 0x8700, 0x8900, 0x8B00},
    {SDL_SCANCODE_F12, 0x8600, 0x8800, 0x8A00, 0x8C00}, {SDL_SCANCODE_UP, 0x4800, 0x4800, 0, 0},
    {SDL_SCANCODE_DOWN, 0x5000, 0x5000, 0, 0},          {SDL_SCANCODE_LEFT, 0x4B00, 0x4B00, 0x7300, 0},
    {SDL_SCANCODE_RIGHT, 0x4D00, 0x4D00, 0x7400, 0},    {SDL_SCANCODE_HOME, 0x4700, 0x4700, 0x7700, 0},
    {SDL_SCANCODE_END, 0x4F00, 0x4F00, 0x7500, 0},      {SDL_SCANCODE_PAGEUP, 0x4900, 0x4900, 0x8400, 0},
    {SDL_SCANCODE_PAGEDOWN, 0x5100, 0x5100, 0x7600, 0}, {SDL_SCANCODE_INSERT, 0x5200, 0x5200, 0, 0},
    {SDL_SCANCODE_DELETE, 0x5300, 0x5300, 0, 0},
};

// The keypad's digits and point: characters with Num Lock on (and Shift
// up), the grey keys' words otherwise.
struct keypad_key {
    int scancode;
    std::uint16_t moving;  // 0: keypad 5, which moves nothing
};

constexpr keypad_key keypad_keys[] = {
    {SDL_SCANCODE_KP_7, 0x4700}, {SDL_SCANCODE_KP_8, 0x4800},      {SDL_SCANCODE_KP_9, 0x4900},
    {SDL_SCANCODE_KP_4, 0x4B00}, {SDL_SCANCODE_KP_5, 0},           {SDL_SCANCODE_KP_6, 0x4D00},
    {SDL_SCANCODE_KP_1, 0x4F00}, {SDL_SCANCODE_KP_2, 0x5000},      {SDL_SCANCODE_KP_3, 0x5100},
    {SDL_SCANCODE_KP_0, 0x5200}, {SDL_SCANCODE_KP_PERIOD, 0x5300},
};

bool is_modifier_key(int scancode) {
    switch (scancode) {
        case SDL_SCANCODE_LSHIFT:
        case SDL_SCANCODE_RSHIFT:
        case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_RCTRL:
        case SDL_SCANCODE_LALT:
        case SDL_SCANCODE_RALT:
        case SDL_SCANCODE_LGUI:
        case SDL_SCANCODE_RGUI:
        case SDL_SCANCODE_MODE:
        case SDL_SCANCODE_CAPSLOCK:
        case SDL_SCANCODE_NUMLOCKCLEAR:
        case SDL_SCANCODE_SCROLLLOCK: return true;
        default: return false;
    }
}

std::uint16_t word(std::uint8_t scan, std::uint8_t character) {
    return static_cast<std::uint16_t>(scan << 8 | character);
}

// Ctrl with a key other than a letter: the few ASCII control characters the
// BIOS makes of them, by the layout's key code.
std::uint16_t ctrl_symbol(std::uint8_t scan, int keycode) {
    switch (keycode) {
        case SDLK_LEFTBRACKET: return word(scan, 27);
        case SDLK_BACKSLASH: return word(scan, 28);
        case SDLK_RIGHTBRACKET: return word(scan, 29);
        case SDLK_6: return word(scan, 30);
        case SDLK_MINUS: return word(scan, 31);
        case SDLK_2: return word(scan, 0);
        case SDLK_SPACE: return word(scan, ' ');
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

// Decodes one UTF-8 sequence at *p, moving *p past it; U+FFFD for a broken one.
char32_t next_code_point(const unsigned char*& p) {
    const unsigned char lead = *p++;
    int extra = 0;
    char32_t c = 0;
    if (lead < 0x80) return lead;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        c = lead & 0x07;
    } else
        return 0xFFFD;
    for (int i = 0; i < extra; ++i) {
        if ((*p & 0xC0) != 0x80) return 0xFFFD;
        c = c << 6 | (*p++ & 0x3F);
    }
    return c;
}

}  // namespace

std::uint8_t pc_scan_code(int scancode) {
    for (const scan_entry& entry : scan_table) {
        if (entry.scancode == scancode) return entry.pc;
    }
    return 0;
}

std::uint8_t bios_shift_flags(std::uint16_t mod) {
    std::uint8_t flags = 0;
    if (mod & KMOD_RSHIFT) flags |= 0x01;
    if (mod & KMOD_LSHIFT) flags |= 0x02;
    if (mod & KMOD_CTRL) flags |= 0x04;
    if (mod & KMOD_ALT) flags |= 0x08;
    if (mod & KMOD_SCROLL) flags |= 0x10;
    if (mod & KMOD_NUM) flags |= 0x20;
    if (mod & KMOD_CAPS) flags |= 0x40;
    return flags;
}

unsigned char unicode_to_cp437(char32_t c) {
    if (c >= 0x20 && c < 0x7F) return static_cast<unsigned char>(c);
    if (c < 0x80) return 0;  // control characters come from key presses, not text
    for (int code = 0x80; code <= 0xFF; ++code) {
        if (detail::cp437_to_unicode(static_cast<unsigned char>(code)) == c) {
            return static_cast<unsigned char>(code);
        }
    }
    return 0;
}

key_actions key_translator::flags_of(std::uint16_t mod) {
    key_actions actions;
    const std::uint8_t flags = bios_shift_flags(mod);
    if (!flags_known_ || flags != flags_) {
        flags_known_ = true;
        flags_ = flags;
        actions.shift_changed = true;
        actions.shift_flags = flags;
    }
    return actions;
}

key_actions key_translator::on_key(const key_event& event) {
    key_actions actions = flags_of(event.mod);
    if (!event.down || is_modifier_key(event.scancode)) return actions;

    const std::uint8_t scan = pc_scan_code(event.scancode);
    const bool shift = (event.mod & KMOD_SHIFT) != 0;
    const bool ctrl = (event.mod & KMOD_CTRL) != 0;
    // Right Alt is AltGr on most layouts, which makes characters: only the
    // left one makes the BIOS's Alt combinations.
    const bool alt = (event.mod & KMOD_LALT) != 0;

    // From here on this press decides its own word; any text it brings is
    // dropped unless it is left to wait for its text below.
    text_scan_ = scan;
    text_taken_ = true;

    if ((event.mod & KMOD_ALT) &&
        (event.scancode == SDL_SCANCODE_RETURN || event.scancode == SDL_SCANCODE_KP_ENTER)) {
        actions.toggle_fullscreen = !event.repeat;
        return actions;
    }
    for (const fixed_key& key : fixed_keys) {
        if (key.scancode != event.scancode) continue;
        const std::uint16_t w = alt ? key.alt : ctrl ? key.ctrl : shift ? key.shift : key.plain;
        if (w != 0) actions.words.push_back(w);
        return actions;
    }
    for (const keypad_key& key : keypad_keys) {
        if (key.scancode != event.scancode) continue;
        const bool num_lock = (event.mod & KMOD_NUM) != 0;
        if (num_lock == shift) {  // Shift turns Num Lock round, as on a PC
            if (key.moving != 0) actions.words.push_back(key.moving);
            return actions;
        }
        break;  // a digit: its text follows
    }
    if (alt) {
        if (const std::uint16_t w = alt_word(scan); w != 0) actions.words.push_back(w);
        return actions;
    }
    if (ctrl) {
        if (event.keycode >= SDLK_a && event.keycode <= SDLK_z) {
            actions.words.push_back(word(scan, static_cast<std::uint8_t>(event.keycode - SDLK_a + 1)));
        } else if (const std::uint16_t w = ctrl_symbol(scan, event.keycode); w != 0) {
            actions.words.push_back(w);
        }
        return actions;
    }
    text_taken_ = false;  // a character key: its text carries the character
    return actions;
}

key_actions key_translator::on_text(const char* utf8) {
    key_actions actions;
    const bool from_key = text_scan_ >= 0;
    const bool dropped = from_key && text_taken_;
    const int scan = text_scan_;
    text_scan_ = -1;
    if (dropped) return actions;
    for (auto p = reinterpret_cast<const unsigned char*>(utf8); *p != 0;) {
        const unsigned char c = unicode_to_cp437(next_code_point(p));
        if (c == 0) continue;
        // Text with no key press of its own (an input method) takes the scan
        // code of the US key for the character, if there is one.
        const std::uint8_t s =
            from_key ? static_cast<std::uint8_t>(scan) : static_cast<std::uint8_t>(key_word_for_char(c) >> 8);
        actions.words.push_back(word(s, c));
    }
    return actions;
}

}  // namespace pc::sdl
