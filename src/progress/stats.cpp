// The player's progress reckoned from the history's entries, and its tables,
// CSV and JSON (the history file read in place is stats_read.cpp's).
#include "progress/stats.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include "progress/game_watcher.h"
#include "progress/stats_tally.h"

namespace progress {

namespace {

using json = nlohmann::ordered_json;
using detail::accuracy;
using detail::key_tables;
using detail::short_date;

constexpr std::int64_t week_s = 7 * 24 * 3600;

std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

double rounded(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

std::string level_name(int level) {
    switch (level) {
        case 2: return "beginner";
        case 3: return "touch-typist";
        case 4: return "expert";
        default: return "guided";
    }
}

// A table for people: a heading row, then the rows; numbers right-aligned.
struct text_table {
    std::vector<std::string> heading;
    std::vector<bool> right;
    std::vector<std::vector<std::string>> rows;

    std::string render(bool colour) const {
        std::vector<std::size_t> widths(heading.size());
        for (std::size_t c = 0; c < heading.size(); ++c) widths[c] = heading[c].size();
        for (const auto& row : rows)
            for (std::size_t c = 0; c < row.size(); ++c)
                widths[c] = std::max(widths[c], display_width(row[c]));
        std::string out;
        auto put_row = [&](const std::vector<std::string>& row, bool head) {
            std::string line = "  ";
            for (std::size_t c = 0; c < row.size(); ++c) {
                const std::string pad(widths[c] - display_width(row[c]), ' ');
                std::string cell = right[c] ? pad + row[c] : row[c] + pad;
                if (c + 1 < row.size()) cell += "  ";
                line += cell;
            }
            while (!line.empty() && line.back() == ' ') line.pop_back();
            out += head && colour ? "\033[1m" + line + "\033[0m\n" : line + "\n";
        };
        put_row(heading, true);
        for (const auto& row : rows) put_row(row, false);
        return out;
    }

    // Characters, not bytes: a sparkline's blocks take three bytes each.
    static std::size_t display_width(const std::string& text) {
        std::size_t width = 0;
        for (unsigned char c : text)
            if ((c & 0xC0) != 0x80) ++width;
        return width;
    }
};

std::string section(const std::string& title, bool colour) {
    return colour ? "\033[1;36m" + title + "\033[0m\n" : title + "\n";
}

// Appends a CSV cell: as it is, or quoted when it holds a comma, a quote or
// a line's end.
void append_csv_field(std::string* out, std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        *out += text;
        return;
    }
    *out += '"';
    for (char c : text) {
        if (c == '"') *out += '"';
        *out += c;
    }
    *out += '"';
}

std::string csv_row(const std::vector<std::string>& cells) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) line += ',';
        append_csv_field(&line, cells[i]);
    }
    return line + "\r\n";
}

}  // namespace

namespace detail {

bool passes(const game_filter& filter, const std::string& file, int level, const std::string& when) {
    if (!filter.file.empty() && upper(filter.file) != upper(file)) return false;
    if (filter.level != 0 && level != filter.level) return false;
    if (!filter.since.empty() && when.substr(0, 10) < filter.since) return false;
    return true;
}

// The best of each file and level, and each file's trend, from the games.
void finish_report(progress_report* report) {
    std::map<std::pair<std::string, int>, best_summary> bests;
    std::map<std::string, std::vector<std::size_t>> by_file;
    for (std::size_t i = 0; i < report->games.size(); ++i) {
        const game_summary& game = report->games[i];
        best_summary& best = bests[{game.file, game.level}];
        best.file = game.file;
        best.level = game.level;
        ++best.games;
        best.wpm = std::max(best.wpm, game.wpm);
        best.accuracy_pct = std::max(best.accuracy_pct, game.accuracy_pct);
        best.best_burst = std::max(best.best_burst, game.best_burst);
        by_file[game.file].push_back(i);
    }
    for (auto& [where, best] : bests) report->bests.push_back(best);

    struct timed_game {
        std::int64_t at_s;
        const game_summary* game;
    };
    for (const auto& [file, indexes] : by_file) {
        trend_summary trend;
        trend.file = file;
        std::vector<timed_game> dated;
        for (std::size_t i : indexes) {
            const game_summary& game = report->games[i];
            trend.wpm.push_back(game.wpm);
            std::int64_t at_s = 0;
            if (parse_iso_time(game.when, &at_s)) dated.push_back({at_s, &game});
        }
        if (!dated.empty()) {
            const auto [first, last] =
                std::minmax_element(dated.begin(), dated.end(),
                                    [](const timed_game& a, const timed_game& b) { return a.at_s < b.at_s; });
            const std::int64_t first_s = first->at_s, last_s = last->at_s;
            std::int64_t first_presses = 0, first_wrong = 0, last_presses = 0, last_wrong = 0;
            for (const timed_game& t : dated) {
                if (t.at_s < first_s + week_s) {
                    ++trend.first_games;
                    trend.first_wpm += t.game->wpm;
                    first_presses += t.game->presses;
                    first_wrong += t.game->wrong;
                }
                if (t.at_s > last_s - week_s) {
                    ++trend.last_games;
                    trend.last_wpm += t.game->wpm;
                    last_presses += t.game->presses;
                    last_wrong += t.game->wrong;
                }
            }
            trend.first_wpm /= trend.first_games;
            trend.last_wpm /= trend.last_games;
            trend.first_accuracy_pct = accuracy(first_presses, first_wrong);
            trend.last_accuracy_pct = accuracy(last_presses, last_wrong);
        }
        report->trends.push_back(std::move(trend));
    }
}

}  // namespace detail

