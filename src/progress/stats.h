// What a history says of the player's progress: each game's figures, the
// best ever, the trend of each practice file, the weakest keys and the keys
// typed for one another; shown as tables for people and as CSV or JSON for a
// spreadsheet or a notebook.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "progress/history.h"

namespace progress {

// The games a report takes: every one unless a filter is given.
struct game_filter {
    std::string file;   // the practice file's name, any case; empty: every file
    int level = 0;      // 2 to 4; 0: every level (guided practice included)
    std::string since;  // "YYYY-MM-DD": games on that day (their own local date) or later
};
bool passes(const game_filter& filter, const history_entry& entry);
// Whether text is a date of the calendar written YYYY-MM-DD.
bool is_iso_date(const std::string& text);

// One game's figures. Speed is the game's own average of its drill lines as
// shown when it ended; guided practice, which shows none, has the mean net
// speed its record measures. Accuracy is the share of the keys judged that
// were right.
struct game_summary {
    std::string when, kind, file, mode, ended, record;  // the history line's
    int level = 0;
    std::size_t lines = 0;
    std::string date;  // "YYYY-MM-DD HH:MM", the player's local time then
    double wpm = 0;
    double accuracy_pct = 0;  // 0 when no key was judged
    // Summed over many keys and games: wider than any one count.
    std::int64_t presses = 0;
    std::int64_t wrong = 0;
    int best_burst = 0;  // drill games only
};
game_summary summarise(const history_entry& entry);

// One character's keys over many games.
struct key_summary {
    std::string key;  // the character that should have been typed
    std::int64_t presses = 0;
    std::int64_t wrong = 0;
    std::int64_t timed = 0;
    double mean_ms = 0;  // over the timed keys; 0 when none was
    double errors_per_100() const { return presses == 0 ? 0 : 100.0 * wrong / presses; }
};
// A key typed in place of another, and how often.
struct swapped_pair {
    std::string typed;
    std::string expected;
    std::int64_t times = 0;
};

// The best of one practice file at one level.
struct best_summary {
    std::string file;
    int level = 0;
    int games = 0;
    double wpm = 0;
    double accuracy_pct = 0;
    int best_burst = 0;
};

// A practice file's first and last week side by side, and its speed game
// after game.
struct trend_summary {
    std::string file;
    int first_games = 0, last_games = 0;
    double first_wpm = 0, last_wpm = 0;
    double first_accuracy_pct = 0, last_accuracy_pct = 0;
    std::vector<double> wpm;  // every game's, oldest first
};

// Everything the reports show, over the games the filter passes (in the
// history's order, which is the order they were played in).
struct progress_report {
    std::vector<game_summary> games;
    std::vector<best_summary> bests;    // by file, then level
    std::vector<trend_summary> trends;  // by file
    std::vector<key_summary> keys;      // every key judged, by character
    std::vector<swapped_pair> swaps;    // most frequent first
};
progress_report build_report(const std::vector<history_entry>& entries, const game_filter& filter);

// The report of the history in place, read straight from its file on several
// cores at once (a history of years holds tens of thousands of games): what
// build_report makes of read_history's entries, with one warning for each
// line skipped as torn or garbled.
struct history_report {
    progress_report report;
    std::vector<std::string> warnings;
    bool missing = false;  // no history file at all
};
history_report read_report(const history_place& place, const game_filter& filter);

// The ten keys with the most errors per hundred presses (of those with an
// error), and the ten slowest (of those timed).
std::vector<key_summary> weakest_by_errors(const progress_report& report, std::size_t count = 10);
std::vector<key_summary> slowest_keys(const progress_report& report, std::size_t count = 10);

// A character as a player reads it: "Enter" for "\r", "Space" for " ".
std::string key_label(const std::string& key);

// Values as block characters, lowest to highest (UTF-8), or ASCII; at most
// width of them, each the mean of a run of values when there are more.
std::string sparkline(const std::vector<double>& values, bool unicode, std::size_t width = 40);

struct table_style {
    bool unicode = false;  // block characters in the sparklines
    bool colour = false;   // bold headings
    std::size_t last_games = 10;
};
// The tables for people: the last games, the best ever, the trends, the
// weakest keys and the swapped pairs.
std::string render_tables(const progress_report& report, const table_style& style);

// Every game, one a row (CSV with a header row, or a JSON array).
std::string games_csv(const progress_report& report);
std::string games_json(const progress_report& report);
// The per-key table.
std::string keys_csv(const progress_report& report);
std::string keys_json(const progress_report& report);

}  // namespace progress
