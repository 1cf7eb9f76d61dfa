// Mending a practice file: a copy of it that the game plays as its author
// meant it, free of every pitfall the practice file check warns of that a
// copy can take away.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class line_end_style { crlf, lf };

// The style of the file's first line end: CR LF (or a carriage return
// alone, as old editors ended lines) or LF. LF for a file without one.
line_end_style line_end_style_of(std::string_view bytes);

// The mended copy of the practice file whose bytes are bytes, as the text of
// each file to write: the first for the mended file itself, and one more for
// each further 40 practice lines. In the copy:
// - the UTF-8 byte-order mark is gone, and every line ends in style's line
//   end, a carriage return alone counting as a line end;
// - each character outside printable ASCII is its ASCII like ("'" for "’",
//   "e" for "é"; "?" where it has none), a line that is no UTF-8 being read
//   as code page 437, as the game shows it; Tabs are blanks to the next
//   column of eight, and other control characters (a NUL, a Ctrl-Z) are gone;
// - blanks at the end of a line and empty lines are gone, so that the text
//   runs to its last line;
// - a line of more than 78 characters is wrapped at a word (cut where a word
//   is longer), its rest never beginning with ';' and a comment's rest made a
//   comment of its own.
std::vector<std::string> mend_practice_file(std::string_view bytes, line_end_style style);
