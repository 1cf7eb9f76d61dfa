// The PC keyboard as the BIOS reads it, for the real-time backends whose
// hosts name keys in their own ways: a key by its position (its scan code),
// and the word a press gives with Shift, Ctrl, Alt and Num Lock. Pure: each
// backend maps its host's key names to positions and calls this.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/keyboard_layouts.h"

namespace pc::realtime {

// A key of the PC's keyboard by its position: its scan code (set 1, as int
// 16h reports it), and whether it is one of the grey keys that the enhanced
// keyboard added beside their keypad twins (Insert to Page Down, the arrows,
// the keypad's Enter and slash, the right Ctrl and Alt), which share their
// twins' scan codes. Scan code 0 is a key that a PC keyboard does not have.
struct key_position {
    std::uint8_t scan = 0;
    bool grey = false;
};

// What is held with a key press. alt is the left Alt only: the right one is
// AltGr on most layouts, which makes characters.
struct held_keys {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool num_lock = false;
};

// What one host event does to the machine's keyboard.
struct key_actions {
    // Key words for the BIOS buffer, in order.
    std::vector<std::uint16_t> words;
    // New shift flags (bioskey(2)) when they differ from the last ones.
    bool shift_changed = false;
    std::uint8_t shift_flags = 0;
    // Alt+Enter: the host's own key, which never reaches the machine; once
    // per press, however long it is held.
    bool toggle_fullscreen = false;
};

// The shift flags of each host event, reported in its actions only when
// they differ from the last ones reported (and at the first event).
class shift_flags_reporter {
public:
    key_actions report(std::uint8_t flags);

private:
    std::uint8_t flags_ = 0;
    bool known_ = false;
};

// The word of a press that the key itself decides (Escape, Enter, the
// function and grey keys, the keypad's moving keys, Ctrl and Alt
// combinations): true, with *word 0 where the BIOS gives nothing. False for a
// character key, whose character the host's layout makes. layout_char is
// the character the layout gives the key unshifted, for the Ctrl
// combinations ('a' for the A key of a US layout; 0 when none).
bool press_word(key_position key, held_keys held, char32_t layout_char, std::uint16_t* word);

// The word that a US PC gives for the character that the key of scan code
// scan types in an emulated layout: Shift (or Caps Lock on a letter) and
// AltGr choose the level, and a dead key types its accent at once. 0 when
// the key types nothing there.
std::uint16_t emulated_word(const layouts::table& emulated, std::uint8_t scan, bool shift, bool caps_lock,
                            bool altgr);

// Whether a position is one of the keys that change what other keys give
// (Shift, Ctrl, Alt and the three locks) rather than giving a word.
bool is_modifier_position(key_position key);

}  // namespace pc::realtime
