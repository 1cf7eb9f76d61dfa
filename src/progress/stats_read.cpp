// The report of the history in place: its file read whole with the fast
// JSON reader, its lines on several cores at once.
#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <simdjson.h>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include "progress/stats.h"
#include "progress/stats_tally.h"

namespace progress {

namespace {

using detail::accuracy;
using detail::key_tables;
using detail::passes;
using detail::short_date;

using simdjson::SUCCESS;
using simdjson::dom::element;
using simdjson::dom::object;

[[noreturn]] void refuse(const std::string& why) { throw std::runtime_error(why); }

// What one reader of lines reuses from line to line.
struct line_scratch {
    std::vector<std::string_view> names;  // the names of the objects being walked
    struct key_read {
        std::string_view character;
        int presses = 0, wrong = 0, timed = 0;
        double mean_ms = 0;
        std::size_t swaps_end = 0;  // its swaps end here in swaps
    };
    std::vector<key_read> keys;
    std::vector<std::pair<std::string_view, int>> swaps;
};

// Refuses the names from first on in *names if one is there twice, and
// forgets them.
void refuse_names_twice(std::vector<std::string_view>* names, std::size_t first) {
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
    std::array<element, N> value{};
    std::array<bool, N> present{};

    fields(element v, const char* what, const std::array<std::string_view, N>& names, line_scratch* scratch) {
        object o;
        if (v.get_object().get(o) != SUCCESS) refuse(std::string(what) + " is not an object");
        const std::size_t first = scratch->names.size();
        std::size_t next = 0;  // the keeper writes the names in their order
        for (const auto [name, member] : o) {
            std::size_t i = next < N && names[next] == name ? next : 0;
            while (i < N && names[i] != name) ++i;
            if (i == N) {
                // A field this reader does not know: only its keys are looked at.
                scratch->names.push_back(name);
                refuse_keys_twice(member, &scratch->names);
                continue;
            }
            if (present[i]) refuse("the key \"" + std::string(name) + "\" twice");
            present[i] = true;
            value[i] = member;
            next = i + 1;
        }
        refuse_names_twice(&scratch->names, first);
    }
    element need(std::size_t i, const std::array<std::string_view, N>& names) const {
        if (!present[i]) refuse("no " + std::string(names[i]));
        return value[i];
    }
};

int whole_of(element v, std::string_view name) {
    std::int64_t n = 0;
    if (v.get_int64().get(n) != SUCCESS || n < INT_MIN || n > INT_MAX)
        refuse(std::string(name) + " is not a whole number of an int's size");
    return static_cast<int>(n);
}
double number_of(element v, std::string_view name) {
    double n = 0;
    if (v.get_double().get(n) != SUCCESS) refuse(std::string(name) + " is not a number");
    return n;
}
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
        if (name.size() == 1 && static_cast<unsigned char>(name[0]) < 128) {
            const unsigned code = static_cast<unsigned char>(name[0]);
            const std::uint64_t bit = std::uint64_t{1} << (code % 64);
            if (seen[code / 64] & bit) refuse("the key \"" + std::string(name) + "\" twice");
            seen[code / 64] |= bit;
        } else {
            scratch->names.push_back(name);
        }
        each(name, value);
    }
    refuse_names_twice(&scratch->names, first);
}

// A history line's fields, in the order the keeper writes them.
enum : std::size_t {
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
enum : std::size_t { l_result, l_pct, l_burst, l_average, l_best, l_correct, l_errors, l_measured };
constexpr std::array<std::string_view, 8> shown_line_names = {"result", "pct",     "burst",  "average",
                                                              "best",   "correct", "errors", "measured"};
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
    if (const auto error = parser.parse(line, size, false).get(root); error != SUCCESS)
        refuse(simdjson::error_message(error));
    const fields doc(root, "the line", line_names, scratch);
    auto need = [&](std::size_t i) { return doc.need(i, line_names); };
    if (const int format = whole_of(need(f_format), "format"); format != history_format)
        refuse("format " + std::to_string(format) + " is not known");
    game_summary game;
    game.when = text_of(need(f_when), "when");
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
            if (drill && i == l_average) game.wpm = figure;
        }
        if (l.present[l_measured]) {
            const fields m(l.value[l_measured], "measured", measured_names, scratch);
            for (std::size_t i = 0; i < measured_names.size(); ++i) {
                const double value = number_of(m.need(i, measured_names), measured_names[i]);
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
        if (drill) game.best_burst = best_burst;
    }
    if (drill || doc.present[f_typed]) whole_of(need(f_typed), "typed");
    if (drill || doc.present[f_wrong_keys])
        for_each_named(need(f_wrong_keys), "wrong_keys", scratch,
                       [](std::string_view, element count) { whole_of(count, "wrong_keys"); });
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
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            return false;
        }
        size_ = static_cast<std::size_t>(info.st_size);
        bytes_ = std::make_unique_for_overwrite<char[]>(size_ + simdjson::SIMDJSON_PADDING);
        constexpr std::size_t bytes_a_thread = std::size_t{1} << 20;
        const std::size_t threads = std::clamp<std::size_t>(
            std::min<std::size_t>(std::thread::hardware_concurrency(), size_ / bytes_a_thread), 1, 8);
        // Each thread reads a run of the file; a file cut shorter meanwhile
        // ends where the first run found its end.
        std::vector<std::size_t> ends(threads);
        std::vector<char> failed(threads);  // not vector<bool>: each thread writes its own
        auto read_run = [&](std::size_t index) {
            std::size_t at = size_ * index / threads;
            const std::size_t last = size_ * (index + 1) / threads;
            while (at < last) {
                const ssize_t got = ::pread(fd, bytes_.get() + at, last - at, static_cast<off_t>(at));
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) {
                    failed[index] = got < 0 ? 1 : 0;
                    break;
                }
                at += static_cast<std::size_t>(got);
            }
            ends[index] = at;
        };
        std::vector<std::thread> readers;
        for (std::size_t index = 1; index < threads; ++index) readers.emplace_back(read_run, index);
        read_run(0);
        for (std::thread& reader : readers) reader.join();
        ::close(fd);
        for (std::size_t index = 0; index < threads; ++index) {
            if (failed[index]) return false;
            if (ends[index] < size_ * (index + 1) / threads) {
                size_ = ends[index];
                break;
            }
        }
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

history_report read_report(const history_place& place, const game_filter& filter) {
    history_report result;
    padded_file bytes;
    if (!bytes.read(place.history_file())) {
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
        line_scratch scratch;
        for (std::size_t i = first; i < last; ++i) {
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
