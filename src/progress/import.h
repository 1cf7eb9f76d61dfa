// Taking in a history kept elsewhere (the page's export, another machine's
// history.jsonl): its games that this history does not hold yet, and the
// records and practice texts a bundle carries beside them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "progress/history.h"

namespace progress {

// A game's identity across machines: its record and its start on the
// record's clock; a game without a record is known by its whole line.
std::string game_identity(const history_entry& entry);

struct import_report {
    std::size_t added = 0;              // games appended to the history
    std::size_t known = 0;              // games it held already (or twice in the file)
    std::size_t records = 0;            // records stored
    std::size_t texts = 0;              // practice texts stored
    std::vector<std::string> problems;  // "FILE:LINE: cause" for each line left out
};

// Reads path, a JSON Lines file of history lines and bundle lines (see
// docs/progress.md), stores the records and texts it carries, then appends
// the games this history does not hold yet in one write. False with *error
// set when the file cannot be read or the history cannot be written; lines
// left out are problems of the report, not errors.
bool import_history(const history_place& place, const std::string& path, import_report* report,
                    std::string* error);

// Base64 (RFC 4648, with padding), as a bundle carries bytes.
std::string base64_encode(const std::string& bytes);
// False when text is not base64.
bool base64_decode(const std::string& text, std::string* bytes);

}  // namespace progress
