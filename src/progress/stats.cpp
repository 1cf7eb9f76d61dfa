// The player's progress reckoned from the history, and its tables, CSV and
// JSON.
#include "progress/stats.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <simdjson.h>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include "progress/game_watcher.h"

namespace progress {

namespace {

using json = nlohmann::ordered_json;

// Seven days in seconds, 604800: the length of the windows finish_report lays at both ends of a
// file's history. It is 64 bits wide like the times it is added to and taken from.
constexpr std::int64_t week_s = 7 * 24 * 3600;

// Changes ASCII letters alone and asks no locale, so the bytes of a UTF-8 name pass through
// untouched. The text is taken by value, so the caller's string stays as it was.
std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// For text output, where trailing zeros are kept: 97 with one decimal gives 97.0. snprintf stops
// at the end of the buffer, so an enormous value would be cut at 63 characters rather than overrun
// it.
std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// For JSON, which wants a number and not text. It scales, rounds halves away from zero and scales
// back: 63.24 with one decimal becomes 632.4, then 632, then 63.2.
double rounded(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// Levels 2 to 4 have names of their own; whatever else comes, 0 included, reads as guided.
std::string level_name(int level) {
    switch (level) {
        case 2: return "beginner";
        case 3: return "touch-typist";
        case 4: return "expert";
        default: return "guided";
    }
}

// The share of presses that were right, in per cent: 200 presses with 7 wrong give 96.5. No
// presses give 0, which also keeps the division from a zero divisor. The 100.0 stands first so
// that the whole reckoning is done in doubles.
double accuracy(std::int64_t presses, std::int64_t wrong) {
    return presses == 0 ? 0 : 100.0 * (presses - wrong) / presses;
}

// A table for people: a heading row, then the rows; numbers right-aligned.
struct text_table {
    std::vector<std::string> heading;
    // One flag for each column of the heading, true for a column set to the right. render indexes
    // it by column without a check, so it must be as long as the heading.
    std::vector<bool> right;
    // A row may be shorter than the heading but not longer, since widths and right have no entry
    // beyond the heading's columns.
    std::vector<std::vector<std::string>> rows;

    // Works in two passes: the first finds the widest cell of each column, the second pads every
    // cell to that width. Nothing can be written before all rows have been measured.
    std::string render(bool colour) const {
        std::vector<std::size_t> widths(heading.size());
        // Bytes are counted here and characters in put_row. A text never has more characters than
        // bytes, so the subtraction that makes the padding cannot go below zero; for an ASCII
        // heading the two counts agree.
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
                // Two spaces part the columns. The last cell gets none, and the padding after a
                // short last cell is stripped below, so that lines don't end in blanks.
                if (c + 1 < row.size()) cell += "  ";
                line += cell;
            }
            while (!line.empty() && line.back() == ' ') line.pop_back();
            // The escape codes for bold go round the finished line, after the padding is reckoned;
            // inside a cell they would be counted as visible characters and push the columns out
            // of line.
            out += head && colour ? "\033[1m" + line + "\033[0m\n" : line + "\n";
        };
        put_row(heading, true);
        for (const auto& row : rows) put_row(row, false);
        return out;
    }

    // Characters, not bytes: a sparkline's blocks take three bytes each.
    static std::size_t display_width(const std::string& text) {
        // In UTF-8 each byte of a character after its first has 10 as its top two bits, so
        // counting the other bytes counts the characters: two sparkline blocks are six bytes and
        // give 2.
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
    // A bare carriage return or line feed is enough to need quotes, as a reader would otherwise
    // end the row there.
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        *out += text;
        return;
    }
    *out += '"';
    for (char c : text) {
        // A quote inside a quoted cell is written twice, which is how CSV tells it from the
        // closing one: say "hi" becomes "say ""hi""".
        if (c == '"') *out += '"';
        *out += c;
    }
    *out += '"';
}

// Joins the cells with commas and ends the row with a carriage return and a line feed. games_csv
// writes its rows without this function but must end them the same way.
std::string csv_row(const std::vector<std::string>& cells) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) line += ',';
        append_csv_field(&line, cells[i]);
    }
    return line + "\r\n";
}

// The keys of many games added up. The game's characters are single 7-bit
// ones: they are added up in tables by code, anything else by name.
struct key_tables {
    // An entry whose key is still empty has not been met: add_key fills the name in, and merge and
    // finish pass over entries without one.
    std::vector<key_summary> by_code = std::vector<key_summary>(128);
    // Sums are kept because means of different games cannot be added. Only finish divides them, so
    // until then mean_ms in the summaries means nothing.
    std::vector<double> time_by_code = std::vector<double>(128);  // the sum of every timed key's time
    // A flat table of 16384 counters. An e typed for an r is counted at 101 * 128 + 114 = 13042.
    std::vector<std::int64_t> swaps_by_code = std::vector<std::int64_t>(128 * 128);  // typed * 128 + expected
    std::map<std::string, key_summary> other_keys;
    // Goes with other_keys as time_by_code goes with by_code: the same names, holding summed
    // times.
    std::map<std::string, double> other_time_ms;
    std::map<std::pair<std::string, std::string>, std::int64_t> other_swaps;

