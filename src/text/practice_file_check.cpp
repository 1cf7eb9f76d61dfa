// The practice file check: walks the file's bytes piece by piece as the
// game's text-mode fgets hands them to the loader (at most 79 characters, up
// to and with a line end, carriage returns dropped, the file ended by a
// Ctrl-Z), judges each piece by the loader's own verdict, and says of each
// pitfall where it stands in the file. What lies past the point where the
// loader stops is only counted, so a file of any size costs one pass.
#include "text/practice_file_check.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <iconv.h>
#include <locale.h>
#include <utility>

#include "state/program_state.h"
#include "text/practice_file.h"

// The check reads as the game's own loader and buffer do.
using namespace driftkey;

namespace {

constexpr char ctrl_z = 0x1A;
// fgets(piece, 80) reads at most 79 characters.
constexpr std::size_t piece_chars = practice_slot_bytes - 1;
// The most of a line a warning quotes: what a screen line shows of it.
constexpr std::size_t quote_chars = 78;
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// The C.UTF-8 locale for the character conversions, whatever the program's
// own locale is: transliteration and UTF-8 decoding depend on it.
class in_utf8_locale {
public:
    in_utf8_locale() : saved_(uselocale(utf8())) {}
    ~in_utf8_locale() { uselocale(saved_); }
    in_utf8_locale(const in_utf8_locale&) = delete;
    in_utf8_locale& operator=(const in_utf8_locale&) = delete;

private:
    // Null when the locale is missing: uselocale(nullptr) changes nothing.
    static locale_t utf8() {
        static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return locale;
    }
    locale_t saved_;
};

// A converter from a character set to ASCII likes, for one conversion.
class ascii_converter {
public:
    explicit ascii_converter(const char* charset) : converter_(iconv_open("ASCII//TRANSLIT", charset)) {}
    ~ascii_converter() {
        if (opened()) iconv_close(converter_);
    }
    ascii_converter(const ascii_converter&) = delete;
    ascii_converter& operator=(const ascii_converter&) = delete;
    bool opened() const { return converter_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return converter_; }

private:
    iconv_t converter_;
};

std::string count_of(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "5", "5 and 9", "5, 9 and 12".
std::string listed(const std::vector<std::size_t>& numbers) {
    std::string text;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0) text += i + 1 == numbers.size() ? " and " : ", ";
        text += std::to_string(numbers[i]);
    }
    return text;
}

// "the 1 line after it is never read", "the 3 lines after it are never read".
std::string never_read_phrase(std::size_t count, const char* where) {
    return "the " + count_of(count, "line ", "lines ") + where + (count == 1 ? " is" : " are") +
           " never read";
}

std::string quoted(char c) { return "'" + shown_text(std::string_view(&c, 1)) + "'"; }

// One piece as the loader is handed it.
struct piece {
    char text[practice_slot_bytes];
    std::size_t size;       // characters read, NUL bytes among them
    std::size_t begin;      // the file offset it was read from
    std::size_t line;       // the file's line it stands on
    std::size_t column;     // of its first character, carriage returns not counted
    bool carriage_returns;  // whether any were dropped from it
    bool ends_line() const { return size > 0 && text[size - 1] == '\n'; }
    // As the loader sees it: up to the first NUL.
    std::size_t length() const { return std::strlen(text); }
};

class file_walk {
public:
    file_walk(std::string_view bytes, report_charset charset, practice_file_report* report)
        : bytes_(bytes),
          charset_(charset),
          report_(report),
          ctrl_z_at_(bytes.find(ctrl_z)),
          stream_end_(ctrl_z_at_ == std::string_view::npos ? bytes.size() : ctrl_z_at_) {}

    void run() {
        piece p{};
        bool full = false;
        while (!full) {
            if (!read_piece(&p)) break;
            if (p.column == 1) explain_lone_carriage_returns(p);
            const practice_piece_use use = judge_practice_piece(p.text);
            if (use != practice_piece_use::comment) tell_skipped_pieces();
            if (use == practice_piece_use::text_end) {
                explain_text_end(p);
                break;
            }
            if (use == practice_piece_use::comment) {
                explain_comment(p);
            } else {
                explain_held(p);
                full = report_->held.size() == static_cast<std::size_t>(practice_slot_count);
            }
        }
        tell_skipped_pieces();
        if (full) explain_unread_rest();
        explain_ctrl_z();
        if (report_->held.empty()) {
            warn(0, "the file holds no practice line: a game ends at once, with an empty report");
        }
    }

private:
    void warn(std::size_t line, std::string message) {
        report_->warnings.push_back({line, std::move(message)});
    }

