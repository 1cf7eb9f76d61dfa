// Host keyboard events to BIOS key words and shift flags, as a PC BIOS would
// give them. Pure: it takes SDL's numbers (key position, layout key code,
// modifier state) but calls nothing, so it is tested from tables.
//
// Characters come from the host's text input, which carries what the
// player's own layout produces (Shift, Caps Lock, AltGr, dead keys); the scan
// code comes from the position of the key pressed just before. Keys that
// produce no text (Enter, Escape, arrows, function keys, Ctrl and Alt
// combinations) are complete on their key press.
#pragma once

#include <cstdint>

#include "platform/host/pc_keyboard.h"
#include "platform/keyboard_layouts.h"

namespace pc::sdl {

// One key press or release, as SDL reports it.
struct key_event {
    int scancode;       // SDL_Scancode: the position of the key
    int keycode;        // SDL_Keycode: what the layout makes of it, unshifted
    std::uint16_t mod;  // SDL_Keymod at this event, the key's own change included
    bool down;
    bool repeat = false;  // a press that the host repeats while the key is held
};

using realtime::key_actions;

// The PC scan code (the high byte of a key word) of a key position; 0 for a
// key that a PC keyboard does not have.
std::uint8_t pc_scan_code(int scancode);

// The key position (SDL_Scancode) of a PC scan code, of the key that is not
// grey where two share it; 0 (unknown) for none.
int sdl_scancode_of(std::uint8_t pc_scan);

// The BIOS shift flags of a modifier state: bit 0 right Shift, bit 1 left
// Shift. The game reads no other flag, so the machine keeps no other.
std::uint8_t bios_shift_flags(std::uint16_t mod);

// Pairs key presses with the text they produce. One per window.
class key_translator {
public:
    key_translator() = default;
    // Emulating a layout: the character keys type what they type in
    // emulated, whatever the host's layout, and the host's text is dropped.
    explicit key_translator(const layouts::table* emulated) : emulated_(emulated) {}
    key_actions on_key(const key_event& event);
    // Text produced by the key pressed last (or by an input method), UTF-8.
    key_actions on_text(const char* utf8);

private:
    // The scan code for the next text, -1 when no key press awaits its text.
    int text_scan_ = -1;
    // The awaited key press already gave its word (or none): drop its text.
    bool text_taken_ = false;
    realtime::shift_flags_reporter flags_;
    const layouts::table* emulated_ = nullptr;
};

}  // namespace pc::sdl
