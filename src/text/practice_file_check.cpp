// The practice file check: runs the game's loader with an observer that keeps
// every piece the loader reads and what it made of it, then lays the pieces
// over the file's own lines to say where each pitfall stands. Nothing here
// judges the format: the loader's verdicts are taken as they come.
#include "text/practice_file_check.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/files.h"
#include "platform/runtime.h"
#include "text/practice_file.h"

// The check reports on the game's own loader and its buffer.
using namespace driftkey;

namespace {

constexpr char ctrl_z = 0x1A;

struct piece_record {
    std::string text;
    practice_piece_use use;
    std::int16_t slot;
};

class piece_recorder : public practice_file_observer {
public:
    void piece_read(const char* piece, practice_piece_use use, std::int16_t slot) override {
        pieces.push_back({piece, use, slot});
    }
    std::vector<piece_record> pieces;
};

// The whole file as mode reads it: "r" gives what the loader reads from, the
// text up to a Ctrl-Z without its carriage returns; "rb" every byte.
std::string read_whole(const char* name, const char* mode) {
    std::string text;
    pc::FILE* file = pc::fopen(name, mode);
    if (file == nullptr) return text;
    char chunk[4096];
    while (pc::fgets(chunk, sizeof chunk, file) != nullptr) text += chunk;
    pc::fclose(file);
    return text;
}

// Each line end closes a line, and a last line without one counts too.
int count_lines(const std::string& text) {
    const auto ends = std::count(text.begin(), text.end(), '\n');
    return static_cast<int>(ends) + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

// "the 1 line after it is never read", "the 3 lines after it are never read".
std::string never_read_phrase(int count, const char* where) {
    return "the " + std::to_string(count) + (count == 1 ? " line " : " lines ") + where +
           (count == 1 ? " is" : " are") + " never read";
}

std::string quoted(char c) { return "'" + shown_text(std::string(1, c)) + "'"; }

// A Tab is a key of its own; every other control character, and every byte of
// 128 or more (keys are matched by their low 7 bits), has no key that gives
// it as the line shows it.
bool typable(unsigned char c) { return c == '\t' || (c >= 0x20 && c < 0x7F); }

class report_writer {
public:
    explicit report_writer(practice_file_report* report) : report_(report) {}

    void warn(int line, std::string message) { report_->warnings.push_back({line, std::move(message)}); }

    // Walks the pieces in the order the loader read them from stream, the
    // file as the loader saw it.
    void explain_pieces(const std::vector<piece_record>& pieces, const std::string& stream) {
        for (const piece_record& piece : pieces) {
            const std::size_t next = offset_ + piece.text.size();
            const piece_place place{line_, static_cast<int>(offset_ - line_start_) + 1,
                                    piece.text.back() == '\n', next >= stream.size()};
            switch (piece.use) {
                case practice_piece_use::held: explain_held(piece, place); break;
                case practice_piece_use::comment:
                    if (place.column > 1) {
                        warn(line_,
                             "from column " + std::to_string(place.column) +
                                 " on, the rest of the cut line begins with ';' and is skipped as a comment");
                    }
                    break;
                case practice_piece_use::text_end: explain_text_end(piece, place, stream, next); break;
            }
            offset_ = next;
            if (place.ends_line) {
                ++line_;
                line_start_ = next;
            }
        }
        const bool stopped_full = !pieces.empty() && pieces.back().use == practice_piece_use::held &&
                                  report_->held.size() == static_cast<std::size_t>(practice_slot_count);
        const int never_read = stopped_full ? unread_lines(stream, offset_) : 0;
        if (never_read > 0) {
            const std::size_t end = stream.find('\n', offset_);
            const std::string first = stream.substr(offset_, end == std::string::npos ? end : end - offset_);
            warn(line_, "more than " + std::to_string(practice_slot_count) +
                            " practice lines: reading stops at the " + std::to_string(practice_slot_count) +
                            "th, and " + never_read_phrase(never_read, "from here on") +
                            ", the first being \"" + shown_text(first) + "\"");
        }
    }

    // bytes is every byte of the file: whatever follows its first Ctrl-Z, the
    // loader never sees. A Ctrl-Z with nothing but line ends after it, as old
    // editors leave one, loses nothing.
    void explain_ctrl_z(const std::string& bytes) {
        const std::size_t at = bytes.find(ctrl_z);
        if (at == std::string::npos) return;
        const std::string after = bytes.substr(at + 1);
        if (after.find_first_not_of("\x1A\r\n") == std::string::npos) return;
        const int line = 1 + static_cast<int>(std::count(bytes.begin(), bytes.begin() + at, '\n'));
        const std::size_t line_start = bytes.rfind('\n', at);
        const std::size_t column = line_start == std::string::npos ? at + 1 : at - line_start;
        const int last_line = line + static_cast<int>(std::count(after.begin(), after.end(), '\n')) -
                              (after.back() == '\n' ? 1 : 0);
        warn(line, "a Ctrl-Z in column " + std::to_string(column) +
                       " ends the file: what follows it, to line " + std::to_string(last_line) +
                       ", is never read");
    }

private:
    struct piece_place {
        int line;
        int column;  // of the piece's first character
        bool ends_line;
        bool at_end;  // nothing of the file follows the piece
    };

    // The lines of stream from offset on, or 0 when they hold nothing but line
    // ends (trailing empty lines lose nothing).
    static int unread_lines(const std::string& stream, std::size_t offset) {
        if (offset >= stream.size()) return 0;
        const std::string rest = stream.substr(offset);
        return rest.find_first_not_of('\n') == std::string::npos ? 0 : count_lines(rest);
    }

    void explain_held(const piece_record& piece, const piece_place& place) {
        const std::string slot_name = "practice line " + std::to_string(piece.slot + 1);
        if (place.column > 1) {
            warn(place.line, "from column " + std::to_string(place.column) +
                                 " on, the rest of the cut line is held as " + slot_name + " of its own");
        }
        // The last character of the piece gives way to the carriage return.
        const std::string kept = piece.text.substr(0, piece.text.size() - 1);
        const char lost = piece.text.back();
        if (!place.ends_line && place.at_end) {
            warn(place.line,
                 "the last line has no line end, so its last character (" + quoted(lost) + ") is lost");
        } else if (!place.ends_line) {
            const int last_kept = place.column + static_cast<int>(kept.size()) - 1;
            warn(place.line, "longer than 78 characters: cut after column " + std::to_string(last_kept) +
                                 ", and column " + std::to_string(last_kept + 1) + " (" + quoted(lost) +
                                 ") is lost");
        }
        std::string untypable;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            if (typable(static_cast<unsigned char>(kept[i]))) continue;
            untypable += (untypable.empty() ? "" : ", ") + shown_text(std::string(1, kept[i])) +
                         " in column " + std::to_string(place.column + static_cast<int>(i));
        }
        if (!untypable.empty())
            warn(place.line, slot_name + " holds characters that cannot be typed: " + untypable);
        if (kept.back() == ' ') {
            warn(place.line, slot_name + " ends in a blank, which cannot be seen yet has to be typed");
        }
    }

    void explain_text_end(const piece_record& piece, const piece_place& place, const std::string& stream,
                          std::size_t next) {
        if (!place.ends_line) {
            // A lone character at the end of the file: too short to be a line.
            warn(place.line, "the last line has no line end, so its last character (" +
                                 quoted(piece.text.back()) + ") is lost" +
                                 (place.column == 1 ? " and nothing of the line is held" : ""));
            return;
        }
        const int never_read = unread_lines(stream, next);
        if (never_read == 0) return;
        const std::string after = never_read_phrase(never_read, "after it");
        warn(place.line,
             place.column == 1
                 ? "an empty line ends the text: " + after
                 : "the line end after the cut reads as an empty line and ends the text: " + after);
    }

    practice_file_report* report_;
    int line_ = 1;
    std::size_t line_start_ = 0;
    std::size_t offset_ = 0;
};

}  // namespace

practice_file_report check_practice_file(const char* name) {
    practice_file_report report;
    practice_line slots[practice_slot_count];
    std::int16_t held = 0;
    piece_recorder recorder;
    if (load_practice_file(slots, &held, name, &recorder) != practice_file_loaded) return report;
    report.opened = true;
    for (int i = 0; i < held; ++i) {
        std::string line = slots[i];
        line.pop_back();  // the carriage return
        report.held.push_back(line);
    }
    report_writer writer(&report);
    writer.explain_pieces(recorder.pieces, read_whole(name, "r"));
    writer.explain_ctrl_z(read_whole(name, "rb"));
    std::stable_sort(
        report.warnings.begin(), report.warnings.end(),
        [](const practice_file_warning& a, const practice_file_warning& b) { return a.line < b.line; });
    return report;
}

std::string shown_text(const std::string& text) {
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\t') {
            shown += "\\t";
        } else if (byte < 0x20 || byte >= 0x7F) {
            char escaped[5];
            pc::sprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        } else {
            shown += c;
        }
    }
    return shown;
}