    // Reads the next piece from at_ as fgets does; false at the end of the text.
    bool read_piece(piece* p) {
        p->begin = at_;
        p->line = line_;
        p->column = column_ + 1;
        if (at_ >= stream_end_) return false;
        std::size_t count = 0;
        // Most pieces hold no carriage return: they are taken whole.
        const char* from = bytes_.data() + at_;
        const std::size_t window = std::min(piece_chars, stream_end_ - at_);
        const auto* line_end = static_cast<const char*>(std::memchr(from, '\n', window));
        const std::size_t span = line_end != nullptr ? static_cast<std::size_t>(line_end - from) + 1 : window;
        p->carriage_returns = carriage_return_within(span);
        if (!p->carriage_returns) {
            std::memcpy(p->text, from, span);
            count = span;
            at_ += span;
        } else {
            while (at_ < stream_end_ && count < piece_chars) {
                const char c = bytes_[at_++];
                if (c == '\r') continue;
                p->text[count++] = c;
                if (c == '\n') break;
            }
        }
        p->text[count] = '\0';
        p->size = count;
        if (p->ends_line()) {
            ++line_;
            column_ = 0;
        } else {
            column_ += count;
        }
        return count > 0;
    }

    // Whether the span bytes from at_ hold a carriage return. The text is
    // searched ahead in stretches, so that text without any costs one search
    // a stretch, not one a piece.
    bool carriage_return_within(std::size_t span) {
        constexpr std::size_t stretch = 64 * 1024;
        if (at_ + span <= no_carriage_return_before_) return false;
        const std::size_t end = std::min(stream_end_, std::max(at_ + span, at_ + stretch));
        const void* found = std::memchr(bytes_.data() + at_, '\r', end - at_);
        no_carriage_return_before_ =
            found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - bytes_.data())
                             : end;
        return at_ + span > no_carriage_return_before_;
    }

    // The file offset of the index-th character of p.
    std::size_t offset_of(const piece& p, std::size_t index) const {
        std::size_t at = p.begin;
        for (std::size_t seen = 0;; ++at) {
            if (bytes_[at] == '\r') continue;
            if (seen++ == index) return at;
        }
    }

    static std::size_t count_line_ends(std::string_view text) {
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    }

    // The lines of the text from offset on, or 0 when they hold nothing but
    // line ends (trailing empty lines lose nothing).
    std::size_t unread_lines(std::size_t offset) const {
        const std::string_view rest = bytes_.substr(offset, stream_end_ - std::min(offset, stream_end_));
        const std::size_t last = rest.find_last_not_of('\r');
        if (rest.find_first_not_of("\r\n") == std::string_view::npos) return 0;
        return count_line_ends(rest) + (rest[last] != '\n' ? 1 : 0);
    }

    // The line of the last character of the text after offset that is no
    // line end, carriage return or NUL; 0 when there is none.
    std::size_t last_line_with_text(std::size_t offset, std::size_t line_at_offset) const {
        const std::string_view rest = bytes_.substr(offset, stream_end_ - std::min(offset, stream_end_));
        const std::size_t last = rest.find_last_not_of(std::string_view("\r\n\0", 3));
        if (last == std::string_view::npos) return 0;
        return line_at_offset + count_line_ends(rest.substr(0, last));
    }

    // The line from offset to its end, as the loader would read it, quoted,
    // at most quote_chars of it.
    std::string quoted_line(std::size_t offset) const {
        std::string shown;
        bool cut = false;
        for (std::size_t i = offset; i < stream_end_ && bytes_[i] != '\n'; ++i) {
            if (bytes_[i] == '\r') continue;
            const std::string one = shown_text(bytes_.substr(i, 1));
            if (shown.size() + one.size() > quote_chars) {
                cut = true;
                break;
            }
            shown += one;
        }
        return "\"" + shown + (cut ? (charset_ == report_charset::unicode ? "…" : "...") : "") + "\"";
    }

    // Carriage returns with no line feed after them (past further carriage
    // returns) end no line: text mode drops them. Told once for each line
    // the loader reads, from the line's first piece.
    void explain_lone_carriage_returns(const piece& first) {
        if (!first.carriage_returns && first.ends_line()) return;
        const std::string_view rest = bytes_.substr(first.begin, stream_end_ - first.begin);
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (end != std::string_view::npos) {
            const std::size_t last = line.find_last_not_of('\r');
            line = line.substr(0, last == std::string_view::npos ? 0 : last + 1);
        }
        const auto alone = static_cast<std::size_t>(std::count(line.begin(), line.end(), '\r'));
        if (alone == 0) return;
        warn(first.line, count_of(alone, "carriage return", "carriage returns") + " without a line feed " +
                             (alone == 1 ? "ends" : "end") +
                             " no line: the game drops them, and the text runs on as one line");
    }

    // The pieces after a cut that begin with ';' are skipped as comments;
    // a line of them (a long line of ';', say) is told of once.
    void explain_comment(const piece& p) {
        const bool goes_on = skipped_.pieces > 0 && skipped_.line == p.line;
        if (!goes_on) tell_skipped_pieces();
        if (p.column == 1) return;
        if (!goes_on) skipped_ = {p.line, p.column, 0, 0};
        skipped_.last_column = p.column + p.size - (p.ends_line() ? 2 : 1);
        ++skipped_.pieces;
    }

    void tell_skipped_pieces() {
        if (skipped_.pieces == 0) return;
        const std::string from =
            "from column " + std::to_string(skipped_.first_column) + " on, the rest of the cut line ";
        warn(skipped_.line, skipped_.pieces == 1
                                ? from + "begins with ';' and is skipped as a comment"
                                : from + "is skipped as comments, to column " +
                                      std::to_string(skipped_.last_column) + ": each of its " +
                                      std::to_string(skipped_.pieces) + " pieces begins with ';'");
        skipped_.pieces = 0;
    }

    void explain_held(const piece& p) {
        const std::size_t slot = report_->held.size();
        const std::string slot_name = "practice line " + std::to_string(slot + 1);
        const std::size_t length = p.length();
        // The last character the loader sees gives way to the carriage return.
        const std::string kept(p.text, length - 1);
        report_->held.push_back(kept);
        if (p.column > 1) {
            warn(p.line, "from column " + std::to_string(p.column) +
                             " on, the rest of the cut line is held as " + slot_name + " of its own");
        }
        const bool marked = p.begin == 0 && bytes_.substr(0, 3) == byte_order_mark;
        if (marked) {
            warn(p.line,
                 std::string("the file begins with a UTF-8 byte-order mark, which the game reads as three "
                             "characters that cannot be typed") +
                     (bytes_.size() > 3 && bytes_[3] == ';'
                          ? ", so the comment after it is held as " + slot_name
                          : ""));
        }
        const char lost = p.text[length - 1];
        if (length < p.size) {
            explain_nul_in_held(p, slot_name, kept);
        } else if (!p.ends_line() && at_ >= stream_end_) {
            warn(p.line,
                 "the last line has no line end, so its last character (" + quoted(lost) + ") is lost");
        } else if (!p.ends_line()) {
            const std::size_t last_kept = p.column + kept.size() - 1;
            warn(p.line, "longer than 78 characters: cut after column " + std::to_string(last_kept) +
                             ", and column " + std::to_string(last_kept + 1) + " (" + quoted(lost) +
                             ") is lost");
        }
        explain_characters(p, slot_name, kept, marked ? byte_order_mark.size() : 0);
        if (kept.back() == ' ') {
            warn(p.line, slot_name + " ends in a blank, which cannot be seen yet has to be typed");
        }
    }

    // A NUL ends the piece for the loader where it stands.
    void explain_nul_in_held(const piece& p, const std::string& slot_name, const std::string& kept) {
        const std::size_t length = p.length();
        const std::size_t nul_column = p.column + length;
        const std::size_t last_column = p.column + p.size - (p.ends_line() ? 2 : 1);
        std::string message = "a NUL in column " + std::to_string(nul_column) +
                              " ends the line for the game: " + slot_name + " is \"" + shown_text(kept) +
                              "\", column " + std::to_string(nul_column - 1) + " (" +
                              quoted(p.text[length - 1]) + ") gives way to its Enter";
        if (last_column == nul_column + 1) {
            message += ", and column " + std::to_string(last_column) + " after the NUL is lost";
        } else if (last_column > nul_column + 1) {
            message += ", and columns " + std::to_string(nul_column + 1) + " to " +
                       std::to_string(last_column) + " after the NUL are lost";
        }
        warn(p.line, message);
    }

    // Characters of a held line that cannot be typed, or cannot be seen for
    // what they are. skip: bytes at the start already told of.
    void explain_characters(const piece& p, const std::string& slot_name, const std::string& kept,
                            std::size_t skip) {
        std::string untypable;
        std::vector<std::size_t> tabs;
        // Each UTF-8 character once, in the order met, with its columns.
        std::vector<std::pair<std::string, std::vector<std::size_t>>> characters;
        for (std::size_t i = skip; i < kept.size();) {
            const auto c = static_cast<unsigned char>(kept[i]);
            const std::size_t column = p.column + i;
            if (c == '\t') {
                tabs.push_back(column);
            } else if (c < 0x20 || c >= 0x7F) {
                char32_t code_point = 0;
                const std::size_t size = utf8_character(std::string_view(kept).substr(i), &code_point);
                if (size > 0) {
                    const std::string character = kept.substr(i, size);
                    auto known = std::find_if(characters.begin(), characters.end(),
                                              [&](const auto& seen) { return seen.first == character; });
                    if (known == characters.end())
                        known = characters.insert(characters.end(), {character, {}});
                    known->second.push_back(column);
                    i += size;
                    continue;
                }
                untypable += (untypable.empty() ? "" : ", ") + shown_text(kept.substr(i, 1)) + " in column " +
                             std::to_string(column);
            }
            ++i;
        }
        if (!untypable.empty())
            warn(p.line, slot_name + " holds characters that cannot be typed: " + untypable);
        for (const auto& [character, columns] : characters) {
            warn(p.line, slot_name + ": " + named(character) + " in " +
                             (columns.size() == 1 ? "column " : "columns ") + listed(columns) +
                             " cannot be typed" + typed_instead(character));
        }
        if (!tabs.empty()) {
            warn(p.line, slot_name + ": " +
                             (tabs.size() == 1 ? "a Tab in column " + listed(tabs) +
                                                     " falls as a glyph and cannot be seen as a blank"
                                               : "Tabs in columns " + listed(tabs) +
                                                     " fall as glyphs and cannot be seen as blanks"));
        }
    }

    // "’ (U+2019)", or "U+2019" where the report keeps to ASCII.
    std::string named(const std::string& character) const {
        char32_t code_point = 0;
        utf8_character(character, &code_point);
        char number[16];
        std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(code_point));
        return charset_ == report_charset::unicode ? character + " (" + number + ")" : std::string(number);
    }

    static std::string typed_instead(const std::string& character) {
        const std::string like = ascii_likes(character, "UTF-8");
        if (like.empty() || like == "?") return "";
        if (like == " ") return "; a blank can";
        return "; " + like + " can";
    }

    void explain_text_end(const piece& p) {
        const std::size_t length = p.length();
        if (length < p.size) {
            explain_nul_ending_text(p);
            return;
        }
        if (!p.ends_line()) {
            // A lone character at the end of the file: too short to be a line.
            warn(p.line, "the last line has no line end, so its last character (" +
                             quoted(p.text[p.size - 1]) + ") is lost" +
                             (p.column == 1 ? " and nothing of the line is held" : ""));
            return;
        }
        const std::size_t never_read = unread_lines(at_);
        if (never_read == 0) return;
        const std::string after = never_read_phrase(never_read, "after it");
        warn(p.line, p.column == 1
                         ? "an empty line ends the text: " + after
                         : "the line end after the cut reads as an empty line and ends the text: " + after);
    }

    // A NUL first in a piece, or second, leaves the loader a piece of 0 or 1
    // characters, which ends the text as an empty line does.
    void explain_nul_ending_text(const piece& p) {
        const std::size_t length = p.length();
        const std::size_t nul_offset = offset_of(p, length);
        const std::size_t last_line = last_line_with_text(
            nul_offset + 1, p.line + count_line_ends(bytes_.substr(p.begin, nul_offset - p.begin)));
        if (length == 0 && last_line == 0) return;  // as an empty line at the end: nothing is lost
        std::string message = "a NUL in column " + std::to_string(p.column + length);
        message += length == 0 ? " makes the line read as empty, which ends the text"
                               : " leaves the line one character long (" + quoted(p.text[0]) +
                                     "), so it reads as empty and ends the text";
        if (last_line > 0)
            message += ": what follows, to line " + std::to_string(last_line) + ", is never read";
        warn(p.line, message);
    }

    void explain_unread_rest() {
        const std::size_t never_read = unread_lines(at_);
        if (never_read == 0) return;
        warn(line_, "more than " + std::to_string(practice_slot_count) +
                        " practice lines: reading stops at the " + std::to_string(practice_slot_count) +
                        "th, and " + never_read_phrase(never_read, "from here on") + ", the first being " +
                        quoted_line(at_));
    }

    // Whatever follows the file's first Ctrl-Z the loader never sees. A
    // Ctrl-Z with nothing but line ends after it, as old editors leave one,
    // loses nothing.
    void explain_ctrl_z() {
        if (ctrl_z_at_ == std::string_view::npos) return;
        const std::string_view after = bytes_.substr(ctrl_z_at_ + 1);
        if (after.find_first_not_of("\x1A\r\n") == std::string_view::npos) return;
        const std::string_view before = bytes_.substr(0, ctrl_z_at_);
        const std::size_t line = 1 + count_line_ends(before);
        const std::size_t line_start = before.rfind('\n');
        const std::size_t column =
            line_start == std::string_view::npos ? ctrl_z_at_ + 1 : ctrl_z_at_ - line_start;
        const std::size_t last_line = line + count_line_ends(after) - (after.back() == '\n' ? 1 : 0);
        warn(line, "a Ctrl-Z in column " + std::to_string(column) +
                       " ends the file: what follows it, to line " + std::to_string(last_line) +
                       ", is never read");
    }

    std::string_view bytes_;
    report_charset charset_;
    practice_file_report* report_;
    std::size_t ctrl_z_at_;
    std::size_t stream_end_;                     // the text ends at the first Ctrl-Z
    std::size_t no_carriage_return_before_ = 0;  // none in [at_, this)
    // The run of pieces skipped as comments after a cut, not yet told of.
    struct skipped_pieces {
        std::size_t line;
        std::size_t first_column;
        std::size_t last_column;
        std::size_t pieces;
    } skipped_{};
    std::size_t at_ = 0;
    std::size_t line_ = 1;
    std::size_t column_ = 0;  // characters of the line read so far
};

}  // namespace

