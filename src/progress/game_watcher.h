// The host's observer of games: it stamps what the game reports with the
// machine clock and builds a history entry of each finished game.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "progress/history.h"
#include "state/game_observer.h"

namespace progress {

using driftkey::game_kind;
using driftkey::game_observer;
using driftkey::line_outcome;
using driftkey::set_game_observer;
using driftkey::shown_line;
using driftkey::shown_report;

class game_watcher : public game_observer {
public:
    // Called with each finished game's entry (its when, version, where and
    // record already set).
    using on_finished = std::function<void(history_entry& entry)>;

    game_watcher(std::string where, std::string version, std::string record, on_finished finished);

    // The game opened a file (the machine's file_opened): its bytes are read
    // at once and kept under its DOS name (hashed when a game is kept).
    void file_opened(const std::string& dos_name, const std::string& host_path);
    // The game searched a folder (the machine's directory_listed): the
    // listing is kept, once however often it comes again, for the games'
    // entries.
    void directory_listed(const std::string& dos_template, const std::vector<std::string>& names);
    // The bytes of every file opened by the last game's end, by hash.
    const std::map<std::string, std::string>& texts() const { return texts_; }

    void game_started(game_kind kind, int level) override;
    void line_started() override;
    void key_judged(char expected, char typed, bool right) override;
    void line_ended(const shown_line& line) override;
    void game_escaped() override;
    void report_shown(const shown_report& report) override;
    void game_ended() override;

private:
    struct key_times {
        key_entry counts;
        std::vector<std::uint64_t> intervals_us;
    };

    std::string where_;
    std::string version_;
    std::string record_;
    on_finished finished_;
    std::map<std::string, std::string> opened_;  // DOS name as opened -> bytes
    std::map<std::string, std::string> texts_;   // hash -> bytes
    std::vector<listing_entry> listed_;          // distinct listings, first seen first

    bool playing_ = false;
    history_entry entry_;
    std::map<std::string, key_times> keys_;
    bool escaped_ = false;
    // The line being played: its keys and the moments of its first and last.
    int line_keys_ = 0;
    int line_wrong_ = 0;
    std::uint64_t first_key_us_ = 0;
    std::uint64_t last_key_us_ = 0;
};

// The calendar moment epoch_s in local time with its offset, ISO 8601:
// "2026-12-25T22:49:24+01:00".
std::string iso_local_time(std::int64_t epoch_s);
// Reads such a moment back to seconds since 1970; false if it is not one.
bool parse_iso_time(const std::string& text, std::int64_t* epoch_s);

}  // namespace progress
