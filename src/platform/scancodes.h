// The US keyboard as the BIOS reports it: scan codes of the characters and
// the key words of the named keys.
#pragma once

#include <cstdint>
#include <string>

namespace pc {

// The key word (scan code high, character low) that typing character c on a
// US keyboard gives: Enter for '\r', Escape for 27, Tab, Backspace, Ctrl+letter
// for 1 to 26. Characters with no key of their own get scan code 0, as the
// BIOS gives for Alt+keypad entry.
std::uint16_t key_word_for_char(unsigned char c);

// The key word of a named key: Enter, Esc, Tab, Backspace, Space, Up, Down,
// Left, Right, Home, End, PgUp, PgDn, Ins, Del, F1 to F12 (names without
// regard to case). False for an unknown name.
bool key_word_for_name(const std::string& name, std::uint16_t* word);

}  // namespace pc
