// The practice file loader: turns the lines of a practice file into the fixed
// slots of the practice text buffer.
#include "text/practice_file.h"

#include <cstring>

#include "platform/console.h"
#include "platform/files.h"
#include "state/settings.h"

namespace driftkey {

namespace {

// Tells the player, on the text screen, that the practice file is not there.
// The cursor is left at the start of the line after the closing blank line.
void print_missing_file_notice(const char* file_name) {
    pc::printf("Cannot find data file %s.\n", file_name);
    pc::printf("\n");
    pc::printf("%s requires a text file\n", program_title);
    pc::printf("which contains the pratcice typing\n");
    pc::printf("strings. The default file is DRIFTKEY.DAT.\n");
    pc::printf("\n");
}

// Reads the practice lines of an open file into the slots and returns how many
// it holds.
std::int16_t read_practice_lines(pc::FILE* file, practice_line* text) {
    std::int16_t held = 0;
    char piece[practice_slot_bytes];
    while (held < practice_slot_count && pc::fgets(piece, sizeof piece, file) != nullptr) {
        const practice_piece_use use = judge_practice_piece(piece);
        if (use == practice_piece_use::text_end) break;
        // The line end (or the 79th character of a cut line) becomes the Enter
        // that the player types to finish the line.
        const std::size_t length = std::strlen(piece);
        piece[length - 1] = '\r';
        if (use == practice_piece_use::held) {
            std::memcpy(text[held], piece, length + 1);
            ++held;
        }
    }
    return held;
}

}  // namespace

std::int16_t load_practice_file(practice_line* text, std::int16_t* text_lines, const char* file_name) {
    pc::FILE* file = pc::fopen(file_name, "r");
    if (file == nullptr) {
        print_missing_file_notice(file_name);
        return practice_file_missing;
    }
    *text_lines = read_practice_lines(file, text);
    pc::fclose(file);
    return practice_file_loaded;
}

}  // namespace driftkey
