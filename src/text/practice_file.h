// The practice text: its buffer of fixed line slots and the loader that fills
// them from a plain ASCII practice file.
#pragma once

#include <cstdint>

#include "state/program_state.h"

namespace driftkey {

// What load_practice_file returns.
constexpr std::int16_t practice_file_loaded = 0;
constexpr std::int16_t practice_file_missing = -5;

// What the loader made of one piece of the file.
enum class practice_piece_use {
    held,      // copied into the next slot
    comment,   // begins with ";" and is skipped
    text_end,  // 0 or 1 characters long: the text ends before it
};

// Told of every piece the loader reads, in the order read, so that a tool can
// show a lesson author what the game makes of a file without reading the
// format a second time. The game itself passes none.
class practice_file_observer {
public:
    virtual ~practice_file_observer() = default;
    // piece is as read, before its last character gives way to the carriage
    // return; slot is the slot a held piece went to (-1 for the others).
    virtual void piece_read(const char* piece, practice_piece_use use, std::int16_t slot) = 0;
};

// Reads the practice file named file_name (opened exactly as given) into
// text, one practice line to a slot from slot 0, and stores the number of
// lines held (0 to 40) in *text_lines. Comment lines (";" first) are
// skipped; an empty line or the end of the file ends the text; lines are read
// in pieces of 79 characters, the last character of each piece giving way to
// the carriage return. Returns 0 when the file was read. When the file cannot
// be opened it prints the missing-file notice on the text screen and returns
// -5, leaving text and *text_lines as they were. Text mode only.
// observer, when given, is told of each piece as it is judged.
std::int16_t load_practice_file(practice_line* text, std::int16_t* text_lines, const char* file_name,
                                practice_file_observer* observer = nullptr);

}  // namespace driftkey