practice_file_report check_practice_file(std::string_view bytes, report_charset charset) {
    practice_file_report report;
    file_walk(bytes, charset, &report).run();
    std::stable_sort(
        report.warnings.begin(), report.warnings.end(),
        [](const practice_file_warning& a, const practice_file_warning& b) { return a.line < b.line; });
    return report;
}

std::string shown_text(std::string_view text) {
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\t') {
            shown += "\\t";
        } else if (byte < 0x20 || byte >= 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        } else {
            shown += c;
        }
    }
    return shown;
}

std::string ascii_likes(std::string_view text, const char* charset) {
    const in_utf8_locale scope;
    const ascii_converter converter(charset);
    std::string out;
    if (!converter.opened()) {
        for (const char c : text) out += static_cast<unsigned char>(c) < 0x80 ? c : '?';
        return out;
    }
    char* in = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    while (in_left > 0) {
        char buffer[256];
        char* put = buffer;
        std::size_t room = sizeof buffer;
        const std::size_t result = iconv(converter.get(), &in, &in_left, &put, &room);
        out.append(buffer, static_cast<std::size_t>(put - buffer));
        if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // A byte that starts no character of the set (or a character cut
            // short at the end).
            out += '?';
            ++in;
            --in_left;
        }
    }
    return out;
}

std::size_t utf8_character(std::string_view text, char32_t* code_point) {
    if (text.empty() || static_cast<unsigned char>(text[0]) < 0x80) return 0;
    const in_utf8_locale scope;
    std::mbstate_t state{};
    wchar_t decoded = 0;
    const std::size_t size = std::mbrtowc(&decoded, text.data(), text.size(), &state);
    if (size == static_cast<std::size_t>(-1) || size == static_cast<std::size_t>(-2) || size < 2) return 0;
    *code_point = static_cast<char32_t>(decoded);
    return size;
}
