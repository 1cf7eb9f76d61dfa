// The practice file chooser: the text-mode dialogue that picks another
// practice file, and the list of names that its directory search finds.
#include "text/practice_file_chooser.h"

#include <cstring>
#include <limits>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/runtime.h"
#include "text/practice_file.h"

namespace driftkey {

namespace {

// The names found by the last search: a growable array of pointers to name
// copies, each in a block of its own. The array is absent until the first
// match and then only ever grows; the copies go before each new search and
// when the dialogue ends.
char** file_names = nullptr;
std::int16_t file_name_count = 0;

// A DOS name of 12 characters always fits the 14 characters of a name block;
// a longer host name gets a block of its own length, so that it is listed
// whole and can be typed back to open the file.
constexpr std::size_t name_block_bytes = 15;
constexpr int names_per_row = 5;
constexpr char start_template[] = "*.DAT";
constexpr char default_extension[] = ".DAT";

// Adds one found name to the list; false when memory has run out, or when
// the 16-bit count could number no further name (a host directory may hold
// more matches than that).
bool add_file_name(const char* name) {
    if (file_name_count == std::numeric_limits<std::int16_t>::max()) {
        return false;
    }
    void* grown = pc::realloc(file_names, sizeof(char*) * static_cast<std::size_t>(file_name_count + 1));
    if (grown == nullptr) {
        return false;  // the list keeps what it held
    }
    file_names = static_cast<char**>(grown);
    const std::size_t length = std::strlen(name);
    const std::size_t block_bytes = length < name_block_bytes ? name_block_bytes : length + 1;
    auto* copy = static_cast<char*>(pc::malloc(block_bytes));
    if (copy == nullptr) {
        return false;
    }
    std::strncpy(copy, name, block_bytes - 1);
    copy[block_bytes - 1] = '\0';
    file_names[file_name_count] = copy;
    ++file_name_count;
    return true;
}

// Reads one answer line into buffer (80 bytes). The end of the input counts as
// an empty answer, so that the dialogue ends rather than asking again and again.
// Returns whether anything was typed.
bool read_answer(char* buffer) {
    if (pc::gets(buffer, line_buffer_bytes) == nullptr) {
        buffer[0] = '\0';
    }
    return buffer[0] != '\0';
}

// Searches with search_template until a search finds something, asking for a
// new template each time one finds nothing. Returns false when the player
// cancels with an empty answer.
bool find_files(char* search_template) {
    std::int16_t count = 0;
    list_matching_files(search_template, &count);
    while (count == 0) {
        pc::printf("No files matching the template %s found.\n", search_template);
        pc::puts("Enter new directory path, or press [ENTER] to cancel ? ");
        if (!read_answer(search_template)) {
            return false;
        }
        list_matching_files(search_template, &count);
    }
    return true;
}

// Prints the names in the order the search gave them, right-aligned in 15
// columns, five to a row; a longer host name widens its column.
void print_file_list() {
    for (std::int16_t i = 0; i < file_name_count; ++i) {
        pc::printf("%15s", file_names[i]);
        if ((i + 1) % names_per_row == 0) {
            pc::printf("\n");
        }
    }
}

// Upper-cases the name answer and gives it the ".DAT" extension when it holds
// no dot anywhere. False when there is no room for the extension in the 79
// characters of the name: such a name cannot be completed, so it cannot be
// opened either.
bool complete_file_name(char* name) {
    pc::strupr(name);
    if (std::strchr(name, '.') != nullptr) {
        return true;
    }
    if (std::strlen(name) + std::strlen(default_extension) >= static_cast<std::size_t>(line_buffer_bytes)) {
        return false;
    }
    std::strcat(name, default_extension);
    return true;
}

bool file_opens(const char* name) {
    pc::FILE* file = pc::fopen(name, "r");
    if (file == nullptr) {
        return false;
    }
    pc::fclose(file);
    return true;
}

// Tells the player that the named file will not open and waits for Enter;
// the reply is thrown away.
void report_open_failure(const char* name) {
    pc::printf("Cannot open file %s. Press [ENTER] to continue.\n", name);
    char reply[line_buffer_bytes];
    pc::gets(reply, sizeof reply);
}

}  // namespace

char** list_matching_files(const char* search_template, std::int16_t* count) {
    if (file_name_count > 0) {
        free_file_list();
    }
    *count = 0;
    pc::ffblk record{};
    int found = pc::findfirst(search_template, &record, 0);
    file_name_count = 0;
    while (found == 0 && add_file_name(record.ff_name)) {
        found = pc::findnext(&record);
    }
    *count = file_name_count;
    return file_names;
}

void free_file_list() {
    for (std::int16_t i = 0; i < file_name_count; ++i) {
        pc::free(file_names[i]);
        file_names[i] = nullptr;
    }
    file_name_count = 0;
}

void choose_practice_file(practice_line* text, std::int16_t* text_lines, char* file_name) {
    char search_template[line_buffer_bytes];
    pc::restorecrtmode();
    std::strcpy(search_template, start_template);
    pc::closegraph();

    while (find_files(search_template)) {
        print_file_list();
        pc::printf("\nName of Data file to practice typing ? ");
        if (!read_answer(file_name)) {
            break;
        }
        if (complete_file_name(file_name) && file_opens(file_name)) {
            // The loader opens the file again itself; its result is not needed,
            // since a file that vanished in between has been reported by it.
            load_practice_file(text, text_lines, file_name);
            break;
        }
        report_open_failure(file_name);
    }

    free_file_list();
    open_graphics();
}

void reset_file_list() {
    // A reset runs outside any program.
    for (std::int16_t i = 0; i < file_name_count; ++i) {
        pc::release_block(file_names[i]);
    }
    pc::release_block(file_names);
    file_names = nullptr;
    file_name_count = 0;
}

}  // namespace driftkey
