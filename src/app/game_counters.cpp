// The one home of the counters of a game.
#include "app/game_counters.h"

namespace driftkey {

std::int16_t correct = 0;
std::int16_t burst_wpm = 0;
std::int16_t errors = 0;
std::int16_t wpm_sum = 0;
std::int16_t best_burst = 0;

void reset_game_counters() {
    correct = 0;
    burst_wpm = 0;
    errors = 0;
    wpm_sum = 0;
    best_burst = 0;
}

}  // namespace driftkey