bool is_iso_date(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9') return false;
    const std::chrono::year_month_day date{
        std::chrono::year{std::stoi(text.substr(0, 4))},
        std::chrono::month{static_cast<unsigned>(std::stoi(text.substr(5, 2)))},
        std::chrono::day{static_cast<unsigned>(std::stoi(text.substr(8, 2)))}};
    return date.ok();
}

bool passes(const game_filter& filter, const history_entry& entry) {
    return detail::passes(filter, entry.file, entry.level, entry.when);
}

game_summary summarise(const history_entry& entry) {
    game_summary game;
    game.when = entry.when;
    game.kind = entry.kind;
    game.file = entry.file;
    game.mode = entry.mode;
    game.ended = entry.ended;
    game.record = entry.record;
    game.level = entry.level;
    game.lines = entry.lines.size();
    game.date = short_date(entry.when);
    // Any kind but guided practice is read as a drill, as the line itself is.
    if (entry.kind != "guided") {
        if (!entry.lines.empty()) game.wpm = entry.lines.back().average;
        game.best_burst = entry.best_burst;
    } else {
        int measured = 0;
        for (const line_entry& line : entry.lines) {
            if (!line.measured) continue;
            game.wpm += line.measured->net_wpm;
            ++measured;
        }
        if (measured > 0) game.wpm /= measured;
    }
    for (const auto& [key, counts] : entry.keys) {
        game.presses += counts.presses;
        game.wrong += counts.wrong;
    }
    game.accuracy_pct = accuracy(game.presses, game.wrong);
    return game;
}

progress_report build_report(const std::vector<history_entry>& entries, const game_filter& filter) {
    progress_report report;
    key_tables keys;
    for (const history_entry& entry : entries) {
        if (!passes(filter, entry)) continue;
        report.games.push_back(summarise(entry));
        for (const auto& [key, counts] : entry.keys) {
            keys.add_key(key, counts.presses, counts.wrong, counts.timed, counts.mean_ms);
            for (const auto& [typed, times] : counts.instead) keys.add_swap(typed, key, times);
        }
    }
    keys.finish(&report);
    detail::finish_report(&report);
    return report;
}

std::vector<key_summary> weakest_by_errors(const progress_report& report, std::size_t count) {
    std::vector<key_summary> keys;
    for (const key_summary& key : report.keys)
        if (key.wrong > 0) keys.push_back(key);
    std::stable_sort(keys.begin(), keys.end(), [](const key_summary& a, const key_summary& b) {
        // Compared as fractions: a.wrong / a.presses > b.wrong / b.presses, the
        // products in a long double's 64-bit mantissa (exact for any real tally).
        const long double left = static_cast<long double>(a.wrong) * static_cast<long double>(b.presses),
                          right = static_cast<long double>(b.wrong) * static_cast<long double>(a.presses);
        return left != right ? left > right : a.wrong > b.wrong;
    });
    if (keys.size() > count) keys.resize(count);
    return keys;
}

std::vector<key_summary> slowest_keys(const progress_report& report, std::size_t count) {
    std::vector<key_summary> keys;
    for (const key_summary& key : report.keys)
        if (key.timed > 0) keys.push_back(key);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const key_summary& a, const key_summary& b) { return a.mean_ms > b.mean_ms; });
    if (keys.size() > count) keys.resize(count);
    return keys;
}