    // Gives the table index, or -1 for an empty name, a longer one or a byte of 128 and over. The
    // cast comes before the comparison because char may be signed, and a negative byte would then
    // pass as less than 128.
    static int code_of(std::string_view key) {
        return key.size() == 1 && static_cast<unsigned char>(key[0]) < 128 ? static_cast<int>(key[0]) : -1;
    }
    // Adds one game's figures for a key. The mean is turned back into a sum by its count, so games
    // weigh by their timed presses: 10 presses at 200 ms and 30 at 100 ms make 5000 ms over 40, a
    // mean of 125 and not 150.
    void add_key(std::string_view key, std::int64_t presses, std::int64_t wrong, std::int64_t timed,
                 double mean_ms) {
        const int code = code_of(key);
        key_summary& total = code >= 0 ? by_code[code] : other_keys[std::string(key)];
        if (total.key.empty()) total.key = key;
        total.presses += presses;
        total.wrong += wrong;
        total.timed += timed;
        (code >= 0 ? time_by_code[code] : other_time_ms[std::string(key)]) += mean_ms * timed;
    }
    // The small table serves only when both keys have a code. A pair with one key outside it goes
    // to the map, so a given pair is counted in one place and never in both.
    void add_swap(std::string_view typed, std::string_view expected, std::int64_t times) {
        const int t = code_of(typed), e = code_of(expected);
        if (t >= 0 && e >= 0)
            swaps_by_code[t * 128 + e] += times;
        else
            other_swaps[{std::string(typed), std::string(expected)}] += times;
    }
    // Adds another reader's tables to these. It works on the sums of times, not on means, so it
    // must run before finish is called on either side.
    void merge(const key_tables& other) {
        for (int code = 0; code < 128; ++code) {
            const key_summary& k = other.by_code[code];
            // The zeros keep add_key from touching the times: it brings over the name and the two
            // counts, and the next two lines add the timed presses and their sum. Giving k.timed
            // here as well would count them twice.
            if (!k.key.empty()) add_key(k.key, k.presses, k.wrong, 0, 0);
            by_code[code].timed += k.timed;
            time_by_code[code] += other.time_by_code[code];
        }
        // This loop has to come before the next one: add_key gives a new entry its name, while the
        // plain lookup after it would make one without a name.
        for (const auto& [key, k] : other.other_keys) add_key(key, k.presses, k.wrong, 0, 0);
        for (const auto& [key, k] : other.other_keys) other_keys[key].timed += k.timed;
        for (const auto& [key, ms] : other.other_time_ms) other_time_ms[key] += ms;
        for (std::size_t i = 0; i < swaps_by_code.size(); ++i) swaps_by_code[i] += other.swaps_by_code[i];
        for (const auto& [pair, times] : other.other_swaps) other_swaps[pair] += times;
    }
    // Turns the sums into means and appends keys and swaps to the report. Call it once, after the
    // last merge: it appends without clearing, so a second call would list everything again.
    void finish(progress_report* report) {
        for (int code = 0; code < 128; ++code) {
            key_summary& total = by_code[code];
            if (total.key.empty()) continue;
            if (total.timed > 0) total.mean_ms = time_by_code[code] / total.timed;
            report->keys.push_back(total);
        }
        for (auto& [key, total] : other_keys) {
            if (total.timed > 0) total.mean_ms = other_time_ms[key] / total.timed;
            report->keys.push_back(total);
        }
        // The coded keys come first and the named ones after them, each group in its own order.
        // Sorting by name makes one list of the two, in which a longer name may fall between two
        // single characters.
        std::sort(report->keys.begin(), report->keys.end(),
                  [](const key_summary& a, const key_summary& b) { return a.key < b.key; });
        // Moves the table's pairs into the map, so that all pairs come out in one order, by typed
        // key and then expected key. Plain assignment is enough, because add_swap never puts a
        // pair of two coded keys into the map.
        for (int typed = 0; typed < 128; ++typed)
            for (int code = 0; code < 128; ++code)
                if (swaps_by_code[typed * 128 + code] > 0)
                    other_swaps[{std::string(1, static_cast<char>(typed)),
                                 std::string(1, static_cast<char>(code))}] =
                        swaps_by_code[typed * 128 + code];
        for (const auto& [pair, times] : other_swaps)
            report->swaps.push_back({pair.first, pair.second, times});
        // The most frequent pairs come first, and the sort is stable, so pairs with equal counts
        // keep the map's order and the output is the same from run to run.
        std::stable_sort(report->swaps.begin(), report->swaps.end(),
                         [](const swapped_pair& a, const swapped_pair& b) { return a.times > b.times; });
    }
};

// Takes YYYY-MM-DD and HH:MM out of an ISO time, with a space in place of the character between
// them; seconds and zone are dropped. A text of fewer than 16 characters is returned as it is.
std::string short_date(const std::string& when) {
    return when.size() >= 16 ? when.substr(0, 10) + " " + when.substr(11, 5) : when;
}

// An empty file, a level of 0 and an empty since each set no condition. Dates are compared as
// text, which gives their order in time because year, month and day stand in that order with fixed
// widths; the day of since itself passes.
bool passes(const game_filter& filter, const std::string& file, int level, const std::string& when) {
    if (!filter.file.empty() && upper(filter.file) != upper(file)) return false;
    if (filter.level != 0 && level != filter.level) return false;
    if (!filter.since.empty() && when.substr(0, 10) < filter.since) return false;
    return true;
}

