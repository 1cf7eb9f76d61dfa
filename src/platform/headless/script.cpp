// Parsing the simulator's key script into a timeline of events.
#include "platform/headless/script.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/record.h"
#include "platform/scancodes.h"

namespace pc::sim {

namespace {

constexpr std::uint64_t day_us = 86'400'000'000;
// The script's clock stays within a year: far beyond any script, and far
// below where the machine's clock (and the idle time after the script) wraps.
constexpr std::uint64_t max_clock_us = 365 * day_us;

struct parser {
    script* out;
    std::uint64_t clock_us = 0;
    std::uint64_t spacing_us = 100'000;
    bool any_command = false;
    bool ended = false;

    void add(script_event event) {
        event.at_us = clock_us;
        out->events.push_back(std::move(event));
    }
    // Moves the clock on; false when that would take it past its limit.
    bool move_clock(std::uint64_t duration_us, std::string* why) {
        if (duration_us > max_clock_us - clock_us) {
            return *why = "the script's clock would pass a year", false;
        }
        clock_us += duration_us;
        return true;
    }
    bool add_key(std::uint16_t word, std::string* why) {
        script_event event;
        event.word = word;
        add(event);
        return move_clock(spacing_us, why);
    }
};

// A word of the script as a message shows it: bytes that are not printable
// ASCII (a byte-order mark, a control character) as \xNN.
std::string shown(const std::string& word) {
    std::string out;
    for (const unsigned char c : word) {
        if (c >= 32 && c < 127) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// True when nothing but blanks is left of args.
bool at_end(std::istringstream& args) {
    std::string extra;
    return !(args >> extra);
}

// Drops a '#' comment that stands outside double quotes.
std::string strip_comment(const std::string& line) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && quoted)
            ++i;
        else if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == '#' && !quoted)
            return line.substr(0, i);
    }
    return line;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The bytes of a double-quoted text with C escapes that starts at or after
// *at (past blanks); *at is left just after its closing quote. typed: \n is
// the Enter key's \r, as a line end is typed.
bool parse_quoted_at(const std::string& text, std::size_t* at, bool typed, std::string* bytes,
                     std::string* why) {
    std::size_t i = text.find_first_not_of(" \t", *at);
    if (i == std::string::npos || text[i] != '"') return *why = "a text in double quotes is expected", false;
    for (++i; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            *at = i + 1;
            return true;
        }
        if (c != '\\') {
            *bytes += c;
            continue;
        }
        if (++i == text.size()) break;
        switch (text[i]) {
            case 'r': *bytes += '\r'; break;
            case 'n': *bytes += typed ? '\r' : '\n'; break;
            case 'e': *bytes += '\x1b'; break;
            case 't': *bytes += '\t'; break;
            case 'b': *bytes += '\b'; break;
            case '\\': *bytes += '\\'; break;
            case '"': *bytes += '"'; break;
            case 'x': {
                const int high = i + 1 < text.size() ? hex_value(text[i + 1]) : -1;
                const int low = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
                if (high < 0 || low < 0) return *why = "\\x needs two hex digits", false;
                *bytes += static_cast<char>(high * 16 + low);
                i += 2;
                break;
            }
            default: return *why = "unknown escape \\" + shown(text.substr(i, 1)), false;
        }
    }
    return *why = "the closing quote is missing", false;
}

// A line's one double-quoted text, and nothing after it.
bool parse_quoted(const std::string& text, std::string* bytes, std::string* why) {
    std::size_t at = 0;
    if (!parse_quoted_at(text, &at, true, bytes, why)) return false;
    if (text.find_first_not_of(" \t\r", at) != std::string::npos) {
        return *why = "unexpected words after the closing quote", false;
    }
    return true;
}

