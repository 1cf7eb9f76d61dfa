// The page's keyboard events to BIOS key words and shift flags. A browser
// names each key twice: KeyboardEvent.code is its position on a US
// keyboard ("KeyA", "Numpad7", "ShiftRight"), KeyboardEvent.key what the
// player's own layout made of it ("a", "A", "é", "Enter", "Dead"), with the
// modifiers held at that event. Pure: it calls nothing, so it is tested
// from tables in the normal build.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/host/pc_keyboard.h"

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
};

// The PC key at a KeyboardEvent.code; scan code 0 for a key a PC keyboard
// does not have (and for names it does not know).
realtime::key_position web_key_position(std::string_view code);

// Turns the page's events into the machine's key words and shift flags.
// Shift's side comes from the ShiftLeft and ShiftRight events themselves;
// an event without Shift held clears both (a release the page never saw,
// the focus having been elsewhere, does not leave Shift stuck). One per page.
class web_key_translator {
public:
    realtime::key_actions on_key(const web_key_event& event);

private:
    bool left_shift_ = false;
    bool right_shift_ = false;
    realtime::shift_flags_reporter flags_;
};

}  // namespace pc::web
