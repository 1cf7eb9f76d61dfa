// Reads a history file backwards, a block at a time, and parses its lines
// from the last until enough games are found.
#include "progress/recent_games.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/types.h>

namespace progress {

namespace {

constexpr std::size_t block_bytes = 1 << 20;

std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The number, from 1, of the line that begins at offset.
std::size_t line_number_at(std::FILE* file, off_t offset) {
    std::size_t lines = 1;
    char block[1 << 16];
    off_t at = 0;
    if (::fseeko(file, 0, SEEK_SET) != 0) return 0;
    while (at < offset) {
        const auto want = static_cast<std::size_t>(std::min<off_t>(sizeof block, offset - at));
        const std::size_t got = std::fread(block, 1, want, file);
        if (got == 0) break;
        lines += static_cast<std::size_t>(std::count(block, block + got, '\n'));
        at += static_cast<off_t>(got);
    }
    return lines;
}

}  // namespace

recent_games_result read_recent_games(const history_place& place, const games_choice& choice) {
    recent_games_result result;
    const std::string path = place.history_file();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        result.missing = errno == ENOENT;
        if (!result.missing) result.error = "cannot read " + path + ": " + std::strerror(errno);
        return result;
    }
    // Kept games name their file as the game holds it, in capitals: a line
    // without the name is not parsed at all.
    std::string wanted = upper(choice.file);
    if (!wanted.empty() && wanted.find('.') == std::string::npos) wanted += ".DAT";
    games_choice one = choice;
    one.last = 1;

    std::string buffer;  // the bytes from start to the part already taken
    off_t start = ::fseeko(file, 0, SEEK_END) == 0 ? ::ftello(file) : -1;
    if (start < 0) result.error = "cannot read " + path + ": " + std::strerror(errno);
    while (start >= 0 && result.entries.size() < choice.last) {
        // The last line of buffer, once the line before it is known to end
        // in buffer (or the file starts there).
        const std::size_t before =
            buffer.size() < 2 ? std::string::npos : buffer.rfind('\n', buffer.size() - 2);
        if (before == std::string::npos && start > 0) {
            const off_t from = std::max<off_t>(0, start - static_cast<off_t>(block_bytes));
            std::string block(static_cast<std::size_t>(start - from), '\0');
            if (::fseeko(file, from, SEEK_SET) != 0 ||
                std::fread(block.data(), 1, block.size(), file) != block.size()) {
                result.error = "cannot read " + path + ": " + std::strerror(errno);
                break;
            }
            buffer.insert(0, block);
            start = from;
            continue;
        }
        const std::size_t begin = before == std::string::npos ? 0 : before + 1;
        std::string line = buffer.substr(begin);
        buffer.resize(begin);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        const bool first_line = begin == 0 && start == 0;
        if (!line.empty() && (wanted.empty() || line.find(wanted) != std::string::npos)) {
            history_entry entry;
            std::string error;
            if (!from_json_line(line, &entry, &error)) {
                const std::size_t number = line_number_at(file, start + static_cast<off_t>(begin));
                result.warnings.insert(result.warnings.begin(), path + ":" + std::to_string(number) +
                                                                    ": skipped, not a whole history line (" +
                                                                    error + ")");
            } else if (rank_weak_keys({entry}, one).games == 1) {
                result.entries.push_back(std::move(entry));
            }
        }
        if (first_line) break;
    }
    std::fclose(file);
    std::reverse(result.entries.begin(), result.entries.end());
    return result;
}

}  // namespace progress
