// The practice file chooser: a text-mode dialogue that lists the data files of
// a directory, takes the name of one and has the loader read it.
#pragma once

#include <cstdint>

#include "state/program_state.h"

namespace driftkey {

// Leaves graphics for a dialogue on the text screen: lists the files matching
// "*.DAT" (or a directory template the player types when none match), asks for
// a file name, upper-cases it and adds ".DAT" when it holds no dot, and hands a
// file that opens to load_practice_file. The name answer is read straight into
// file_name (80 bytes), so an empty answer leaves it empty while the
// practice text stays. text and *text_lines change only through the
// loader. An empty answer, or the end of the input, ends the dialogue. Called
// with graphics open; returns with graphics opened afresh by open_graphics (the
// caller redraws its screen).
void choose_practice_file(practice_line* text, std::int16_t* text_lines, char* file_name);

// Searches for ordinary files matching search_template (a DOS path with
// wildcards) and rebuilds the chooser's list of names from the matches, in the
// order of the search. Stores the number of names in *count and returns the
// list. When memory runs out, or the count reaches 32767, the search stops
// there, and the list holds the names copied before.
char** list_matching_files(const char* search_template, std::int16_t* count);

// Releases every name the list holds and empties it; the list itself stays
// for the next search to reuse.
void free_file_list();

// Releases the list itself too, as at program load, so that each test starts
// a fresh program. Runs outside any program.
void reset_file_list();

}  // namespace driftkey
