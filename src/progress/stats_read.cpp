// The report of the history in place: its file read whole with the fast
// JSON reader, its lines on several cores at once.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <simdjson.h>
#include <stdexcept>
#include <thread>
#include <utility>

#include "progress/stats.h"
#include "progress/stats_tally.h"

namespace progress {

namespace {

using detail::accuracy;
using detail::key_tables;
using detail::passes;
using detail::short_date;

// Reads one history line straight into its game's figures and, when the
// filter passes it, adds them to games and its keys to keys: what
// summarise and build_report make of the same line, without the entry in
// between (a history of years is read whole in a moment). The line must be a
// history entry as from_json_line has it; the reader throws when it lacks a
// field every game has or holds a value of the wrong kind.
void read_game(simdjson::dom::parser& parser, const char* line, std::size_t size, const game_filter& filter,
               std::vector<game_summary>* games, key_tables* keys) {
    using simdjson::SUCCESS;
    using simdjson::dom::element;
    using simdjson::dom::object;
    auto fail = [](const std::string& why) { throw std::runtime_error(why); };
    auto as_object = [&](element v, const std::string& name) {
        object o;
        if (v.get_object().get(o) != SUCCESS) fail(name + " is not an object");
        return o;
    };
    auto field = [&](const object& o, const char* name) {
        element v;
        if (o[name].get(v) != SUCCESS) fail(std::string("no ") + name);
        return v;
    };
    auto whole_of = [&](element v, const std::string& name) {
        std::int64_t n = 0;
        if (v.get_int64().get(n) != SUCCESS || n < INT_MIN || n > INT_MAX)
            fail(name + " is not a whole number of an int's size");
        return static_cast<int>(n);
    };
    auto number_of = [&](element v, const std::string& name) {
        double n = 0;
        if (v.get_double().get(n) != SUCCESS) fail(name + " is not a number");
        return n;
    };
    auto whole = [&](const object& o, const char* name) { return whole_of(field(o, name), name); };
    auto text = [&](const object& o, const char* name) {
        std::string_view t;
        if (field(o, name).get_string().get(t) != SUCCESS) fail(std::string(name) + " is not a string");
        return std::string(t);
    };
    // The line lies in the whole history, padded at its end: it is read in place.
    const object doc = as_object(parser.parse(line, size, false), "the line");
    if (const int format = whole(doc, "format"); format != history_format)
        fail("format " + std::to_string(format) + " is not known");
    game_summary game;
    game.when = text(doc, "when");
    game.kind = text(doc, "kind");
    game.file = text(doc, "file");
    game.mode = text(doc, "mode");
    game.ended = text(doc, "ended");
    game.record = text(doc, "record");
    number_of(field(doc, "start_s"), "start_s");
    number_of(field(doc, "end_s"), "end_s");
    const bool drill = game.kind != "guided";
    if (element level; drill || doc["level"].get(level) == SUCCESS) game.level = whole(doc, "level");
    if (drill) {
        game.best_burst = whole(doc, "best_burst");
        whole(doc, "typed");
    }
    simdjson::dom::array lines;
    if (field(doc, "lines").get_array().get(lines) != SUCCESS) fail("lines is not an array");
    int measured = 0;
    for (const element item : lines) {
        ++game.lines;
        const object l = as_object(item, "a line");
        if (drill) {
            game.wpm = whole(l, "average");
        } else if (element m; l["measured"].get(m) == SUCCESS) {
            game.wpm += number_of(field(as_object(m, "measured"), "net_wpm"), "net_wpm");
            ++measured;
        }
    }
    if (measured > 0) game.wpm /= measured;
    const object key_table = as_object(field(doc, "keys"), "keys");
    if (!passes(filter, game.file, game.level, game.when)) return;
    game.date = short_date(game.when);
    for (const auto [character, entry] : key_table) {
        const object k = as_object(entry, "a key");
        const int presses = whole(k, "presses"), wrong = whole(k, "wrong");
        game.presses += presses;
        game.wrong += wrong;
        int timed = 0;
        if (element t; k["timed"].get(t) == SUCCESS) timed = whole_of(t, "timed");
        const element mean = field(k, "mean_ms");
        keys->add_key(character, presses, wrong, timed, mean.is_null() ? 0 : number_of(mean, "mean_ms"));
        for (const auto [typed, times] : as_object(field(k, "instead"), "instead"))
            keys->add_swap(typed, character, whole_of(times, "instead"));
    }
    game.accuracy_pct = accuracy(game.presses, game.wrong);
    games->push_back(std::move(game));
}

}  // namespace

history_report read_report(const history_place& place, const game_filter& filter) {
    history_report result;
    simdjson::padded_string bytes;
    if (simdjson::padded_string::load(place.history_file()).get(bytes) != simdjson::SUCCESS) {
        result.missing = true;
        return result;
    }
    std::vector<std::pair<std::size_t, std::size_t>> lines;  // start and length
    for (std::size_t start = 0; start < bytes.size();) {
        const void* newline = std::memchr(bytes.data() + start, '\n', bytes.size() - start);
        const std::size_t end =
            newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - bytes.data())
                    : bytes.size();
        lines.emplace_back(start, end - start);
        start = end + 1;
    }

    // Each worker reads a run of lines into a part of its own; the parts are
    // joined in order.
    constexpr std::size_t lines_a_worker = 1024;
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
        simdjson::dom::parser parser;
        for (std::size_t i = first; i < last; ++i) {
            if (lines[i].second == 0) continue;
            try {
                read_game(parser, bytes.data() + lines[i].first, lines[i].second, filter, &out.games,
                          &out.keys);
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
    for (std::size_t index = 0; index < workers; ++index) {
        part& p = parts[index];
        std::move(p.games.begin(), p.games.end(), std::back_inserter(report.games));
        result.warnings.insert(result.warnings.end(), p.warnings.begin(), p.warnings.end());
        if (index > 0) parts[0].keys.merge(p.keys);
    }
    parts[0].keys.finish(&report);
    detail::finish_report(&report);
    return result;
}

}  // namespace progress
