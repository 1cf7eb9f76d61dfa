// The last games of a kept history, read from its end: a lesson needs a few
// games, and a history of years need not be read whole for them.
#pragma once

#include <string>
#include <vector>

#include "progress/history.h"
#include "progress/lesson.h"

namespace progress {

struct recent_games_result {
    std::vector<history_entry> entries;  // oldest first, as the history has them
    std::vector<std::string> warnings;   // one for each line skipped as torn or garbled
    bool missing = false;                // no history file at all
    std::string error;                   // the file is there but cannot be read
};

// The last choice.last games of the history file (those played with
// choice.file when it is given), read back from its end: only the lines it
// needs are parsed, so the time goes with the games taken, not those kept.
recent_games_result read_recent_games(const history_place& place, const games_choice& choice);

}  // namespace progress