// Parses a whole number from min to max.
bool parse_number(const std::string& text, long long min, long long max, long long* value) {
    char* end = nullptr;
    errno = 0;
    *value = std::strtoll(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && errno == 0 && *value >= min && *value <= max;
}

bool parse_key_name(const std::string& name, std::uint16_t* word) {
    if (name.size() == 1) {
        *word = key_word_for_char(static_cast<unsigned char>(name[0]));
        return true;
    }
    if (name.size() > 2 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(name.c_str() + 2, &end, 16);
        if (*end != '\0' || value > 0xFFFF) return false;
        *word = static_cast<std::uint16_t>(value);
        return true;
    }
    return key_word_for_name(name, word);
}

bool parse_moment(const std::string& text, std::uint64_t* at_us);

bool parse_line(parser& p, const std::string& line, std::string* why) {
    std::istringstream words(line);
    std::string command;
    if (!(words >> command)) return true;
    if (p.ended) return *why = "nothing may follow the end of a record", false;
    const bool first = !p.any_command;
    p.any_command = true;
    std::string rest;
    std::getline(words, rest);
    std::istringstream args(rest);
    std::string arg;
    // The commands of one argument: a second one is a mistake (a file name
    // with a blank, a stray word), not something to drop in silence.
    const auto one_argument = [&](const char* what) {
        if (!(args >> arg)) return *why = command + " needs " + what, false;
        if (!at_end(args)) return *why = "unexpected words after " + command + " " + shown(arg), false;
        return true;
    };

    // The head of a record: each setting once.
    const auto setting_once = [&](bool given) {
        if (given) return *why = command + " is given twice", false;
        return one_argument(command == "adapter" ? "an adapter name" : "a number");
    };
    long long number = 0;

    if (command == "at") {
        std::uint64_t at_us = 0;
        if (!(args >> arg) || !parse_moment(arg, &at_us)) {
            return *why = "at needs a moment within a year from the start, such as 12.5s", false;
        }
        if (at_us < p.clock_us) {
            return *why = "at " + shown(arg) +
                          " is earlier than the script's clock: the lines are out of time order",
                   false;
        }
        std::string command_rest;
        std::getline(args, command_rest);
        if (command_rest.find_first_not_of(" \t\r") == std::string::npos) {
            return *why = "at needs a command after its moment", false;
        }
        p.clock_us = at_us;
        return parse_line(p, command_rest, why);
    } else if (command == "record") {
        if (!first) return *why = "record must be the first command", false;
        if (!one_argument("its version") || !parse_number(arg, 1, INT32_MAX, &number)) {
            return *why = "record needs its version, a whole number", false;
        }
        if (number != record_version) {
            return *why = "a record of version " + shown(arg) + "; this program reads version " +
                          std::to_string(record_version),
                   false;
        }
        p.out->record_version = static_cast<int>(number);
    } else if (command == "time") {
        if (!setting_once(p.out->start_time_s.has_value())) return false;
        if (!parse_number(arg, 0, INT32_MAX, &number))
            return *why = "time takes whole seconds since 1970", false;
        p.out->start_time_s = static_cast<std::int32_t>(number);
    } else if (command == "ticks") {
        if (!setting_once(p.out->start_ticks.has_value())) return false;
        if (!parse_number(arg, 0, ticks_per_day - 1, &number)) {
            return *why = "ticks takes a tick count within a day", false;
        }
        p.out->start_ticks = static_cast<std::int32_t>(number);
    } else if (command == "adapter") {
        adapter detected = adapter::vga;
        if (!setting_once(p.out->detected.has_value())) return false;
        if (!parse_adapter(arg, &detected)) return *why = "unknown adapter " + shown(arg), false;
        p.out->detected = detected;
    } else if (command == "game") {
        if (p.out->game_args) return *why = "game is given twice", false;
        std::vector<std::string> game_args;
        for (std::size_t at = 0; rest.find_first_not_of(" \t\r", at) != std::string::npos;) {
            std::string game_arg;
            if (!parse_quoted_at(rest, &at, false, &game_arg, why)) return false;
            game_args.push_back(game_arg);
        }
        p.out->game_args = game_args;
    } else if (command == "stall") {
        // A note of the host's: its clock was let off here. The machine's
        // clock never followed it, so a replay has nothing to do.
        std::uint64_t forgiven_us = 0;
        if (!one_argument("a duration") || !parse_moment(arg, &forgiven_us)) {
            return *why = "stall takes the time the host fell behind, such as 0.35s", false;
        }
    } else if (command == "stop") {
        script_event event;
        event.what = script_event::kind::stop;
        if (args >> arg) {
            if (!at_end(args) || !parse_number(arg, 0, 255, &number))
                return *why = "stop takes a status from 0 to 255", false;
            event.status = static_cast<int>(number);
        }
        p.add(event);
    } else if (command == "end") {
        if (!one_argument("the program's exit status") || !parse_number(arg, INT32_MIN, INT32_MAX, &number)) {
            return *why = "end takes the program's exit status", false;
        }
        p.out->end_status = static_cast<int>(number);
        p.ended = true;
    } else if (command == "wait" || command == "every") {
        std::uint64_t duration_us = 0;
        if (!one_argument("a duration")) return false;
        if (!parse_duration(arg, &duration_us)) {
            return *why = "a duration of at most a day such as 2s or 150ms is expected", false;
        }
        if (command == "every") {
            p.spacing_us = duration_us;
        } else if (!p.move_clock(duration_us, why)) {
            return false;
        }
    } else if (command == "type") {
        std::string bytes;
        if (!parse_quoted(rest, &bytes, why)) return false;
        for (unsigned char c : bytes) {
            if (!p.add_key(key_word_for_char(c), why)) return false;
        }
    } else if (command == "key") {
        bool any = false;
        while (args >> arg) {
            std::uint16_t word = 0;
            if (!parse_key_name(arg, &word)) return *why = "unknown key " + shown(arg), false;
            if (!p.add_key(word, why)) return false;
            any = true;
        }
        if (!any) return *why = "key needs at least one key name", false;
    } else if (command == "hold") {
        static const std::pair<const char*, std::uint8_t> holds[] = {
            {"none", 0}, {"right", 1}, {"left", 2}, {"both", 3}};
        if (!one_argument("none, left, right or both")) return false;
        for (const auto& [name, flags] : holds) {
            if (arg == name) {
                script_event event;
                event.what = script_event::kind::shift;
                event.flags = flags;
                p.add(event);
                return true;
            }
        }
        return *why = "hold takes none, left, right or both", false;
    } else if (command == "shot" || command == "dump") {
        if (!one_argument("a file name")) return false;
        script_event event;
        event.what = command == "shot" ? script_event::kind::shot : script_event::kind::dump;
        event.path = arg;
        p.add(event);
    } else {
        return *why = "unknown command " + shown(command), false;
    }
    return true;
}

// Reads fd to its end into text, refusing more than max_script_bytes.
bool read_bounded(int fd, const std::string& name, std::string* text, std::string* error) {
    text->clear();
    char chunk[65536];
    for (;;) {
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return *error = "cannot read " + name + ": " + std::strerror(errno), false;
        if (count == 0) return true;
        if (text->size() + static_cast<std::size_t>(count) > max_script_bytes) {
            return *error = "cannot read " + name + ": a script holds at most 1 MiB", false;
        }
        text->append(chunk, static_cast<std::size_t>(count));
    }
}

}  // namespace