// The best of each file and level, and each file's trend, from the games.
void finish_report(progress_report* report) {
    // The map's order, by file and then by level, becomes the order of report->bests. The maxima
    // are taken one by one, so the best speed and the best accuracy in a row may come from
    // different games.
    std::map<std::pair<std::string, int>, best_summary> bests;
    // Positions in report->games, in rising order, so a file's trend keeps the order the games
    // have in the report.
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
        // Points into report->games, which must not grow or be reordered while these are in use;
        // finish_report only reads it.
        const game_summary* game;
    };
    for (const auto& [file, indexes] : by_file) {
        trend_summary trend;
        trend.file = file;
        std::vector<timed_game> dated;
        for (std::size_t i : indexes) {
            const game_summary& game = report->games[i];
            // Every game gives a point to the sparkline, even one whose time cannot be read; only
            // the weekly figures below need a time.
            trend.wpm.push_back(game.wpm);
            std::int64_t at_s = 0;
            if (parse_iso_time(game.when, &at_s)) dated.push_back({at_s, &game});
        }
        if (!dated.empty()) {
            // Earliest and latest are searched for rather than taken from the two ends, so the
            // windows are right even when the games do not stand in order of time.
            const auto [first, last] =
                std::minmax_element(dated.begin(), dated.end(),
                                    [](const timed_game& a, const timed_game& b) { return a.at_s < b.at_s; });
            const std::int64_t first_s = first->at_s, last_s = last->at_s;
            std::int64_t first_presses = 0, first_wrong = 0, last_presses = 0, last_wrong = 0;
            for (const timed_game& t : dated) {
                // The first window takes in its start and leaves out its end; the last one below
                // does the reverse. Games on days 0, 3 and 10 put days 0 and 3 in the first week
                // and day 10 alone in the last, as day 3 is exactly seven days before it. In a
                // history shorter than a week a game counts in both.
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
            // Neither divisor can be zero: the earliest game lies in the first window and the
            // latest in the last, and an empty dated never gets here.
            trend.first_wpm /= trend.first_games;
            trend.last_wpm /= trend.last_games;
            // Speed is a plain mean over the games, but accuracy comes from the summed presses, so
            // long games weigh more: 10 wrong of 100 and 6 wrong of 300 give 96 per cent, where
            // the mean of the two games would be 94.
            trend.first_accuracy_pct = accuracy(first_presses, first_wrong);
            trend.last_accuracy_pct = accuracy(last_presses, last_wrong);
        }
        report->trends.push_back(std::move(trend));
    }
}

using simdjson::SUCCESS;
using simdjson::dom::element;
using simdjson::dom::object;

// The one way out for a line that does not fit. read_report catches the exception and makes a
// warning of it, so a refused line costs that line and not the report. As it never returns, the
// code after a check may rely on what was checked.
[[noreturn]] void refuse(const std::string& why) { throw std::runtime_error(why); }

// What one reader of lines reuses from line to line.
struct line_scratch {
    // Used as a stack: an object being walked remembers the size it found, pushes its names above
    // that and cuts back to it at the end. An object inside another can thus share the vector
    // without mixing the two sets of names.
    std::vector<std::string_view> names;  // the names of the objects being walked
    struct key_read {
        std::string_view character;
        int presses = 0, wrong = 0, timed = 0;
        double mean_ms = 0;
        std::size_t swaps_end = 0;  // its swaps end here in swaps
    };
    std::vector<key_read> keys;
    // The swaps of all keys in one flat list, typed key and times. A key's share runs from the
    // previous key's swaps_end to its own, which saves a vector for each key.
    std::vector<std::pair<std::string_view, int>> swaps;
};

// Refuses the names from first on in *names if one is there twice, and
// forgets them.
void refuse_names_twice(std::vector<std::string_view>* names, std::size_t first) {
    // Sorting brings equal names side by side, where adjacent_find sees them. Only the part from
    // first on is sorted, so the names of the enclosing objects keep their places below it.
    if (names->size() - first > 1) {
        const auto begin = names->begin() + static_cast<std::ptrdiff_t>(first);
        std::sort(begin, names->end());
        if (const auto twice = std::adjacent_find(begin, names->end()); twice != names->end())
            refuse("the key \"" + std::string(*twice) + "\" twice");
    }
    names->resize(first);
}

// Refuses a key twice in any object in v. The full reader refuses such a
// line too (history.cpp): one reader would take the key's first value, the
// other its last.
void refuse_keys_twice(element v, std::vector<std::string_view>* names) {
    // Goes down through arrays and objects; other kinds of value hold no names and end the
    // descent. A member's name is pushed before its value is entered, and the inner call leaves
    // the vector as long as it found it, so this object's names stay together.
    if (v.type() == simdjson::dom::element_type::ARRAY) {
        for (const element item : simdjson::dom::array(v)) refuse_keys_twice(item, names);
    } else if (v.type() == simdjson::dom::element_type::OBJECT) {
        const std::size_t first = names->size();
        for (const auto [name, value] : object(v)) {
            names->push_back(name);
            refuse_keys_twice(value, names);
        }
        refuse_names_twice(names, first);
    }
}

// An object's members by name, in one walk over it: each known name's value,
// and whether it is there. A name twice, known or not, refuses the line.
template <std::size_t N>
struct fields {
    // value[i] may be read only where present[i] is true; need checks that, and code that takes
    // value directly must look at present first.
    std::array<element, N> value{};
    std::array<bool, N> present{};

