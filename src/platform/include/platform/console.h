// The virtual PC's DOS console: the 80x25 text screen and its keyboard reads.
// Everything written here is mirrored to the host's standard output.
#pragma once

#include <cstddef>

namespace pc {

// Clears the text screen and homes the cursor.
void clrscr();
// Formats like the C library and writes the bytes to the text screen.
int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes text and a line end.
int puts(const char* text);
// Reads one line into buffer as DOS line input does, echoing each key on the
// text screen and its mirror as it is typed, a control character as a caret
// and its letter ("^A"). Backspace takes back a character and all it showed;
// Escape discards what was typed so far (a backslash, and a fresh line that
// starts under the first column of the reply); Ctrl-C, Ctrl-Z and keys
// without a character are never stored. At most size - 1 characters are kept:
// further keys of a long line are ignored. Enter ends the line and is not
// stored. Returns buffer, or nullptr when the input has ended (buffer is then
// left as it was).
char* gets(char* buffer, std::size_t size);
// Takes one key without echo; an extended key gives 0, then its scan code.
int getch();
// Non-zero when a key is waiting.
int kbhit();

}  // namespace pc