namespace {
// A time in seconds, milliseconds or microseconds, of at most limit_us once
// its unit is applied.
bool parse_time(const std::string& text, std::uint64_t limit_us, std::uint64_t* duration_us) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !(value >= 0)) return false;
    const std::string unit = end;
    double scale = 0;
    if (unit == "s")
        scale = 1e6;
    else if (unit == "ms")
        scale = 1e3;
    else if (unit == "us")
        scale = 1;
    else
        return false;
    // The limit holds for the time in its unit, so no count of seconds
    // slips past it.
    const double scaled_us = value * scale;
    if (!(scaled_us <= static_cast<double>(limit_us))) return false;
    *duration_us = static_cast<std::uint64_t>(scaled_us + 0.5);
    return true;
}

// An editor may put a byte-order mark in front of the first line.
std::string without_byte_order_mark(const std::string& text) {
    static const std::string byte_order_mark = "\xEF\xBB\xBF";
    return text.rfind(byte_order_mark, 0) == 0 ? text.substr(byte_order_mark.size()) : text;
}

// A moment on the script's clock, from its start: within the year the clock
// may run.
bool parse_moment(const std::string& text, std::uint64_t* at_us) {
    return parse_time(text, max_clock_us, at_us);
}
}  // namespace

// A day of machine time is more than any one wait needs.
bool parse_duration(const std::string& text, std::uint64_t* duration_us) {
    return parse_time(text, day_us, duration_us);
}

