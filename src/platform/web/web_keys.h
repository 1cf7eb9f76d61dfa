// The page's keyboard events to BIOS key words and shift flags. A browser
// names each key twice: KeyboardEvent.code is its position on a US
// keyboard ("KeyA", "Numpad7", "ShiftRight"), KeyboardEvent.key what the
// player's own layout made of it ("a", "A", "é", "Enter", "Dead"), with the
// modifiers held at that event. Pure: it calls nothing, so it is tested
// from tables in the normal build.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host/pc_keyboard.h"
#include "platform/keyboard_layouts.h"

namespace pc::web {

// One keydown or keyup, as the page hands it over.
struct web_key_event {
    std::string_view code;  // KeyboardEvent.code
    std::string_view key;   // KeyboardEvent.key, UTF-8
    bool down = true;
    bool repeat = false;  // the browser's repeat of a held key's press
    // Ctrl and Alt, less AltGr: the page leaves both out when the event's
    // AltGraph state is on (some hosts report AltGr as Ctrl and Alt), since
    // AltGr makes characters.
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool num_lock = false;
    bool caps_lock = false;
    bool altgr = false;  // AltGraph held
};

// The PC key at a KeyboardEvent.code; scan code 0 for a key a PC keyboard
// does not have (and for names it does not know).
realtime::key_position web_key_position(std::string_view code);

// The machine's layout whose plain characters are those of the player's
// keyboard map: one "code character" pair a line, KeyboardEvent.code and
// what the key types unshifted ("KeyY z"), as the browser's layout map
// gives it. Null when none has them (layouts::matching).
const layouts::table* layout_of_key_map(const std::string& key_map);

// Turns the page's events into the machine's key words and shift flags.
// Shift's side comes from the ShiftLeft and ShiftRight events themselves;
// an event without Shift held clears both (a release the page never saw,
// the focus having been elsewhere, does not leave Shift stuck). One per page.
class web_key_translator {
public:
    web_key_translator() = default;
    // Emulating a layout: the character keys type what they type in
    // emulated (by their positions), whatever the player's layout.
    explicit web_key_translator(const layouts::table* emulated) : emulated_(emulated) {}
    realtime::key_actions on_key(const web_key_event& event);

private:
    bool left_shift_ = false;
    bool right_shift_ = false;
    realtime::shift_flags_reporter flags_;
    const layouts::table* emulated_ = nullptr;
};

}  // namespace pc::web