std::string key_label(const std::string& key) {
    if (key == "\r") return "Enter";
    if (key == " ") return "Space";
    if (key == "\t") return "Tab";
    if (key.size() == 1 && (static_cast<unsigned char>(key[0]) < 32 || key[0] == 127)) {
        char code[8];
        std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned char>(key[0]));
        return code;
    }
    return key;
}

std::string sparkline(const std::vector<double>& values, bool unicode, std::size_t width) {
    static const char* const blocks[8] = {"\u2581", "\u2582", "\u2583", "\u2584",
                                          "\u2585", "\u2586", "\u2587", "\u2588"};
    static const char ascii[] = "_.-=+*#@";
    if (values.empty() || width == 0) return {};
    // More values than characters: each character stands for the mean of a
    // run of them, oldest first.
    std::vector<double> shown;
    const std::size_t count = std::min(width, values.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t first = values.size() * i / count, last = values.size() * (i + 1) / count;
        double sum = 0;
        for (std::size_t j = first; j < last; ++j) sum += values[j];
        shown.push_back(sum / static_cast<double>(last - first));
    }
    const auto [low, high] = std::minmax_element(shown.begin(), shown.end());
    std::string line;
    for (double value : shown) {
        int level = 3;  // a flat line sits in the middle
        if (*high > *low) level = static_cast<int>(std::lround((value - *low) / (*high - *low) * 7));
        line += unicode ? std::string(blocks[level]) : std::string(1, ascii[level]);
    }
    return line;
}

std::string render_tables(const progress_report& report, const table_style& style) {
    if (report.games.empty()) return "No games.\n";
    std::string out;
    const std::size_t shown = std::min(style.last_games, report.games.size());
    out +=
        section("Last games (" + std::to_string(shown) + " of " + std::to_string(report.games.size()) + ")",
                style.colour);
    text_table last{{"date", "file", "level", "WPM", "accuracy", "best burst"},
                    {false, false, false, true, true, true},
                    {}};
    for (std::size_t i = report.games.size() - shown; i < report.games.size(); ++i) {
        const game_summary& game = report.games[i];
        last.rows.push_back({game.date, game.file, level_name(game.level), fixed(game.wpm, 0),
                             fixed(game.accuracy_pct, 1) + " %",
                             game.kind == "drill" ? std::to_string(game.best_burst) : "-"});
    }
    out += last.render(style.colour);

    out += "\n" + section("Best ever", style.colour);
    text_table best{{"file", "level", "games", "WPM", "accuracy", "best burst"},
                    {false, false, true, true, true, true},
                    {}};
    for (const best_summary& b : report.bests)
        best.rows.push_back({b.file, level_name(b.level), std::to_string(b.games), fixed(b.wpm, 0),
                             fixed(b.accuracy_pct, 1) + " %",
                             b.level == 0 ? "-" : std::to_string(b.best_burst)});
    out += best.render(style.colour);

    out += "\n" + section("Trend (WPM from the first game to the last)", style.colour);
    text_table trend{{"file", "first week", "last week", "WPM"}, {false, false, false, false}, {}};
    auto week = [](int games, double wpm, double accuracy_pct) {
        return fixed(wpm, 0) + " WPM " + fixed(accuracy_pct, 1) + " % (" + std::to_string(games) +
               (games == 1 ? " game)" : " games)");
    };
    for (const trend_summary& t : report.trends)
        trend.rows.push_back({t.file, week(t.first_games, t.first_wpm, t.first_accuracy_pct),
                              week(t.last_games, t.last_wpm, t.last_accuracy_pct),
                              sparkline(t.wpm, style.unicode)});
    out += trend.render(style.colour);

    const std::vector<key_summary> weak = weakest_by_errors(report);
    if (!weak.empty()) {
        out += "\n" + section("Weakest keys: errors per hundred presses", style.colour);
        text_table table{{"key", "presses", "errors", "per 100"}, {false, true, true, true}, {}};
        for (const key_summary& k : weak)
            table.rows.push_back({key_label(k.key), std::to_string(k.presses), std::to_string(k.wrong),
                                  fixed(k.errors_per_100(), 1)});
        out += table.render(style.colour);
    }
    const std::vector<key_summary> slow = slowest_keys(report);
    if (!slow.empty()) {
        out += "\n" + section("Weakest keys: time per key", style.colour);
        text_table table{{"key", "timed", "ms"}, {false, true, true}, {}};
        for (const key_summary& k : slow)
            table.rows.push_back({key_label(k.key), std::to_string(k.timed), fixed(k.mean_ms, 0)});
        out += table.render(style.colour);
    }
    if (!report.swaps.empty()) {
        out += "\n" + section("Keys typed for others", style.colour);
        for (std::size_t i = 0; i < std::min<std::size_t>(10, report.swaps.size()); ++i) {
            const swapped_pair& s = report.swaps[i];
            out += "  types " + key_label(s.typed) + " for " + key_label(s.expected) + ": " +
                   std::to_string(s.times) + (s.times == 1 ? " time\n" : " times\n");
        }
    }
    return out;
}