    fields(element v, const char* what, const std::array<std::string_view, N>& names, line_scratch* scratch) {
        object o;
        if (v.get_object().get(o) != SUCCESS) refuse(std::string(what) + " is not an object");
        // Taken from the current size and not as 0, for the names below belong to enclosing
        // objects, or were left by an earlier line that was refused halfway; neither may be
        // compared with this object's.
        const std::size_t first = scratch->names.size();
        std::size_t next = 0;  // the keeper writes the names in their order
        for (const auto [name, member] : o) {
            // The search starts at the name after the last one found, so a line in the expected
            // order costs one comparison a member. When that guess fails, as after a field left
            // out, it starts again from 0, so any order is accepted.
            std::size_t i = next < N && names[next] == name ? next : 0;
            while (i < N && names[i] != name) ++i;
            if (i == N) {
                // A field this reader does not know: only its keys are looked at.
                scratch->names.push_back(name);
                refuse_keys_twice(member, &scratch->names);
                continue;
            }
            // Known names are not pushed to scratch->names, so this flag is what catches their
            // repetition; unknown names are compared together after the walk.
            if (present[i]) refuse("the key \"" + std::string(name) + "\" twice");
            present[i] = true;
            value[i] = member;
            next = i + 1;
        }
        refuse_names_twice(&scratch->names, first);
    }
    // For a field that must be there: its absence refuses the line and names the field. The names
    // given must be the array the constructor had, as i indexes both.
    element need(std::size_t i, const std::array<std::string_view, N>& names) const {
        if (!present[i]) refuse("no " + std::string(names[i]));
        return value[i];
    }
};

// A number written with a fraction or exponent, such as 3.0, is refused too, since the parser
// keeps it as a floating-point value. The range is tested on the 64-bit value, before the cast
// could change it.
int whole_of(element v, std::string_view name) {
    std::int64_t n = 0;
    if (v.get_int64().get(n) != SUCCESS || n < INT_MIN || n > INT_MAX)
        refuse(std::string(name) + " is not a whole number of an int's size");
    return static_cast<int>(n);
}
// Whole numbers are accepted as well: the parser turns them into doubles when asked for one.
double number_of(element v, std::string_view name) {
    double n = 0;
    if (v.get_double().get(n) != SUCCESS) refuse(std::string(name) + " is not a number");
    return n;
}
// The view points into the parser's own memory and holds until its next parse. Whatever outlives
// the line must be copied, as the assignments to the strings of game_summary do.
std::string_view text_of(element v, std::string_view name) {
    std::string_view t;
    if (v.get_string().get(t) != SUCCESS) refuse(std::string(name) + " is not a string");
    return t;
}

// Calls each(name, value) for every member of a table by name (the keys,
// the wrong keys, a key's swaps, the files), refusing a name twice.
template <typename F>
void for_each_named(element v, const char* what, line_scratch* scratch, F each) {
    object o;
    if (v.get_object().get(o) != SUCCESS) refuse(std::string(what) + " is not an object");
    std::uint64_t seen[2] = {0, 0};  // names of one 7-bit character, by code
    const std::size_t first = scratch->names.size();
    for (const auto [name, value] : o) {
        // One-character names are checked with a bit each, without storing or sorting them: A has
        // code 65, so it is bit 1 of the second word. Other names are gathered and compared after
        // the walk.
        if (name.size() == 1 && static_cast<unsigned char>(name[0]) < 128) {
            const unsigned code = static_cast<unsigned char>(name[0]);
            const std::uint64_t bit = std::uint64_t{1} << (code % 64);
            if (seen[code / 64] & bit) refuse("the key \"" + std::string(name) + "\" twice");
            seen[code / 64] |= bit;
        } else {
            scratch->names.push_back(name);
        }
        // This runs before the longer names have been compared, so each may only check values or
        // gather them where a refusal throws them away, not change anything lasting. It may walk
        // an inner table with the same scratch, because that walk restores the names it found.
        each(name, value);
    }
    refuse_names_twice(&scratch->names, first);
}

// A history line's fields, in the order the keeper writes them.
enum : std::size_t {
    // These values index line_names, so both lists must change together and in the same order.
    f_format,
    f_when,
    f_version,
    f_where,
    f_kind,
    f_file,
    f_text,
    f_level,
    f_mode,
    f_record,
    f_start_s,
    f_end_s,
    f_ended,
    f_lines,
    f_best_burst,
    f_typed,
    f_wrong_keys,
    f_keys,
    f_files,
    f_listed
};
constexpr std::array<std::string_view, 20> line_names = {
    "format",  "when",  "version", "where", "kind",       "file",  "text",       "level", "mode",  "record",
    "start_s", "end_s", "ended",   "lines", "best_burst", "typed", "wrong_keys", "keys",  "files", "listed"};
constexpr std::array<std::string_view, 2> listing_names = {"template", "names"};
// The members from l_result to l_errors must keep their order: read_game loops from l_pct to
// l_errors and reads everything between as whole numbers.
enum : std::size_t { l_result, l_pct, l_burst, l_average, l_best, l_correct, l_errors, l_measured };
constexpr std::array<std::string_view, 8> shown_line_names = {"result", "pct",     "burst",  "average",
                                                              "best",   "correct", "errors", "measured"};
// net_wpm must stay last, because read_game knows it by that position and not by name.
constexpr std::array<std::string_view, 4> measured_names = {"first_key_s", "enter_s", "gross_wpm", "net_wpm"};
enum : std::size_t { k_presses, k_wrong, k_instead, k_timed, k_median_ms, k_mean_ms };
constexpr std::array<std::string_view, 6> key_names = {"presses", "wrong",     "instead",
                                                       "timed",   "median_ms", "mean_ms"};

