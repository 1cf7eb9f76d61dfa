// A player's progress: the history of every game kept, one JSON object a
// line in history.jsonl, beside the records the games were played in and the
// practice texts they were played with (docs/progress.md describes the files).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace progress {

// The format number that every history line begins with.
constexpr int history_format = 1;

// A line's speed measured on the machine clock, to the millisecond, from its
// first key to its end (its Enter, or the moment it was lost), five characters
// to a word: gross counts every key judged in the line, net is gross less one
// word a minute for each wrong key (never below 0). Both are 0 when the first
// key ended the line. Absent for a line without a key.
struct measured_line {
    double first_key_s = 0;  // seconds on the record's clock
    double enter_s = 0;
    double gross_wpm = 0;
    double net_wpm = 0;
};

// One line of a game as the game showed it (result "typed" or "lost"), and
// what its record measures of it. The shown figures are the game's own
// (whole seconds from the line's appearance: a line under a second shows 0).
struct line_entry {
    std::string result;  // "typed" or "lost"
    int pct = 0;
    int burst = 0;
    int average = 0;
    int best = 0;
    int correct = 0;
    int errors = 0;
    std::optional<measured_line> measured;
};

// What the record holds of one character that should have been typed.
struct key_entry {
    int presses = 0;                     // keys judged where it was expected
    int wrong = 0;                       // of them wrong
    std::map<std::string, int> instead;  // the wrong keys typed in its place
    double median_ms = 0;                // time from the key before in its line,
    double mean_ms = 0;                  // over the keys judged with one before
    int timed = 0;                       // how many had one (0: no time known)
};

// One directory search of a run: the template the game gave (the chooser's
// "*.DAT", or one the player typed) and the names it matched, in the order
// the search handed them back.
struct listing_entry {
    std::string dos_template;
    std::vector<std::string> names;
    bool operator==(const listing_entry&) const = default;
};

// One kept game.
struct history_entry {
    int format = history_format;
    std::string when;     // UTC moment, ISO 8601 with the local offset
    std::string version;  // the program's version
    std::string where;    // "window", "terminal", "page" or "simulator"
    std::string kind;     // "drill" or "guided"
    std::string file;     // the practice file's DOS name
    std::string text;     // SHA-256 of the practice text's bytes, hex (texts/<hash>)
    int level = 0;        // 2 to 4; 0 for guided practice
    std::string mode;     // "CGA", "EGA", "VGA" or "Hercules"
    std::string record;   // the record, relative to the history folder
    double start_s = 0;   // the game's start and end on the record's clock
    double end_s = 0;
    std::string ended;  // "report" (the last line played), "escape"; guided: "done", "escape"
    std::vector<line_entry> lines;
    int best_burst = 0;                     // the end report's (drill)
    int typed = 0;                          // correct keys, as the report's summary counts them
    std::map<std::string, int> wrong_keys;  // the report's tally by character
    std::map<std::string, key_entry> keys;  // by character that should have been typed
    // Every practice file the run had opened by the game's end, by the name
    // the game opened it with, to the hash of its text: what a replay needs.
    std::map<std::string, std::string> files;
    // Every distinct listing the run's directory searches gave by the game's
    // end, in the order first seen: the names a replay's folder must hold
    // (the chooser's list costs the machine time by its names). Absent from
    // the line when the run searched no folder, and from lines kept before
    // it was.
    std::vector<listing_entry> listed;
};

// A record's name as the keeper writes it: records/ and a plain file name
// (letters, digits, '-', '_' and '.', not first). A text's name: the SHA-256
// of its bytes, 64 lower-case hex digits.
bool is_record_name(const std::string& name);
bool is_text_name(const std::string& name);
// What of entry names a file of the history folder under a name the keeper
// never writes (a record or text name that could reach out of the folder),
// or an empty string. A history line is a file anyone may edit.
std::string misnamed_file(const history_entry& entry);

// The history entry as one JSON line, without its newline.
std::string to_json_line(const history_entry& entry);
// Reads one JSON line; false with *error set when it is not a history entry.
bool from_json_line(const std::string& line, history_entry* entry, std::string* error);

// Where the history lives: history.jsonl, records/ and texts/ in dir.
struct history_place {
    std::string dir;
    std::string history_file() const { return dir + "/history.jsonl"; }
    std::string records_dir() const { return dir + "/records"; }
    std::string texts_dir() const { return dir + "/texts"; }
};

// The player's data folder (platform/realtime/lesson_folder.h):
// $XDG_DATA_HOME/driftkey, or ~/.local/share/driftkey when it is unset,
// empty or relative; empty when neither that nor HOME is known.
std::string default_history_dir();

// Appends line and a newline to the history file whole: one write with
// O_APPEND under an advisory lock, then fsync. Creates the folder and the file
// as needed. Returns an empty string, or what went wrong.
std::string append_history_line(const history_place& place, const std::string& line);

// The history file held under the advisory lock that appends take, from its
// making to its release: for a writer that reads the history and appends
// what it lacks, with no other append in between (an import of games this
// history may hold already). Made, it has made the folder and the file as
// needed.
class history_lock {
public:
    explicit history_lock(const history_place& place);
    ~history_lock();
    history_lock(const history_lock&) = delete;
    history_lock& operator=(const history_lock&) = delete;

    // Empty while the lock is held; otherwise what went wrong in taking it.
    const std::string& error() const { return error_; }
    // Appends line and a newline whole, as append_history_line does.
    std::string append(const std::string& line);
    // Lets the lock go and closes the file; what went wrong in closing it.
    std::string release();

private:
    std::string path_;
    int fd_ = -1;
    std::string error_;
};

// Reads the whole of the host file at path into *bytes; false if it cannot.
// (C streams: the game's process never starts the C++ streams' locales.)
bool read_whole_file(const std::string& path, std::string* bytes);

// The SHA-256 of bytes, in lower-case hex: libcrypto's on the host, the
// browser's in the page (empty where the browser gives none).
std::string sha256_hex(const std::string& bytes);
// A digest's bytes in lower-case hex.
std::string hex_digest(const unsigned char* digest, std::size_t size);
// Stores bytes once under texts/<sha256> (again over a kept text whose bytes
// are not these); returns the hash, or an empty string with *error set.
std::string store_text(const history_place& place, const std::string& bytes, std::string* error);

// A history as read: its entries with their line numbers (from 1), and one
// warning for each line skipped as torn or garbled.
struct read_history_result {
    std::vector<history_entry> entries;
    std::vector<std::size_t> line_numbers;
    std::vector<std::string> warnings;
    std::vector<std::size_t> skipped;  // the line numbers of the lines skipped
    bool torn_end = false;             // the last line skipped had no newline (a write cut short)
    bool missing = false;              // no history file at all
};
read_history_result read_history(const history_place& place);

// Empty when the history file is an ordinary file or not there at all;
// otherwise what it is instead, for a reader to refuse before it opens it: a
// FIFO would hold the reader forever, a folder reads as nothing.
std::string history_file_problem(const history_place& place);

}  // namespace progress
