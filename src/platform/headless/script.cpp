// Parsing the simulator's key script into a timeline of events.
#include "platform/headless/script.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

#include "platform/scancodes.h"

namespace pc::sim {

namespace {

struct parser {
    script* out;
    std::uint64_t clock_us = 0;
    std::uint64_t spacing_us = 100'000;

    void add(script_event event) {
        event.at_us = clock_us;
        out->events.push_back(std::move(event));
    }
    void add_key(std::uint16_t word) {
        script_event event;
        event.word = word;
        add(event);
        clock_us += spacing_us;
    }
};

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

// The bytes of a double-quoted text with C escapes; rest is what follows it.
bool parse_quoted(const std::string& text, std::string* bytes, std::string* why) {
    std::size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos || text[i] != '"') return *why = "a text in double quotes is expected", false;
    for (++i; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            if (text.find_first_not_of(" \t\r", i + 1) != std::string::npos) {
                return *why = "unexpected words after the closing quote", false;
            }
            return true;
        }
        if (c != '\\') {
            *bytes += c;
            continue;
        }
        if (++i == text.size()) break;
        switch (text[i]) {
            case 'r': *bytes += '\r'; break;
            case 'n': *bytes += '\r'; break;  // a line end is typed with Enter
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
            default: return *why = std::string("unknown escape \\") + text[i], false;
        }
    }
    return *why = "the closing quote is missing", false;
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

bool parse_line(parser& p, const std::string& line, std::string* why) {
    std::istringstream words(line);
    std::string command;
    if (!(words >> command)) return true;
    std::string rest;
    std::getline(words, rest);
    std::istringstream args(rest);
    std::string arg;

    if (command == "wait" || command == "every") {
        std::uint64_t duration_us = 0;
        if (!(args >> arg) || !parse_duration(arg, &duration_us))
            return *why = "a duration such as 2s or 150ms is expected", false;
        if (command == "wait")
            p.clock_us += duration_us;
        else
            p.spacing_us = duration_us;
    } else if (command == "type") {
        std::string bytes;
        if (!parse_quoted(rest, &bytes, why)) return false;
        for (unsigned char c : bytes) p.add_key(key_word_for_char(c));
    } else if (command == "key") {
        bool any = false;
        while (args >> arg) {
            std::uint16_t word = 0;
            if (!parse_key_name(arg, &word)) return *why = "unknown key " + arg, false;
            p.add_key(word);
            any = true;
        }
        if (!any) return *why = "key needs at least one key name", false;
    } else if (command == "hold") {
        static const std::pair<const char*, std::uint8_t> holds[] = {
            {"none", 0}, {"right", 1}, {"left", 2}, {"both", 3}};
        args >> arg;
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
        if (!(args >> arg)) return *why = command + " needs a file name", false;
        script_event event;
        event.what = command == "shot" ? script_event::kind::shot : script_event::kind::dump;
        event.path = arg;
        p.add(event);
    } else {
        return *why = "unknown command " + command, false;
    }
    return true;
}

}  // namespace

bool parse_duration(const std::string& text, std::uint64_t* duration_us) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // A day of machine time is more than any script needs; beyond it lie
    // values that no clock holds.
    if (end == text.c_str() || !(value >= 0 && value <= 86'400e6)) return false;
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
    *duration_us = static_cast<std::uint64_t>(value * scale + 0.5);
    return true;
}

bool parse_script(const std::string& text, script* out, std::string* error) {
    *out = script{};
    parser p{out};
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::string why;
        if (!parse_line(p, strip_comment(line), &why)) {
            *error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
    }
    out->end_us = p.clock_us;
    return true;
}

}  // namespace pc::sim
