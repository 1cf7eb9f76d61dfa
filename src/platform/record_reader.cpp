// Reading key scripts and records (see record.h): each line of a script is
// one command of a table, each with its own reader; a record is a script
// whose first command says so, and one cut short is read to its last whole
// line.
#include <algorithm>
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

namespace pc {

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
    bool first = false;  // the command being read is the script's first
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
std::string_view without_byte_order_mark(std::string_view text) {
    constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
    return text.substr(0, byte_order_mark.size()) == byte_order_mark ? text.substr(byte_order_mark.size())
                                                                     : text;
}

// A moment on the script's clock, from its start: within the year the clock
// may run.
bool parse_moment(const std::string& text, std::uint64_t* at_us) {
    return parse_time(text, max_clock_us, at_us);
}

bool parse_line(parser& p, const std::string& line, std::string* why);

// What a command's reader is given: its name, its one argument when it
// takes one, the rest of its line and its words.
struct command_line {
    const std::string& name;
    const std::string& arg;
    const std::string& rest;
    std::istringstream& words;
};

using command_reader = bool (*)(parser& p, const command_line& c, std::string* why);

bool read_at(parser& p, const command_line& c, std::string* why) {
    std::string moment;
    std::uint64_t at_us = 0;
    if (!(c.words >> moment) || !parse_moment(moment, &at_us)) {
        return *why = "at needs a moment within a year from the start, such as 12.5s", false;
    }
    if (at_us < p.clock_us) {
        return *why = "at " + shown(moment) +
                      " is earlier than the script's clock: the lines are out of time order",
               false;
    }
    std::string command_rest;
    std::getline(c.words, command_rest);
    if (command_rest.find_first_not_of(" \t\r") == std::string::npos) {
        return *why = "at needs a command after its moment", false;
    }
    p.clock_us = at_us;
    return parse_line(p, command_rest, why);
}

bool read_record(parser& p, const command_line& c, std::string* why) {
    long long number = 0;
    if (!p.first) return *why = "record must be the first command", false;
    if (!parse_number(c.arg, 1, INT32_MAX, &number))
        return *why = "record needs its version, a whole number", false;
    if (number != record_version) {
        return *why = "a record of version " + shown(c.arg) + "; this program reads version " +
                      std::to_string(record_version),
               false;
    }
    p.out->record_version = static_cast<int>(number);
    return true;
}

// The head of a record gives each setting once.
bool given_once(bool given, const command_line& c, std::string* why) {
    if (given) *why = c.name + " is given twice";
    return !given;
}

bool read_time(parser& p, const command_line& c, std::string* why) {
    long long number = 0;
    if (!given_once(p.out->start_time_s.has_value(), c, why)) return false;
    if (!parse_number(c.arg, 0, INT32_MAX, &number))
        return *why = "time takes whole seconds since 1970", false;
    p.out->start_time_s = static_cast<std::int32_t>(number);
    return true;
}

bool read_ticks(parser& p, const command_line& c, std::string* why) {
    long long number = 0;
    if (!given_once(p.out->start_ticks.has_value(), c, why)) return false;
    if (!parse_number(c.arg, 0, ticks_per_day - 1, &number))
        return *why = "ticks takes a tick count within a day", false;
    p.out->start_ticks = static_cast<std::int32_t>(number);
    return true;
}

bool read_adapter(parser& p, const command_line& c, std::string* why) {
    adapter detected = adapter::vga;
    if (!given_once(p.out->detected.has_value(), c, why)) return false;
    if (!parse_adapter(c.arg, &detected)) return *why = "unknown adapter " + shown(c.arg), false;
    p.out->detected = detected;
    return true;
}

bool read_game(parser& p, const command_line& c, std::string* why) {
    if (!given_once(p.out->game_args.has_value(), c, why)) return false;
    std::vector<std::string> game_args;
    for (std::size_t at = 0; c.rest.find_first_not_of(" \t\r", at) != std::string::npos;) {
        std::string game_arg;
        if (!parse_quoted_at(c.rest, &at, false, &game_arg, why)) return false;
        game_args.push_back(game_arg);
    }
    p.out->game_args = game_args;
    return true;
}

bool read_stall(parser&, const command_line& c, std::string* why) {
    // A note of the host's: its clock was let off here. The machine's clock
    // never followed it, so a replay has nothing to do.
    std::uint64_t forgiven_us = 0;
    if (!parse_moment(c.arg, &forgiven_us))
        return *why = "stall takes the time the host fell behind, such as 0.35s", false;
    return true;
}

bool read_stop(parser& p, const command_line& c, std::string* why) {
    script_event event;
    event.what = script_event::kind::stop;
    std::string status;
    long long number = 0;
    if (c.words >> status) {
        if (!at_end(c.words) || !parse_number(status, 0, 255, &number))
            return *why = "stop takes a status from 0 to 255", false;
        event.status = static_cast<int>(number);
    }
    p.add(event);
    return true;
}

bool read_end(parser& p, const command_line& c, std::string* why) {
    long long number = 0;
    if (!parse_number(c.arg, INT32_MIN, INT32_MAX, &number))
        return *why = "end takes the program's exit status", false;
    p.out->end_status = static_cast<int>(number);
    p.ended = true;
    return true;
}

bool read_duration(const command_line& c, std::uint64_t* duration_us, std::string* why) {
    if (parse_duration(c.arg, duration_us)) return true;
    return *why = "a duration of at most a day such as 2s or 150ms is expected", false;
}

bool read_wait(parser& p, const command_line& c, std::string* why) {
    std::uint64_t duration_us = 0;
    return read_duration(c, &duration_us, why) && p.move_clock(duration_us, why);
}

bool read_every(parser& p, const command_line& c, std::string* why) {
    return read_duration(c, &p.spacing_us, why);
}

bool read_type(parser& p, const command_line& c, std::string* why) {
    std::string bytes;
    if (!parse_quoted(c.rest, &bytes, why)) return false;
    for (const unsigned char byte : bytes) {
        if (!p.add_key(key_word_for_char(byte), why)) return false;
    }
    return true;
}

bool read_key(parser& p, const command_line& c, std::string* why) {
    bool any = false;
    for (std::string name; c.words >> name; any = true) {
        std::uint16_t word = 0;
        if (!parse_key_name(name, &word)) return *why = "unknown key " + shown(name), false;
        if (!p.add_key(word, why)) return false;
    }
    if (!any) return *why = "key needs at least one key name", false;
    return true;
}

bool read_hold(parser& p, const command_line& c, std::string* why) {
    static const std::pair<const char*, std::uint8_t> holds[] = {
        {"none", 0}, {"right", 1}, {"left", 2}, {"both", 3}};
    for (const auto& [name, flags] : holds) {
        if (c.arg == name) {
            script_event event;
            event.what = script_event::kind::shift;
            event.flags = flags;
            p.add(event);
            return true;
        }
    }
    return *why = "hold takes none, left, right or both", false;
}

bool read_capture(parser& p, const command_line& c, script_event::kind what) {
    script_event event;
    event.what = what;
    event.path = c.arg;
    p.add(event);
    return true;
}

bool read_shot(parser& p, const command_line& c, std::string*) {
    return read_capture(p, c, script_event::kind::shot);
}

bool read_dump(parser& p, const command_line& c, std::string*) {
    return read_capture(p, c, script_event::kind::dump);
}

// A command that takes exactly one argument says what it needs when it has
// none; a second word is a mistake (a file name with a blank, a stray word),
// not something to drop in silence. refused, when given, is the whole
// message for an argument missing or in excess.
struct command {
    const char* name;
    bool one_argument;
    const char* needs;
    const char* refused;
    command_reader read;
};

const command commands[] = {
    {"at", false, nullptr, nullptr, read_at},
    {"record", true, nullptr, "record needs its version, a whole number", read_record},
    {"time", true, "a number", nullptr, read_time},
    {"ticks", true, "a number", nullptr, read_ticks},
    {"adapter", true, "an adapter name", nullptr, read_adapter},
    {"game", false, nullptr, nullptr, read_game},
    {"stall", true, nullptr, "stall takes the time the host fell behind, such as 0.35s", read_stall},
    {"stop", false, nullptr, nullptr, read_stop},
    {"end", true, nullptr, "end takes the program's exit status", read_end},
    {"wait", true, "a duration", nullptr, read_wait},
    {"every", true, "a duration", nullptr, read_every},
    {"type", false, nullptr, nullptr, read_type},
    {"key", false, nullptr, nullptr, read_key},
    {"hold", true, "none, left, right or both", nullptr, read_hold},
    {"shot", true, "a file name", nullptr, read_shot},
    {"dump", true, "a file name", nullptr, read_dump},
};

bool parse_line(parser& p, const std::string& line, std::string* why) {
    std::istringstream words(line);
    std::string name;
    if (!(words >> name)) return true;
    if (p.ended) return *why = "nothing may follow the end of a record", false;
    const command* found = nullptr;
    for (const command& c : commands) {
        if (name == c.name) found = &c;
    }
    if (found == nullptr) return *why = "unknown command " + shown(name), false;
    std::string rest;
    std::getline(words, rest);
    std::istringstream args(rest);
    std::string arg;
    if (found->one_argument) {
        const bool missing = !(args >> arg);
        if (missing || !at_end(args)) {
            if (found->refused != nullptr) return *why = found->refused, false;
            return *why = missing ? name + " needs " + found->needs
                                  : "unexpected words after " + name + " " + shown(arg),
                   false;
        }
    }
    p.first = !p.any_command;
    p.any_command = true;
    return found->read(p, command_line{name, arg, rest, args}, why);
}

// Reads fd to its end into text, refusing more than max_script_bytes of a
// script that is no record.
bool read_bounded(int fd, const std::string& name, std::string* text, std::string* error) {
    text->clear();
    bool record = false;
    char chunk[65536];
    for (;;) {
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return *error = "cannot read " + name + ": " + std::strerror(errno), false;
        if (count == 0) return true;
        if (!record && text->size() + static_cast<std::size_t>(count) > max_script_bytes) {
            if (!begins_as_record(*text)) {
                return *error = "cannot read " + name + ": a script holds at most 1 MiB", false;
            }
            record = true;
        }
        text->append(chunk, static_cast<std::size_t>(count));
    }
}

}  // namespace

