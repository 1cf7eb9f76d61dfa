// The practice text: its buffer of fixed line slots and the loader that fills
// them from a plain ASCII practice file.
#pragma once

#include <cstdint>
#include <cstring>

#include "state/program_state.h"

namespace driftkey {

// What load_practice_file returns.
constexpr std::int16_t practice_file_loaded = 0;
constexpr std::int16_t practice_file_missing = -5;

// What the loader makes of one piece of the file.
enum class practice_piece_use {
    held,      // copied into the next slot
    comment,   // begins with ";" and is skipped
    text_end,  // 0 or 1 characters long: the text ends before it
};

// The loader's verdict on a piece as fgets hands it over: a C string, so a NUL
// byte ends it where it stands. A piece of 0 or 1 characters is an empty line
// (or a lone character at the end of the file) and ends the text. The
// practice file check judges by it too.
inline practice_piece_use judge_practice_piece(const char* piece) {
    if (std::strlen(piece) <= 1) return practice_piece_use::text_end;
    return piece[0] == ';' ? practice_piece_use::comment : practice_piece_use::held;
}

// Reads the practice file named file_name (opened exactly as given) into
// text, one practice line to a slot from slot 0, and stores the number of
// lines held (0 to 40) in *text_lines. Comment lines (";" first) are
// skipped; an empty line or the end of the file ends the text; lines are read
// in pieces of 79 characters, the last character of each piece giving way to
// the carriage return. Returns 0 when the file was read. When the file cannot
// be opened it prints the missing-file notice on the text screen and returns
// -5, leaving text and *text_lines as they were. Text mode only.
std::int16_t load_practice_file(practice_line* text, std::int16_t* text_lines, const char* file_name);

}  // namespace driftkey
