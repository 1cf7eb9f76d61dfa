// The practice file check: what the game's loader makes of a practice file,
// told to the file's author, with a warning for each pitfall of the format
// (a cut line, an early end of the text, a lost character, a key no one can
// type). The loader itself does the reading; the check watches it.
#pragma once

#include <string>
#include <vector>

struct practice_file_warning {
    int line;  // the file's own line number, from 1
    std::string message;
};

struct practice_file_report {
    bool opened = false;
    // The practice lines as the loader holds them, without their carriage
    // returns, in slot order.
    std::vector<std::string> held;
    // In the order of their lines.
    std::vector<practice_file_warning> warnings;
};

// Loads the practice file name (a DOS name, opened as the game opens it) with
// the game's loader and reports what it held and every pitfall met. Runs on
// the virtual PC in text mode: a file that cannot be opened has the loader
// print its notice on the text screen, and the report says opened = false.
practice_file_report check_practice_file(const char* name);

// text with every byte outside printable ASCII written as \xNN (a Tab as \t),
// so that a listing shows what a terminal would hide or garble.
std::string shown_text(const std::string& text);