std::string games_csv(const progress_report& report) {
    std::string out = csv_row({"when", "kind", "file", "level", "mode", "wpm", "accuracy", "best_burst",
                               "lines", "presses", "wrong", "ended", "record"});
    // Written cell by cell into the one text: a long history's rows make no
    // strings of their own.
    out.reserve(out.size() + 128 * report.games.size());  // a row takes about 100 bytes
    auto cell = [&](std::string_view text) {
        append_csv_field(&out, text);
        out += ',';
    };
    for (const game_summary& game : report.games) {
        cell(game.when);
        cell(game.kind);
        cell(game.file);
        cell(std::to_string(game.level));
        cell(game.mode);
        cell(fixed(game.wpm, 1));
        cell(fixed(game.accuracy_pct, 1));
        cell(std::to_string(game.best_burst));
        cell(std::to_string(game.lines));
        cell(std::to_string(game.presses));
        cell(std::to_string(game.wrong));
        cell(game.ended);
        append_csv_field(&out, game.record);
        out += "\r\n";
    }
    return out;
}

std::string games_json(const progress_report& report) {
    // An array of one object a line: each written as it is made, so that a
    // long history never stands twice in memory. One object is made and
    // refilled for every game, its members in place: a history of years
    // holds tens of thousands of games.
    json object;
    for (const char* name : {"when", "kind", "file", "level", "mode", "wpm", "accuracy", "best_burst",
                             "lines", "presses", "wrong", "ended", "record"})
        object[name] = nullptr;
    json::iterator member = object.begin();
    json &when = *member++, &kind = *member++, &file = *member++, &level = *member++, &mode = *member++,
         &wpm = *member++, &accuracy = *member++, &best_burst = *member++, &lines = *member++,
         &presses = *member++, &wrong = *member++, &ended = *member++, &record = *member++;
    when = kind = file = mode = ended = record = "";
    std::string out = "[";
    out.reserve(256 * report.games.size() + 8);  // a game's object takes about 200 bytes
    for (const game_summary& game : report.games) {
        when.get_ref<std::string&>() = game.when;
        kind.get_ref<std::string&>() = game.kind;
        file.get_ref<std::string&>() = game.file;
        level = game.level;
        mode.get_ref<std::string&>() = game.mode;
        wpm = rounded(game.wpm, 1);
        accuracy = rounded(game.accuracy_pct, 1);
        best_burst = game.best_burst;
        lines = game.lines;
        presses = game.presses;
        wrong = game.wrong;
        ended.get_ref<std::string&>() = game.ended;
        record.get_ref<std::string&>() = game.record;
        out += out.size() == 1 ? "\n" : ",\n";
        out += object.dump();
    }
    out += "\n]\n";
    return out;
}

std::string keys_csv(const progress_report& report) {
    std::string out = csv_row({"key", "presses", "wrong", "errors_per_100", "timed", "mean_ms"});
    for (const key_summary& k : report.keys)
        out += csv_row({key_label(k.key), std::to_string(k.presses), std::to_string(k.wrong),
                        fixed(k.errors_per_100(), 1), std::to_string(k.timed), fixed(k.mean_ms, 1)});
    return out;
}

std::string keys_json(const progress_report& report) {
    json keys = json::array();
    for (const key_summary& k : report.keys)
        keys.push_back({{"key", k.key},
                        {"presses", k.presses},
                        {"wrong", k.wrong},
                        {"errors_per_100", rounded(k.errors_per_100(), 1)},
                        {"timed", k.timed},
                        {"mean_ms", k.timed > 0 ? json(rounded(k.mean_ms, 1)) : json(nullptr)}});
    return keys.dump(1) + "\n";
}

}  // namespace progress
