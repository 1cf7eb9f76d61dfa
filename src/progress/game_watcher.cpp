// The observer of games that builds history entries.
#include "progress/game_watcher.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <numeric>

#include "platform/machine.h"
#include "state/program_state.h"

namespace progress {

namespace {

std::uint64_t machine_now_us() { return pc::the_machine().now_us; }

double seconds_of(std::uint64_t us) { return static_cast<double>(us) / 1e6; }

// Figures kept to the thousandth (a millisecond of a time in ms) or tenth.
double rounded(double value, double steps) { return std::round(value * steps) / steps; }

const char* mode_name(std::int16_t kind) {
    switch (kind) {
        case 1: return "CGA";
        case 2: return "EGA";
        case 3: return "Hercules";
        case 4: return "VGA";
        default: return "none";
    }
}

// The cast to unsigned char matters because toupper is undefined for the negative values a plain
// char can hold.
std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Masking to seven bits keeps each name a single byte below 0x80, which is valid UTF-8 by itself
// when the entry becomes JSON.
std::string key_name(char c) { return std::string(1, static_cast<char>(c & 0x7F)); }

}  // namespace

std::string iso_local_time(std::int64_t epoch_s) {
    const auto moment = static_cast<std::time_t>(epoch_s);
    std::tm local{};
    localtime_r(&moment, &local);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    // tm_gmtoff is in seconds east of UTC, so -12600 gives -210 minutes, printed below as -03:30.
    const long offset_min = local.tm_gmtoff / 60;
    char zone[32];
    // The sign is printed apart from the hours: at -30 minutes the hours are 0 and would lose it.
    std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset_min < 0 ? '-' : '+', std::labs(offset_min) / 60,
                  std::labs(offset_min) % 60);
    return std::string(text) + zone;
}

bool parse_iso_time(const std::string& text, std::int64_t* epoch_s) {
    std::tm parts{};
    char sign = 0;
    int zone_h = 0, zone_m = 0, used = 0;
    // %n stores how many characters were read and is not counted among the nine conversions;
    // comparing it with the text's size refuses anything trailing.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%2d:%2d%n", &parts.tm_year, &parts.tm_mon,
                    &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &sign, &zone_h, &zone_m,
                    &used) != 9 ||
        static_cast<std::size_t>(used) != text.size() || (sign != '+' && sign != '-'))
        return false;
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    // The fields are read as if UTC and the offset then taken off: 22:49:24+01:00 has an offset of
    // 3600 seconds and becomes 21:49:24 UTC.
    const std::int64_t offset = (zone_h * 60 + zone_m) * 60;
    *epoch_s = static_cast<std::int64_t>(timegm(&parts)) - (sign == '+' ? offset : -offset);
    return true;
}

game_watcher::game_watcher(std::string where, std::string version, std::string record, on_finished finished)
    : where_(std::move(where)),
      version_(std::move(version)),
      record_(std::move(record)),
      finished_(std::move(finished)) {}

void game_watcher::file_opened(const std::string& dos_name, const std::string& host_path) {
    std::string bytes;
    // A file opened again replaces its earlier bytes, while a failed read leaves them as they
    // were.
    if (read_whole_file(host_path, &bytes)) opened_[dos_name] = std::move(bytes);
}

void game_watcher::directory_listed(const std::string& dos_template, const std::vector<std::string>& names) {
    listing_entry listing{dos_template, names};
    if (std::find(listed_.begin(), listed_.end(), listing) == listed_.end())
        listed_.push_back(std::move(listing));
}

// Clears what belongs to one game. The opened files and listings stay, so those met before the
// start, or in earlier games, reach this entry too.
void game_watcher::game_started(game_kind kind, int level) {
    playing_ = true;
    escaped_ = false;
    entry_ = history_entry{};
    keys_.clear();
    entry_.kind = kind == game_kind::drill ? "drill" : "guided";
    entry_.level = level;
    entry_.file = driftkey::practice_file_name;
    entry_.mode = mode_name(driftkey::display_kind);
    entry_.start_s = seconds_of(machine_now_us());
    line_started();
}

void game_watcher::line_started() {
    line_keys_ = 0;
    line_wrong_ = 0;
}

// Everything is filed under the expected key; the typed one appears only in that key's "instead"
// counts.
void game_watcher::key_judged(char expected, char typed, bool right) {
    if (!playing_) return;
    const std::uint64_t now = machine_now_us();
    key_times& key = keys_[key_name(expected)];
    ++key.counts.presses;
    if (!right) {
        ++key.counts.wrong;
        ++key.counts.instead[key_name(typed)];
        ++line_wrong_;
    }
    // The time a key took is from the key before it in the same line.
    if (line_keys_ > 0) key.intervals_us.push_back(now - last_key_us_);
    // Keys at 0, 200 and 500 ms give intervals of 200 and 300 ms, filed under the second and third
    // expected keys.
    if (line_keys_ == 0) first_key_us_ = now;
    // Moved on only after the interval above is taken, which would otherwise always be 0.
    last_key_us_ = now;
    ++line_keys_;
}