// Reads one history line straight into its game's figures and, when the
// filter passes it, adds them to games and its keys to keys: what
// summarise and build_report make of the same line, without the entry in
// between (a history of years is read whole in a moment), each object walked
// once. It takes the lines that from_json_line takes and no others: it
// throws, before it adds anything, when the line lacks a field an entry has,
// holds a value of the wrong kind or a key twice, whether the filter passes
// the line or not.
void read_game(simdjson::dom::parser& parser, const char* line, std::size_t size, const game_filter& filter,
               std::vector<game_summary>* games, key_tables* keys, line_scratch* scratch) {
    // The line lies in the whole history, padded at its end: it is read in place.
    element root;
    // The false tells the parser not to copy the line, which obliges the caller to have
    // SIMDJSON_PADDING readable bytes after it. Later lines or the zeros at the end of padded_file
    // provide them.
    if (const auto error = parser.parse(line, size, false).get(root); error != SUCCESS)
        refuse(simdjson::error_message(error));
    // The elements in doc refer to the document inside parser, so the parser may not be given
    // another line until this function is done. The number of fields is deduced from line_names.
    const fields doc(root, "the line", line_names, scratch);
    auto need = [&](std::size_t i) { return doc.need(i, line_names); };
    if (const int format = whole_of(need(f_format), "format"); format != history_format)
        refuse("format " + std::to_string(format) + " is not known");
    game_summary game;
    game.when = text_of(need(f_when), "when");
    // Some fields are read and their values dropped, here and below. The calls are there for their
    // checks: without them a line would pass that from_json_line refuses.
    text_of(need(f_version), "version");
    text_of(need(f_where), "where");
    game.kind = text_of(need(f_kind), "kind");
    game.file = text_of(need(f_file), "file");
    text_of(need(f_text), "text");
    // Guided practice leaves out the drill's figures: they are read when
    // they are there.
    const bool drill = game.kind != "guided";
    if (drill || doc.present[f_level]) game.level = whole_of(need(f_level), "level");
    game.mode = text_of(need(f_mode), "mode");
    game.record = text_of(need(f_record), "record");
    number_of(need(f_start_s), "start_s");
    number_of(need(f_end_s), "end_s");
    game.ended = text_of(need(f_ended), "ended");
    simdjson::dom::array lines;
    if (need(f_lines).get_array().get(lines) != SUCCESS) refuse("lines is not an array");
    int measured = 0;
    for (const element item : lines) {
        ++game.lines;
        const fields l(item, "a line", shown_line_names, scratch);
        text_of(l.need(l_result, shown_line_names), "result");
        for (std::size_t i = l_pct; i <= l_errors; ++i) {
            if (!drill && !l.present[i]) continue;
            const int figure = whole_of(l.need(i, shown_line_names), shown_line_names[i]);
            // Overwritten line after line, so the last line's average remains as the game's speed,
            // just as summarise takes it from the last entry.
            if (drill && i == l_average) game.wpm = figure;
        }
        if (l.present[l_measured]) {
            const fields m(l.value[l_measured], "measured", measured_names, scratch);
            for (std::size_t i = 0; i < measured_names.size(); ++i) {
                const double value = number_of(m.need(i, measured_names), measured_names[i]);
                // Guided practice has no running average, so the net speeds of its measured lines
                // are added here and divided after the loop: 30, 40 and a line not measured give
                // 35. A drill's measured figures are checked but not used.
                if (!drill && i + 1 == measured_names.size()) {
                    game.wpm += value;
                    ++measured;
                }
            }
        }
    }
    if (measured > 0) game.wpm /= measured;
    if (drill || doc.present[f_best_burst]) {
        const int best_burst = whole_of(need(f_best_burst), "best_burst");
        // In guided practice a figure that is present is still checked, but not kept, as in
        // summarise.
        if (drill) game.best_burst = best_burst;
    }
    if (drill || doc.present[f_typed]) whole_of(need(f_typed), "typed");
    if (drill || doc.present[f_wrong_keys])
        for_each_named(need(f_wrong_keys), "wrong_keys", scratch,
                       [](std::string_view, element count) { whole_of(count, "wrong_keys"); });
    // Cleared before use and not after, because a line refused in the middle leaves its keys and
    // swaps behind.
    scratch->keys.clear();
    scratch->swaps.clear();
    for_each_named(need(f_keys), "keys", scratch, [&](std::string_view character, element value) {
        const fields k(value, "a key", key_names, scratch);
        line_scratch::key_read key;
        key.character = character;
        key.presses = whole_of(k.need(k_presses, key_names), "presses");
        key.wrong = whole_of(k.need(k_wrong, key_names), "wrong");
        for_each_named(k.need(k_instead, key_names), "instead", scratch,
                       [&](std::string_view typed, element times) {
                           scratch->swaps.emplace_back(typed, whole_of(times, "instead"));
                       });
        if (k.present[k_timed]) key.timed = whole_of(k.value[k_timed], "timed");
        // The field must be there but may be null. For the mean that leaves mean_ms at 0, which
        // adds nothing to the sum of times when timed is 0 too.
        if (const element ms = k.need(k_median_ms, key_names); !ms.is_null()) number_of(ms, "median_ms");
        if (const element ms = k.need(k_mean_ms, key_names); !ms.is_null())
            key.mean_ms = number_of(ms, "mean_ms");
        key.swaps_end = scratch->swaps.size();
        game.presses += key.presses;
        game.wrong += key.wrong;
        scratch->keys.push_back(key);
    });
    if (doc.present[f_files])
        for_each_named(doc.value[f_files], "files", scratch,
                       [](std::string_view, element hash) { text_of(hash, "a file's text"); });
    if (doc.present[f_listed]) {
        simdjson::dom::array listed;
        if (doc.value[f_listed].get_array().get(listed) != SUCCESS) refuse("listed is not an array");
        for (const element item : listed) {
            const fields listing(item, "a listing", listing_names, scratch);
            text_of(listing.need(0, listing_names), "template");
            simdjson::dom::array names;
            if (listing.need(1, listing_names).get_array().get(names) != SUCCESS)
                refuse("names is not an array");
            for (const element name : names) text_of(name, "a listed name");
        }
    }
    if (!passes(filter, game.file, game.level, game.when)) return;

    // The line is whole: its keys are added to the tables.
    std::size_t swap = 0;
    // swap is not reset between keys: it walks the flat list once while each key takes its part.
    // If three keys have 2, 0 and 1 swaps, their swaps_end are 2, 2 and 3, and the second key
    // takes none.
    for (const line_scratch::key_read& key : scratch->keys) {
        keys->add_key(key.character, key.presses, key.wrong, key.timed, key.mean_ms);
        for (; swap < key.swaps_end; ++swap)
            keys->add_swap(scratch->swaps[swap].first, key.character, scratch->swaps[swap].second);
    }
    game.date = short_date(game.when);
    game.accuracy_pct = accuracy(game.presses, game.wrong);
    games->push_back(std::move(game));
}

