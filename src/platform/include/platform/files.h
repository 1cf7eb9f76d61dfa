// The virtual PC's DOS file services: text files and directory searches.
// Names are DOS paths: '\' or '/' separate, and each part is matched without
// regard to case, so "LESSON.DAT" opens lesson.dat.
#pragma once

namespace pc {

struct FILE;

// Opens a file for reading: mode "r" (or "rt") is text mode, where carriage
// returns are dropped and Ctrl-Z ends the file; "rb" hands back every byte as
// the file holds it. Nothing else is offered. Returns nullptr when the file
// cannot be opened.
FILE* fopen(const char* name, const char* mode);
// Reads up to size - 1 bytes, stopping after a line end. Returns buffer, or
// nullptr at the end of the file or on a read error.
char* fgets(char* buffer, int size, FILE* file);
int fclose(FILE* file);

// The longest name a directory search hands back: a DOS path holds at most 79
// characters, so a longer host name could never be typed to open the file.
constexpr int ff_name_max_chars = 79;

// One match of a directory search, as findfirst and findnext fill it in.
struct ffblk {
    // The name as the directory has it, in its own case; a host name may be
    // longer than the 12 characters of a DOS name (up to ff_name_max_chars).
    char ff_name[ff_name_max_chars + 1];
    // The search under way, kept with the record as DOS keeps it in the DTA.
    void* search;
};

// Starts a search for ordinary files whose names match the wildcard template
// (a DOS path whose last part may hold '*' and '?'), matched without regard to
// case: "*.DAT" finds lesson.dat and LESSON.DAT alike. Wildcards match as DOS
// matches them against the eight characters of the name and the three of its
// extension ("*.DAT", "?.DAT", "LESSON?.*"); the extension of a host name is
// what follows its last dot, and a '*' also covers a longer name or extension.
// Only ordinary files are found, whatever attributes asks: no directories, nor
// hidden names (those that begin with a dot), nor names of more than
// ff_name_max_chars characters or with bytes outside printable ASCII, which
// no one could type. Names come in name order without regard to case.
// Returns 0 and fills in record, or -1 when nothing matches.
int findfirst(const char* pattern, ffblk* record, int attributes);
// The next match of the search that record holds; -1 when there is none (the
// search is then released).
int findnext(ffblk* record);

}  // namespace pc