void game_watcher::line_ended(const shown_line& shown) {
    if (!playing_) return;
    line_entry line;
    line.result = shown.outcome == line_outcome::typed ? "typed" : "lost";
    line.pct = shown.pct;
    line.burst = shown.burst;
    line.average = shown.average;
    line.best = shown.best;
    line.correct = shown.correct;
    line.errors = shown.errors;
    if (line_keys_ > 0) {
        // A typed line ends at its Enter, the last key judged; a lost one
        // when it was lost.
        const std::uint64_t end_us = shown.outcome == line_outcome::typed ? last_key_us_ : machine_now_us();
        measured_line measured;
        measured.first_key_s = seconds_of(first_key_us_);
        measured.enter_s = seconds_of(end_us);
        const double minutes = static_cast<double>(end_us - first_key_us_) / 60e6;
        // A typed line of a single key starts and ends at the same moment, so its rates are left
        // unset rather than divided by zero.
        if (minutes > 0) {
            // The keys after the first, over the time from the first to the end.
            const double gross = (line_keys_ - 1) / 5.0 / minutes;
            measured.gross_wpm = rounded(gross, 10);
            // Five keys count as a word and each wrong key costs one word: 51 keys over one minute
            // with 3 wrong give 10 gross and 7 net. Net stops at 0.
            measured.net_wpm = rounded(std::max(0.0, gross - line_wrong_ / minutes), 10);
        }
        line.measured = measured;
    }
    entry_.lines.push_back(std::move(line));
    line_started();
}

// Only marks the game; game_ended turns the mark into the entry's ending, so this must come first.
void game_watcher::game_escaped() { escaped_ = true; }

// These wrong keys are the game's own tally, kept apart from the counts key_judged gathers.
void game_watcher::report_shown(const shown_report& report) {
    if (!playing_) return;
    entry_.best_burst = report.best_burst;
    entry_.typed = report.typed;
    entry_.wrong_keys.clear();
    for (int code = 0; code < 128; ++code) {
        if (report.tally[code] != 0)
            entry_.wrong_keys[key_name(static_cast<char>(code))] = report.tally[code];
    }
}

void game_watcher::game_ended() {
    if (!playing_) return;
    // Cleared at once, so a repeated call returns early and each started game is handed over at
    // most once.
    playing_ = false;
    const std::uint64_t now = machine_now_us();
    entry_.end_s = seconds_of(now);
    entry_.ended = escaped_ ? "escape" : entry_.kind == "drill" ? "report" : "done";
    const pc::machine& machine = pc::the_machine();
    // The moment is the game's end: the machine's start time plus its clock in whole seconds, the
    // fraction dropped.
    entry_.when = iso_local_time(machine.config.start_time_s + static_cast<std::int64_t>(now / 1'000'000));
    entry_.version = version_;
    entry_.where = where_;
    entry_.record = record_;
    for (auto& [name, key] : keys_) {
        std::vector<std::uint64_t>& times = key.intervals_us;
        if (!times.empty()) {
            std::sort(times.begin(), times.end());
            // Sorted intervals of 120, 180, 200 and 900 ms give middle 2, so a median of 190 ms
            // against a mean of 350 ms.
            const std::size_t middle = times.size() / 2;
            const double median_us =
                times.size() % 2 == 1
                    ? static_cast<double>(times[middle])
                    : (static_cast<double>(times[middle - 1]) + static_cast<double>(times[middle])) / 2;
            const double sum = std::accumulate(times.begin(), times.end(), 0.0);
            key.counts.median_ms = rounded(median_us / 1000, 1000);
            key.counts.mean_ms = rounded(sum / static_cast<double>(times.size()) / 1000, 1000);
            // Can be below presses, since a line's first key has no interval.
            key.counts.timed = static_cast<int>(times.size());
        }
        entry_.keys[name] = key.counts;
    }
    // Hashed only now: the hash's library costs memory from its first use,
    // which a run that keeps no game never pays.
    entry_.files.clear();
    for (const auto& [name, bytes] : opened_) {
        const std::string hash = sha256_hex(bytes);
        entry_.files[name] = hash;
        // Equal contents under two names share one hash and are kept once.
        texts_.emplace(hash, bytes);
        if (upper(name) == entry_.file) entry_.text = hash;
    }
    entry_.listed = listed_;
    // Called last, when the entry is complete and texts() already holds the bytes behind its
    // hashes. The callback gets the entry by reference and may change it.
    finished_(entry_);
    keys_.clear();
}

}  // namespace progress
