// The virtual PC's keyboard layout: which characters its keys type. The host
// chooses the layout before the program starts; it is a US keyboard unless
// the player asks for another.
#pragma once

namespace pc {

// What the key of PC scan code scan types at level (0 plain, 1 with Shift, 2
// with AltGr, 3 with Shift and AltGr), as a code page 437 character; 0 for
// nothing. A dead key gives its accent alone, as the dead key and then the
// space bar type it.
unsigned char key_character(int scan, int level);

// Whether the character of key_character(scan, level) is a dead key's.
bool key_is_dead(int scan, int level);

}  // namespace pc
