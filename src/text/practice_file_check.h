// The practice file check: what the game's loader makes of a practice file,
// told to the file's author, with a warning for each pitfall of the format
// (a cut line, an early end of the text, a lost character, a key no one can
// type). The check reads the file's bytes as the game's text-mode reads hand
// them to the loader, and takes the loader's own verdict on each piece.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct practice_file_warning {
    std::size_t line;  // the file's own line number, from 1; 0 for the file as a whole
    std::string message;
};

struct practice_file_report {
    // The practice lines as the loader holds them, without their carriage
    // returns, in slot order.
    std::vector<std::string> held;
    // In the order of their lines, those of the whole file first.
    std::vector<practice_file_warning> warnings;
};

// What a report may quote: characters of UTF-8 text as they are and "…", or
// ASCII alone (code points, and "...").
enum class report_charset { unicode, ascii };

// Reports what the game holds of a practice file whose bytes are bytes, and
// every pitfall met, each at the file's own line. Reads the bytes once, at any
// size: what lies past the point where the loader stops is only counted.
practice_file_report check_practice_file(std::string_view bytes,
                                         report_charset charset = report_charset::unicode);

// text with every byte outside printable ASCII written as \xNN (a Tab as \t),
// so that a listing shows what a terminal would hide or garble.
std::string shown_text(std::string_view text);

// text, in the character set charset ("UTF-8", "CP437": iconv's names), as
// ASCII: each character by its ASCII like ("'" for "’", "e" for "é", "..."
// for "…"), "?" where it has none. ASCII itself passes as it is, control
// characters among it.
std::string ascii_likes(std::string_view text, const char* charset);

// The length in bytes of the UTF-8 character of two or more bytes that text
// begins with, and its code point; 0 when text begins with none.
std::size_t utf8_character(std::string_view text, char32_t* code_point);