// A whole file in memory with the fast reader's padding after it, read by
// several threads at once: one thread's read of a long history, each page of
// it faulted in and copied in turn, took longer than all of its parsing.
class padded_file {
public:
    bool read(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        struct stat info {};
        // Only a regular file has a size that can be relied on for the buffer; a directory or a
        // pipe is turned down.
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            return false;
        }
        size_ = static_cast<std::size_t>(info.st_size);
        // The buffer is not zeroed first, which would touch every page before the threads do. The
        // reads fill it up to size_, and the padding is set at the end of this function.
        bytes_ = std::make_unique_for_overwrite<char[]>(size_ + simdjson::SIMDJSON_PADDING);
        constexpr std::size_t bytes_a_thread = std::size_t{1} << 20;
        // One thread for each whole MiB, no more than the processor's threads and at most 8: 5.5
        // MiB on twelve threads gives 5. The lower bound of 1 covers small files and a
        // hardware_concurrency of 0, which means unknown.
        const std::size_t threads = std::clamp<std::size_t>(
            std::min<std::size_t>(std::thread::hardware_concurrency(), size_ / bytes_a_thread), 1, 8);
        // Each thread reads a run of the file; a file cut shorter meanwhile
        // ends where the first run found its end.
        std::vector<std::size_t> ends(threads);
        std::vector<char> failed(threads);  // not vector<bool>: each thread writes its own
        // A run ends where the next begins, since both come from the same formula: 10 bytes for 3
        // threads make 0 to 3, 3 to 6 and 6 to 10. The threads therefore write to separate parts
        // of the buffer and need no lock.
        auto read_run = [&](std::size_t index) {
            std::size_t at = size_ * index / threads;
            const std::size_t last = size_ * (index + 1) / threads;
            while (at < last) {
                // pread takes its offset as an argument and leaves the descriptor's position
                // alone, so all threads can share one descriptor. It may return fewer bytes than
                // asked for, hence the loop.
                const ssize_t got = ::pread(fd, bytes_.get() + at, last - at, static_cast<off_t>(at));
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) {
                    // A return of 0 is the end of the file, met early when the file has shrunk;
                    // that is not a failure, and the run just ends short.
                    failed[index] = got < 0 ? 1 : 0;
                    break;
                }
                at += static_cast<std::size_t>(got);
            }
            ends[index] = at;
        };
        std::vector<std::thread> readers;
        for (std::size_t index = 1; index < threads; ++index) readers.emplace_back(read_run, index);
        // The calling thread does the first run itself, so a small file starts no thread at all.
        read_run(0);
        for (std::thread& reader : readers) reader.join();
        ::close(fd);
        for (std::size_t index = 0; index < threads; ++index) {
            if (failed[index]) return false;
            // After a short run there is a gap, and what later runs read does not join on to it,
            // so the contents end here.
            if (ends[index] < size_ * (index + 1) / threads) {
                size_ = ends[index];
                break;
            }
        }
        // The parser reads past the end of the text it is given, so the padding gets defined
        // bytes. It starts at size_ as corrected above, not at the end of the allocation.
        std::memset(bytes_.get() + size_, 0, simdjson::SIMDJSON_PADDING);
        return true;
    }
    const char* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }

private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0;
};

}  // namespace

