// The keyboard layouts the machine can have, converted from the host's layout
// database when the project is built (tools/layoutgen), and the choice of one
// of them by name. What the game reads of the layout in force is in
// include/platform/keyboard.h.
#pragma once

#include <cstdint>
#include <string>

namespace pc::layouts {

// Keys by PC scan code (set 1), 0 to 0x58: the main block, the space bar and
// the key beside the left Shift of a 102-key keyboard.
constexpr int key_count = 0x59;
// Plain, Shift, AltGr, Shift and AltGr.
constexpr int level_count = 4;

struct table {
    // The name that --layout takes, and the database's own (layout(variant)).
    const char* name;
    const char* xkb;
    // What each key types at each level, as code page 437; 0 for nothing (or
    // a character that code page 437 lacks).
    std::uint8_t chars[key_count][level_count];
    // Bit n: the character of level n is a dead key's, its accent alone (as
    // the dead key and then the space bar type it).
    std::uint8_t dead[key_count];
};

// Every table, the US layout first (generated).
extern const table tables[];
extern const int table_count;

// The US layout: the machine's keyboard unless a program chooses another.
const table& us();

// The table of a name, by --layout's name or the database's own ("dvorak"
// or "us(dvorak)"), without regard to case; null for an unknown name.
const table* find(const std::string& name);

// The names, one a line with the database's own beside it, for --layout list.
std::string list_text();

// The character a key types at a level in table t; 0 for nothing or a scan
// code outside the table.
std::uint8_t character(const table& t, int scan, int level);

// The layout whose plain characters are those that plain_of(scan) reports
// for every key that types a character of its own on a US keyboard, the first
// in table order when several agree (their boards look the same); null when
// none does. plain_of gives the host's character as code page 437, 0 when
// it does not know (a dead key), which matches any; a
// host must know at least 30 of those keys.
const table* matching(std::uint8_t (*plain_of)(int scan, void* context), void* context);

}  // namespace pc::layouts
