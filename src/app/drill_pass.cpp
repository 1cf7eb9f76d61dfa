// The drill pass: the pace after each line and the status line.
#include "app/drill_pass.h"

#include <cstring>

#include "app/game_counters.h"
#include "drill/error_tally.h"
#include "drill/falling_line.h"
#include "platform/graphics.h"
#include "platform/runtime.h"
#include "state/game_observer.h"

namespace driftkey {

std::int16_t line_pct = 0;
char status_line[line_buffer_bytes] = "";

namespace {

// The status band: the top nine rows, one default-font row and the row below.
constexpr int status_band_bottom = 8;

// Every error slows the next line by 5; a clean line speeds it by 5, and a new
// best speed by 20 more.
void adapt_pace() {
    if (errors != 0) {
        slow_down(static_cast<std::int16_t>(5 * errors));
    } else {
        speed_up(5);
    }
    if (burst_wpm > best_burst) {
        speed_up(20);
        best_burst = burst_wpm;
    }
}

// "%3.0d" prints a 0 as three blanks. lines_played counts lost lines too.
// Returns the average speed shown.
std::int16_t draw_status_line(std::int16_t lines_played) {
    const auto average = static_cast<std::int16_t>(wpm_sum / lines_played);
    pc::sprintf(status_line, sizeof status_line,
                "Pct: %3.0d  WPM Burst: %3.0d  WPM Ave: %3.0d   Best WPM: %3.0d", line_pct, burst_wpm,
                average, best_burst);
    pc::bar(0, 0, max_x, status_band_bottom);
    pc::outtextxy(0, 0, status_line);
    return average;
}

}  // namespace

void speed_up(std::int16_t amount) {
    pace_count = static_cast<std::int16_t>(pace_count - amount);
    if (pace_count < fastest_pace_count) {
        pace_count = fastest_pace_count;
    }
}

void slow_down(std::int16_t amount) {
    pace_count = static_cast<std::int16_t>(pace_count + amount);
    if (pace_count > slowest_pace_count) {
        pace_count = slowest_pace_count;
    }
}

std::int16_t line_percent(std::int16_t line_correct, std::int16_t line_errors) {
    if (line_errors >= line_correct) {
        return 0;
    }
    return static_cast<std::int16_t>((line_correct - line_errors) * 100 / line_correct);
}

void drill_pass() {
    for (std::int16_t i = 0; i < line_count; ++i) {
        const line_result result =
            play_falling_line(practice_text[i], &correct, &burst_wpm, &wpm_sum, &errors);
        adapt_pace();
        if (result == line_escaped) {
            observer_of_games().game_escaped();
            return;
        }
        line_pct = line_percent(correct, errors);
        chars_typed_total = static_cast<std::int16_t>(chars_typed_total + correct);
        const std::int16_t average = draw_status_line(static_cast<std::int16_t>(i + 1));
        observer_of_games().line_ended({result == line_typed ? line_outcome::typed : line_outcome::lost,
                                        line_pct, burst_wpm, average, best_burst, correct, errors});
    }
}

void reset_drill_pass() {
    line_pct = 0;
    std::memset(status_line, 0, sizeof status_line);
}

}  // namespace driftkey