// Makes the report straight from the file: the whole of it is read into memory and cut into lines,
// several workers turn the lines into games and key tables, and the parts are joined before the
// totals are made. Lines that cannot be read become warnings.
history_report read_report(const history_place& place, const game_filter& filter) {
    history_report result;
    padded_file bytes;
    if (!bytes.read(place.history_file())) {
        result.missing = true;
        return result;
    }
    // Offsets into bytes, without the newline. Nothing is copied, so bytes has to live until the
    // workers are done.
    std::vector<std::pair<std::size_t, std::size_t>> lines;  // start and length
    for (std::size_t start = 0; start < bytes.size();) {
        const void* newline = std::memchr(bytes.data() + start, '\n', bytes.size() - start);
        // A last line without a newline runs to the end of the bytes and is tried like the others;
        // start then goes past the size and ends the loop.
        const std::size_t end =
            newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - bytes.data())
                    : bytes.size();
        lines.emplace_back(start, end - start);
        start = end + 1;
    }

    // Each worker reads a run of lines into a part of its own; the parts are
    // joined in order.
    constexpr std::size_t lines_a_worker = 1024;
    // One worker for each full 1024 lines, from 1 to 8: 5000 lines on eight threads give 4. At
    // least one is needed even for an empty file, because parts[0] gathers the result below.
    const std::size_t workers = std::clamp<std::size_t>(
        std::min<std::size_t>(std::thread::hardware_concurrency(), lines.size() / lines_a_worker), 1, 8);
    struct part {
        std::vector<game_summary> games;
        key_tables keys;
        std::vector<std::string> warnings;
    };
    std::vector<part> parts(workers);
    auto read_part = [&](std::size_t index) {
        const std::size_t first = lines.size() * index / workers, last = lines.size() * (index + 1) / workers;
        part& out = parts[index];
        // Each worker needs a parser and a scratch of its own: a parser holds one document at a
        // time, and the views in the scratch point into it.
        simdjson::dom::parser parser;
        line_scratch scratch;
        for (std::size_t i = first; i < last; ++i) {
            // Empty lines are passed over without a warning but keep their place in lines, so i +
            // 1 is still the line's number in the file.
            if (lines[i].second == 0) continue;
            try {
                read_game(parser, bytes.data() + lines[i].first, lines[i].second, filter, &out.games,
                          &out.keys, &scratch);
            } catch (const std::exception& e) {
                out.warnings.push_back(place.history_file() + ":" + std::to_string(i + 1) +
                                       ": skipped, not a whole history line (" + e.what() + ")");
            }
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t index = 1; index < workers; ++index) threads.emplace_back(read_part, index);
    read_part(0);
    for (std::thread& thread : threads) thread.join();

    progress_report& report = result.report;
    // The parts are taken in the order of their lines, not in the order in which the workers
    // finished, so games and warnings stand as in the file.
    for (std::size_t index = 0; index < workers; ++index) {
        part& p = parts[index];
        std::move(p.games.begin(), p.games.end(), std::back_inserter(report.games));
        result.warnings.insert(result.warnings.end(), p.warnings.begin(), p.warnings.end());
        if (index > 0) parts[0].keys.merge(p.keys);
    }
    // Must follow the last merge, since it divides the summed times. finish_report in turn needs
    // report.games complete.
    parts[0].keys.finish(&report);
    finish_report(&report);
    return result;
}

bool is_iso_date(const std::string& text) {
    // The shape is checked first, so that stoi below meets nothing but digits and cannot throw.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9') return false;
    const std::chrono::year_month_day date{
        std::chrono::year{std::stoi(text.substr(0, 4))},
        std::chrono::month{static_cast<unsigned>(std::stoi(text.substr(5, 2)))},
        std::chrono::day{static_cast<unsigned>(std::stoi(text.substr(8, 2)))}};
    // Checks the calendar as well as the digits: a month 13, or a 30th of February, has the right
    // shape but is not ok.
    return date.ok();
}

bool passes(const game_filter& filter, const history_entry& entry) {
    return passes(filter, entry.file, entry.level, entry.when);
}

// The figures of one game from a full entry. read_game reckons the same from the raw line, so a
// change to one has to be made in the other.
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
        // A drill's lines carry a running figure, so the last one stands for the game. With no
        // lines the speed keeps its initial value.
        if (!entry.lines.empty()) game.wpm = entry.lines.back().average;
        game.best_burst = entry.best_burst;
    } else {
        int measured = 0;
        for (const line_entry& line : entry.lines) {
            // Lines without a measurement are left out of the divisor too; counting them would
            // pull the mean down.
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

// The route for entries already in memory, with the same key_tables and finish_report as
// read_report but in one thread, so there is nothing to merge.
progress_report build_report(const std::vector<history_entry>& entries, const game_filter& filter) {
    progress_report report;
    key_tables keys;
    for (const history_entry& entry : entries) {
        if (!passes(filter, entry)) continue;
        report.games.push_back(summarise(entry));
        for (const auto& [key, counts] : entry.keys) {
            keys.add_key(key, counts.presses, counts.wrong, counts.timed, counts.mean_ms);
            // instead lists what was typed under the key that was wanted, so the outer key is the
            // expected one and comes second.
            for (const auto& [typed, times] : counts.instead) keys.add_swap(typed, key, times);
        }
    }
    keys.finish(&report);
    finish_report(&report);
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
        // At equal rates the key with more errors goes first, as its rate rests on more presses:
        // for 2 of 10 and 4 of 20 both products are 40, and the second leads. If those are equal
        // too, the stable sort keeps the report's order by key.
        return left != right ? left > right : a.wrong > b.wrong;
    });
    if (keys.size() > count) keys.resize(count);
    return keys;
}