bool begins_as_record(const std::string& text) {
    std::istringstream lines(without_byte_order_mark(text));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(strip_comment(line));
        std::string command;
        if (words >> command) return command == "record";
    }
    return false;
}

std::string replay_mismatch(const script& s, int status, std::uint64_t ended_at_us) {
    if (s.record_version == 0 || (status == s.end_status && ended_at_us == s.end_us)) return "";
    char line[200];
    std::snprintf(
        line, sizeof line,
        "the replay went another way: the program ended with status %d at %.6f s, the record with %d at "
        "%.6f s",
        status, static_cast<double>(ended_at_us) / 1e6, s.end_status, static_cast<double>(s.end_us) / 1e6);
    return line;
}

std::vector<input_event> input_events(const script& s) {
    std::vector<input_event> events;
    for (const script_event& event : s.events) {
        input_event input;
        input.at_us = event.at_us;
        switch (event.what) {
            case script_event::kind::key: input.what = input_event::kind::key; break;
            case script_event::kind::shift: input.what = input_event::kind::shift; break;
            case script_event::kind::stop: input.what = input_event::kind::stop; break;
            case script_event::kind::shot:
            case script_event::kind::dump: continue;
        }
        input.word = event.word;
        input.flags = event.flags;
        input.status = event.status;
        events.push_back(input);
    }
    return events;
}

bool parse_script(const std::string& text, script* out, std::string* error) {
    *out = script{};
    parser p{out};
    std::istringstream lines(without_byte_order_mark(text));
    std::string line;
    int number = 1;
    for (; std::getline(lines, line); ++number) {
        std::string why;
        if (!parse_line(p, strip_comment(line), &why)) {
            // A record's last line with no line end was cut off, most likely.
            if (out->record_version != 0 && lines.eof() && !text.empty() && text.back() != '\n') {
                why = "the record is truncated here (" + why + ")";
            }
            *error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
    }
    if (out->record_version != 0 && !p.ended) {
        // Named by the line where the end should stand, as every refusal names one.
        *error = "line " + std::to_string(number) + ": the record is truncated: its end line is missing";
        return false;
    }
    out->end_us = p.clock_us;
    return true;
}

bool read_script_file(const std::string& name, std::string* text, std::string* error) {
    const bool from_stdin = name == "-";
    const std::string shown_name = from_stdin ? "standard input" : name;
    const int fd = from_stdin ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return *error = "cannot read " + shown_name + ": " + std::strerror(errno), false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0;
    if (!ok) {
        *error = "cannot read " + shown_name + ": " + std::strerror(errno);
    } else if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode)) {
        // A directory reads as nothing and a device may never end: neither is a script.
        ok = false;
        *error = "cannot read " + shown_name + ": not a file or a pipe";
    } else {
        ok = read_bounded(fd, shown_name, text, error);
    }
    if (!from_stdin) ::close(fd);
    return ok;
}

}  // namespace pc::sim
