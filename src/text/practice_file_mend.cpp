// Mending a practice file: its lines are taken apart at every kind of line
// end, made printable ASCII, wrapped to what a practice line holds, and laid
// out again 40 practice lines to a file.
#include "text/practice_file_mend.h"

#include "state/program_state.h"
#include "text/practice_file_check.h"

// The check reads as the game's own loader and buffer do.
using namespace driftkey;

namespace {

constexpr std::size_t line_chars = practice_slot_bytes - 2;  // 78: the Enter and the terminator
constexpr std::size_t tab_columns = 8;
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

std::string trimmed_right(std::string_view text) {
    const std::size_t last = text.find_last_not_of(' ');
    return std::string(last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1));
}

std::string_view trimmed_left(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// The lines of the file, without their line ends: a line feed (with any
// carriage returns before it) ends a line, and so does a carriage return
// alone.
std::vector<std::string_view> lines_of(std::string_view bytes) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\n' && bytes[i] != '\r') continue;
        lines.push_back(bytes.substr(start, i - start));
        if (bytes[i] == '\r') {
            const std::size_t next = bytes.find_first_not_of('\r', i);
            if (next != std::string_view::npos && bytes[next] == '\n') i = next;
        }
        start = i + 1;
    }
    if (start < bytes.size()) lines.push_back(bytes.substr(start));
    return lines;
}

bool is_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t code_point = 0;
        const std::size_t size = utf8_character(text.substr(i), &code_point);
        if (size == 0) return false;
        i += size;
    }
    return true;
}

// The line in printable ASCII: each character by its ASCII like, Tabs as
// blanks to the next column of eight, other control characters left out.
std::string printable_ascii(std::string_view line) {
    const std::string ascii = ascii_likes(line, is_utf8(line) ? "UTF-8" : "CP437");
    std::string out;
    for (const char c : ascii) {
        if (c == '\t') {
            do out += ' ';
            while (out.size() % tab_columns != 0);
        } else if (c >= 0x20 && c < 0x7F) {
            out += c;
        }
    }
    return out;
}

// A line cut in two: what stays, and the rest for the next line.
struct cut_line {
    std::string head;
    std::string rest;
};

// Cuts line (longer than a practice line) at cut, or says why it will not
// do: a head longer than a practice line or empty, an empty rest, or a rest
// that would read as a comment where the line is none.
bool try_cut(const std::string& line, std::size_t cut, bool comment, cut_line* out) {
    std::string head = trimmed_right(std::string_view(line).substr(0, cut));
    const std::string_view rest = trimmed_left(std::string_view(line).substr(cut));
    if (head.empty() || head.size() > line_chars || rest.empty() || (!comment && rest[0] == ';'))
        return false;
    *out = {std::move(head), std::string(rest)};
    return true;
}

// The line wrapped into lines of at most line_chars characters: at the last
// blank that leaves a fit head, else at the last column that does.
std::vector<std::string> wrapped(std::string line) {
    const bool comment = line[0] == ';';
    std::vector<std::string> lines;
    while (line.size() > line_chars) {
        cut_line cut;
        bool found = false;
        for (std::size_t blank = line.rfind(' ', line_chars);
             !found && blank != std::string::npos && blank > 0; blank = line.rfind(' ', blank - 1)) {
            found = try_cut(line, blank, comment, &cut);
        }
        for (std::size_t at = line_chars; !found && at > 0; --at) found = try_cut(line, at, comment, &cut);
        if (!found) cut = {line.substr(0, line_chars), line.substr(line_chars)};
        lines.push_back(std::move(cut.head));
        line = comment && cut.rest[0] != ';' ? "; " + cut.rest : std::move(cut.rest);
    }
    lines.push_back(std::move(line));
    return lines;
}

}  // namespace

line_end_style line_end_style_of(std::string_view bytes) {
    const std::size_t end = bytes.find_first_of("\r\n");
    return end != std::string_view::npos && bytes[end] == '\r' ? line_end_style::crlf : line_end_style::lf;
}

std::vector<std::string> mend_practice_file(std::string_view bytes, line_end_style style) {
    if (bytes.substr(0, byte_order_mark.size()) == byte_order_mark)
        bytes.remove_prefix(byte_order_mark.size());
    const std::string_view line_end = style == line_end_style::crlf ? "\r\n" : "\n";
    std::vector<std::string> files(1);
    int held = 0;
    // Comments go with the practice line after them, into its file.
    std::string comments;
    for (const std::string_view raw : lines_of(bytes)) {
        const std::string line = trimmed_right(printable_ascii(raw));
        if (line.empty()) continue;
        for (const std::string& part : wrapped(line)) {
            if (part[0] == ';') {
                comments.append(part).append(line_end);
                continue;
            }
            if (held == practice_slot_count) {
                files.emplace_back();
                held = 0;
            }
            files.back().append(comments).append(part).append(line_end);
            comments.clear();
            ++held;
        }
    }
    files.back() += comments;
    return files;
}