// A day of machine time is more than any one wait needs.
bool parse_duration(const std::string& text, std::uint64_t* duration_us) {
    return parse_time(text, day_us, duration_us);
}

bool begins_as_record(std::string_view text) {
    text = without_byte_order_mark(text);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::istringstream words(strip_comment(std::string(text.substr(at, end - at))));
        std::string command;
        if (words >> command) return command == "record";
        at = end + 1;
    }
    return false;
}

std::string replay_mismatch(const script& s, int status, std::uint64_t ended_at_us) {
    if (s.record_version == 0 || !s.cut.empty() || (status == s.end_status && ended_at_us == s.end_us))
        return "";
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

bool parse_script(std::string_view text, script* out, std::string* error) {
    *out = script{};
    parser p{out};
    text = without_byte_order_mark(text);
    int number = 1;
    int last_command = 0;  // the number of the last line with a command
    bool unended_line_dropped = false;
    for (std::size_t at = 0; at < text.size(); ++number) {
        const std::size_t line_end = text.find('\n', at);
        if (line_end == std::string_view::npos && out->record_version != 0) {
            // A record's lines are written whole, each with its line end: a
            // last one without it was cut in the middle (a key word cut
            // short is another key), and is not read.
            unended_line_dropped = true;
            break;
        }
        const std::size_t end = line_end == std::string_view::npos ? text.size() : line_end;
        const std::string line = strip_comment(std::string(text.substr(at, end - at)));
        at = end + 1;
        std::string why;
        if (!parse_line(p, line, &why)) {
            *error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
        if (line.find_first_not_of(" \t\r") != std::string::npos) last_command = number;
    }
    if (out->record_version != 0 && !p.ended) {
        // Cut short: the replay plays to the last line read, and the host
        // stops it a moment later, as a record of its own end would.
        char where[160];
        std::snprintf(where, sizeof where, "the record ends here: line %d, at %.6f s, %s", last_command,
                      static_cast<double>(p.clock_us) / 1e6,
                      unended_line_dropped ? "followed by a line cut in the middle" : "without its end line");
        out->cut = where;
        script_event stop;
        stop.what = script_event::kind::stop;
        stop.status = cut_record_status;
        p.clock_us += cut_record_grace_us;
        p.add(stop);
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

}  // namespace pc
