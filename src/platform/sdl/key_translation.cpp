// Host keyboard events to BIOS key words (see key_translation.h).
#include "platform/sdl/key_translation.h"

#include <algorithm>
#include <cstring>

#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include "platform/code_page.h"
#include "platform/keys.h"
#include "platform/scancodes.h"

namespace pc::sdl {

namespace {

// One row of the table that is searched in both directions. The grey mark tells apart keys that
// share a PC code, such as the arrow Up and keypad 8, both 0x48.
struct scan_entry {
    int scancode;
    std::uint8_t pc;
    bool grey = false;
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
    {SDL_SCANCODE_INSERT, 0x52, true},
    {SDL_SCANCODE_HOME, 0x47, true},
    {SDL_SCANCODE_PAGEUP, 0x49, true},
    {SDL_SCANCODE_DELETE, 0x53, true},
    {SDL_SCANCODE_END, 0x4F, true},
    {SDL_SCANCODE_PAGEDOWN, 0x51, true},
    {SDL_SCANCODE_RIGHT, 0x4D, true},
    {SDL_SCANCODE_LEFT, 0x4B, true},
    {SDL_SCANCODE_DOWN, 0x50, true},
    {SDL_SCANCODE_UP, 0x48, true},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_KP_DIVIDE, 0x35, true},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_ENTER, 0x1C, true},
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
    {SDL_SCANCODE_RCTRL, 0x1D, true},
    {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_RALT, 0x38, true},
};

using namespace key_words;

// Keys that change or lock a state and give no key word. on_key stops at them before it touches
// the pairing of presses with text.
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

// A position missing from the table gives an empty key position, which pc_scan_code hands on as 0.
realtime::key_position key_position_of(int scancode) {
    for (const scan_entry& entry : scan_table) {
        if (entry.scancode == scancode) return {entry.pc, entry.grey};
    }
    return {};
}

}  // namespace

std::uint8_t pc_scan_code(int scancode) { return key_position_of(scancode).scan; }

int sdl_scancode_of(std::uint8_t pc_scan) {
    for (const scan_entry& entry : scan_table) {
        // Skipping the grey rows makes 0x48 give keypad 8, not the arrow Up. Where two plain rows
        // share a code the earlier wins: 0x2B gives the backslash key, so the order of those rows
        // matters.
        if (entry.pc == pc_scan && !entry.grey) return entry.scancode;
    }
    return SDL_SCANCODE_UNKNOWN;
}

// Either bit may be set without the other, and both are set when both Shifts are held; Ctrl, Alt
// and the locks leave no trace here.
std::uint8_t bios_shift_flags(std::uint16_t mod) {
    std::uint8_t flags = 0;
    if (mod & KMOD_RSHIFT) flags |= right_shift_flag;
    if (mod & KMOD_LSHIFT) flags |= left_shift_flag;
    return flags;
}

// Shift flags are reported for each event, releases and modifier keys included. A press then goes
// through the cases in order: Alt+Enter, words that need no text, the emulated layout, and last
// waiting for on_text. A press still waiting, such as a dead key, is replaced by the next one.
key_actions key_translator::on_key(const key_event& event) {
    key_actions actions = flags_.report(bios_shift_flags(event.mod));
    // Returning here leaves text_scan_ and text_taken_ alone, so a release or a Shift that arrives
    // between a press and its text does not break their pairing.
    if (!event.down || is_modifier_key(event.scancode)) return actions;

    // This may be 0 for a key outside the table; as 0 is not -1, text that follows still counts as
    // coming from this press.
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

    // Either Alt counts here, unlike in alt above. The press yields no key word, and its text is
    // dropped because text_taken_ is already set.
    if ((event.mod & KMOD_ALT) &&
        (event.scancode == SDL_SCANCODE_RETURN || event.scancode == SDL_SCANCODE_KP_ENTER)) {
        // A held key repeats its press, which would flip the window back and forth, so just the
        // first press toggles.
        actions.toggle_fullscreen = !event.repeat;
        return actions;
    }
    const realtime::held_keys held{shift, ctrl, alt, (event.mod & KMOD_NUM) != 0};
    // SDL's key codes of the keys that make characters are those characters;
    // an emulated layout's are its own.
    const char32_t layout_char =
        emulated_ != nullptr ? layouts::character(*emulated_, scan, 0) : static_cast<char32_t>(event.keycode);
    // True means the press is settled, even with w at 0: then no word is queued and no text is
    // awaited.
    if (std::uint16_t w = 0; realtime::press_word(key_position_of(event.scancode), held, layout_char, &w)) {
        if (w != 0) actions.words.push_back(w);
        return actions;
    }
    // A key that has no unshifted character in the emulated layout falls through and waits for the
    // host's text.
    if (emulated_ != nullptr && layouts::character(*emulated_, scan, 0) != 0) {
        // Right Alt or the Mode modifier is passed as the AltGr state. text_taken_ stays set, so
        // the host's own text for this key does not add a second word.
        const std::uint16_t w = realtime::emulated_word(*emulated_, scan, shift, (event.mod & KMOD_CAPS) != 0,
                                                        (event.mod & (KMOD_RALT | KMOD_MODE)) != 0);
        if (w != 0) actions.words.push_back(w);
        return actions;
    }
    text_taken_ = false;  // a character key: its text carries the character
    return actions;
}

// Text is handled in one of three ways: dropped if its press already settled its word, given the
// scan code of a waiting press, or, with no press pending, given a scan code looked up by
// character.
key_actions key_translator::on_text(const char* utf8) {
    key_actions actions;
    const bool from_key = text_scan_ >= 0;
    const bool dropped = from_key && text_taken_;
    const int scan = text_scan_;
    // A press is used up by one text, even a dropped or empty one. Further text without a new
    // press is then treated as having no key.
    text_scan_ = -1;
    if (dropped) return actions;
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8);
    for (std::size_t left = std::strlen(utf8); left > 0;) {
        char32_t code = 0;
        // Counting at least one byte as taken keeps the loop moving when the decoder reports 0.
        const std::size_t taken = std::max<std::size_t>(detail::next_utf8(bytes, left, &code), 1);
        // The pointer must move before left shrinks, since both steps take the minimum with the
        // old left: with 3 bytes left and 2 taken, the other order would move the pointer by 1.
        // The minimum also keeps the unsigned left from wrapping.
        bytes += std::min(taken, left);
        left -= std::min(taken, left);
        const unsigned char c = detail::unicode_to_cp437(code);
        // A character that converts to 0 is skipped, and the rest of the text is still read.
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
