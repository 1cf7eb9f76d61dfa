// The replay proof of a history: every kept record replayed headlessly, and
// each history line compared with what its replay shows.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "progress/history.h"

namespace progress {

struct verify_finding {
    std::size_t line_number = 0;  // in history.jsonl; 0 for the history as a whole
    std::string message;
};

struct verify_report {
    std::size_t entries = 0;               // history lines read
    std::size_t reproduced = 0;            // of them reproduced by their record
    std::size_t records = 0;               // records replayed
    std::vector<verify_finding> findings;  // every line not reproduced, and why
    std::vector<std::string> warnings;     // lines of the history skipped as torn
    bool ok() const { return findings.empty(); }
};

// The game's main, called with a DOS command line (its name first).
using game_main = std::function<int(int argc, char** argv)>;

// Replays every record the history names, on the headless machine in up to
// workers parallel processes (0: one for each core), running game in each
// with the record's own game arguments, and compares every history line with
// what its replay observed. The practice files come from the texts the
// history stored.
verify_report verify_history(const history_place& place, const game_main& game, unsigned workers = 0);

}  // namespace progress
