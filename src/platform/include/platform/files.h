// The virtual PC's DOS file services: text files and directory searches.
// Names are DOS paths: '\' or '/' separate, and each part is matched without
// regard to case, so "LESSON.DAT" opens lesson.dat.
#pragma once

namespace pc {

struct FILE;

// Opens a file for reading; only mode "r" (text mode: carriage returns are
// dropped, Ctrl-Z ends the file) is offered. Returns nullptr when the file
// cannot be opened.
FILE* fopen(const char* name, const char* mode);
// Reads up to size - 1 bytes, stopping after a line end. Returns buffer, or
// nullptr at the end of the file or on a read error.
char* fgets(char* buffer, int size, FILE* file);
int fclose(FILE* file);

enum file_attributes : int { FA_NORMAL = 0, FA_RDONLY = 1, FA_HIDDEN = 2, FA_SYSTEM = 4, FA_DIREC = 16 };

// One match of a directory search, as findfirst and findnext fill it in.
struct ffblk {
    char ff_reserved[21];
    char ff_attrib;
    unsigned short ff_ftime;
    unsigned short ff_fdate;
    long ff_fsize;
    char ff_name[13];
    // The search under way, kept with the record as DOS keeps it in the DTA.
    void* search;
};

// Starts a search for names matching the wildcard template (a DOS path whose
// last part may hold '*' and '?'). Attribute 0 finds ordinary files only.
// Names come in name order, upper-cased, in 8.3 form; host names that do not
// fit 8.3 are not listed. Returns 0 and fills in record, or -1 when nothing
// matches.
int findfirst(const char* pattern, ffblk* record, int attributes);
// The next match of the search that record holds; -1 when there is none (the
// search is then released).
int findnext(ffblk* record);

}  // namespace pc