// Keys with no timed press are left out, as their mean says nothing. Ties keep the report's order.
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
    // Comes after the named keys, since Enter and Tab are control characters too. The rest would
    // be invisible or upset a terminal, so they are shown by code: the character 27 becomes 0x1B.
    if (key.size() == 1 && (static_cast<unsigned char>(key[0]) < 32 || key[0] == 127)) {
        char code[8];
        std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned char>(key[0]));
        return code;
    }
    return key;
}

std::string sparkline(const std::vector<double>& values, bool unicode, std::size_t width) {
    // Both sets hold eight signs from low to high, because the level worked out below runs from 0
    // to 7.
    static const char* const blocks[8] = {"\u2581", "\u2582", "\u2583", "\u2584",
                                          "\u2585", "\u2586", "\u2587", "\u2588"};
    static const char ascii[] = "_.-=+*#@";
    if (values.empty() || width == 0) return {};
    // More values than characters: each character stands for the mean of a
    // run of them, oldest first.
    std::vector<double> shown;
    // Never more than there are values, so every run below holds at least one and the division by
    // its length is sound.
    const std::size_t count = std::min(width, values.size());
    for (std::size_t i = 0; i < count; ++i) {
        // The runs cover all values without gap or overlap: 10 values in 4 characters are cut at
        // 0, 2, 5, 7 and 10, so their lengths differ by one at most.
        const std::size_t first = values.size() * i / count, last = values.size() * (i + 1) / count;
        double sum = 0;
        for (std::size_t j = first; j < last; ++j) sum += values[j];
        shown.push_back(sum / static_cast<double>(last - first));
    }
    const auto [low, high] = std::minmax_element(shown.begin(), shown.end());
    std::string line;
    for (double value : shown) {
        int level = 3;  // a flat line sits in the middle
        // Stretches the range shown over the eight levels: between 20 and 90 a value of 40 gives
        // 20 / 70 * 7, level 2. With all values equal the divisor would be zero, so level keeps
        // its 3.
        if (*high > *low) level = static_cast<int>(std::lround((value - *low) / (*high - *low) * 7));
        line += unicode ? std::string(blocks[level]) : std::string(1, ascii[level]);
    }
    return line;
}

// Builds the text section by section. The sections on weak keys, slow keys and swaps are left out
// when they have no rows; with no games at all a single sentence replaces everything.
std::string render_tables(const progress_report& report, const table_style& style) {
    if (report.games.empty()) return "No games.\n";
    std::string out;
    // Limited to the games there are, so that the loop's start, the size less shown, cannot wrap
    // below zero.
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
    // bests keeps no kind, so here it is level 0 that marks a row without a best burst, where the
    // table above could ask for the drill kind.
    for (const best_summary& b : report.bests)
        best.rows.push_back({b.file, level_name(b.level), std::to_string(b.games), fixed(b.wpm, 0),
                             fixed(b.accuracy_pct, 1) + " %",
                             b.level == 0 ? "-" : std::to_string(b.best_burst)});
    out += best.render(style.colour);

    out += "\n" + section("Trend (WPM from the first game to the last)", style.colour);
    text_table trend{{"file", "first week", "last week", "WPM"}, {false, false, false, false}, {}};
    // One week's cell as a single text, for example 42 WPM 96.5 % (3 games).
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
        // Takes the first ten at most; they are the most frequent because key_tables::finish has
        // sorted them by count.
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
    // Puts a comma after every cell, so the last column must not go through it: record is appended
    // by hand and followed by the line's end. The order of the calls has to match the heading row.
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
    // All members are made before any reference is taken. ordered_json keeps them in insertion
    // order in a vector, so adding one later could move the others and leave the references below
    // dangling.
    for (const char* name : {"when", "kind", "file", "level", "mode", "wpm", "accuracy", "best_burst",
                             "lines", "presses", "wrong", "ended", "record"})
        object[name] = nullptr;
    json::iterator member = object.begin();
    // Each reference takes the next member, so the names here must follow the order of the list
    // above exactly; a swap would write values under the wrong name without an error.
    json &when = *member++, &kind = *member++, &file = *member++, &level = *member++, &mode = *member++,
         &wpm = *member++, &accuracy = *member++, &best_burst = *member++, &lines = *member++,
         &presses = *member++, &wrong = *member++, &ended = *member++, &record = *member++;
    // Makes these members strings, which get_ref<std::string&> in the loop requires: on a null it
    // would throw. Assigning through that reference also reuses the string's memory from game to
    // game.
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
        // A size of 1 means that only the opening bracket is there, so the first object gets no
        // comma before it. With no games the result is a bracket on each of two lines, still a
        // valid array.
        out += out.size() == 1 ? "\n" : ",\n";
        out += object.dump();
    }
    out += "\n]\n";
    return out;
}

// Writes keys by their label, such as Space or Enter, for people reading a sheet; keys_json gives
// the key itself.
std::string keys_csv(const progress_report& report) {
    std::string out = csv_row({"key", "presses", "wrong", "errors_per_100", "timed", "mean_ms"});
    for (const key_summary& k : report.keys)
        out += csv_row({key_label(k.key), std::to_string(k.presses), std::to_string(k.wrong),
                        fixed(k.errors_per_100(), 1), std::to_string(k.timed), fixed(k.mean_ms, 1)});
    return out;
}

// A key without timed presses gets null as its mean, so that a program does not take it for a time
// of zero. The dump is indented by one space a level.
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
