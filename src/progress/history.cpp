// The history file: its JSON lines, their safe append, their tolerant read,
// and the practice texts kept by their hash.
#include "progress/history.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/realtime/lesson_folder.h"

namespace progress {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The fields in the order a reader meets them: the format first.
nlohmann::ordered_json entry_json(const history_entry& e) {
    using json = nlohmann::ordered_json;
    json j = json::object();
    j["format"] = e.format;
    j["when"] = e.when;
    j["version"] = e.version;
    j["where"] = e.where;
    j["kind"] = e.kind;
    j["file"] = e.file;
    j["text"] = e.text;
    // Guided practice has no level and shows no figures: only what its
    // record measures is kept of it.
    const bool drill = e.kind != "guided";
    if (drill) j["level"] = e.level;
    j["mode"] = e.mode;
    j["record"] = e.record;
    j["start_s"] = e.start_s;
    j["end_s"] = e.end_s;
    j["ended"] = e.ended;
    json lines = json::array();
    for (const line_entry& l : e.lines) {
        json line = {{"result", l.result}};
        if (drill) {
            line["pct"] = l.pct;
            line["burst"] = l.burst;
            line["average"] = l.average;
            line["best"] = l.best;
            line["correct"] = l.correct;
            line["errors"] = l.errors;
        }
        if (l.measured) {
            line["measured"] = {{"first_key_s", l.measured->first_key_s},
                                {"enter_s", l.measured->enter_s},
                                {"gross_wpm", l.measured->gross_wpm},
                                {"net_wpm", l.measured->net_wpm}};
        }
        lines.push_back(std::move(line));
    }
    j["lines"] = std::move(lines);
    if (drill) {
        j["best_burst"] = e.best_burst;
        j["typed"] = e.typed;
        j["wrong_keys"] = e.wrong_keys;
    }
    json keys = json::object();
    for (const auto& [character, k] : e.keys) {
        json key = {{"presses", k.presses}, {"wrong", k.wrong}, {"instead", k.instead}, {"timed", k.timed}};
        // A character only ever typed first in its line has no time.
        key["median_ms"] = k.timed > 0 ? json(k.median_ms) : json(nullptr);
        key["mean_ms"] = k.timed > 0 ? json(k.mean_ms) : json(nullptr);
        keys[character] = std::move(key);
    }
    j["keys"] = std::move(keys);
    j["files"] = e.files;
    if (!e.listed.empty()) {
        json listed = json::array();
        for (const listing_entry& l : e.listed)
            listed.push_back({{"template", l.dos_template}, {"names", l.names}});
        j["listed"] = std::move(listed);
    }
    return j;
}

// A count as the game writes it: a whole number an int holds. The JSON
// library's own conversion would cast 2.5, 1e300 or 2^32 without a word (the
// second undefined).
int whole_number(const json& v, const char* name) {
    if (v.is_number_integer()) {
        const std::int64_t n = v.get<std::int64_t>();
        if (v.is_number_unsigned() ? v.get<std::uint64_t>() <= INT_MAX : n >= INT_MIN && n <= INT_MAX)
            return static_cast<int>(n);
    }
    throw std::runtime_error(std::string(name) + " is not a whole number of an int's size");
}

// A field that must hold an object or an array: the library would walk a
// null as empty and an array's items as an object's.
const json& container(const json& j, const char* name, bool object) {
    const json& value = j.at(name);
    if (object ? !value.is_object() : !value.is_array())
        throw std::runtime_error(std::string(name) + (object ? " is not an object" : " is not an array"));
    return value;
}

template <typename T>
void take(const json& j, const char* name, T* out) {
    if constexpr (std::is_same_v<T, int>) {
        *out = whole_number(j.at(name), name);
    } else if constexpr (std::is_same_v<T, std::map<std::string, int>>) {
        out->clear();
        for (const auto& [key, value] : container(j, name, true).items())
            (*out)[key] = whole_number(value, name);
    } else {
        j.at(name).get_to(*out);
    }
}

// A field that guided practice leaves out.
template <typename T>
void take_drill(const json& j, const char* name, bool drill, T* out) {
    if (drill || j.contains(name)) take(j, name, out);
}

history_entry entry_from(const json& j) {
    history_entry e;
    take(j, "format", &e.format);
    if (e.format != history_format)
        throw std::runtime_error("format " + std::to_string(e.format) + " is not known");
    take(j, "when", &e.when);
    take(j, "version", &e.version);
    take(j, "where", &e.where);
    take(j, "kind", &e.kind);
    take(j, "file", &e.file);
    take(j, "text", &e.text);
    const bool drill = e.kind != "guided";
    take_drill(j, "level", drill, &e.level);
    take(j, "mode", &e.mode);
    take(j, "record", &e.record);
    take(j, "start_s", &e.start_s);
    take(j, "end_s", &e.end_s);
    take(j, "ended", &e.ended);
    for (const json& line : container(j, "lines", false)) {
        line_entry l;
        take(line, "result", &l.result);
        take_drill(line, "pct", drill, &l.pct);
        take_drill(line, "burst", drill, &l.burst);
        take_drill(line, "average", drill, &l.average);
        take_drill(line, "best", drill, &l.best);
        take_drill(line, "correct", drill, &l.correct);
        take_drill(line, "errors", drill, &l.errors);
        if (line.contains("measured")) {
            const json& m = line.at("measured");
            measured_line measured;
            take(m, "first_key_s", &measured.first_key_s);
            take(m, "enter_s", &measured.enter_s);
            take(m, "gross_wpm", &measured.gross_wpm);
            take(m, "net_wpm", &measured.net_wpm);
            l.measured = measured;
        }
        e.lines.push_back(std::move(l));
    }
    take_drill(j, "best_burst", drill, &e.best_burst);
    take_drill(j, "typed", drill, &e.typed);
    take_drill(j, "wrong_keys", drill, &e.wrong_keys);
    for (const auto& [character, k] : container(j, "keys", true).items()) {
        key_entry key;
        take(k, "presses", &key.presses);
        take(k, "wrong", &key.wrong);
        take(k, "instead", &key.instead);
        if (k.contains("timed")) take(k, "timed", &key.timed);
        if (!k.at("median_ms").is_null()) take(k, "median_ms", &key.median_ms);
        if (!k.at("mean_ms").is_null()) take(k, "mean_ms", &key.mean_ms);
        e.keys[character] = std::move(key);
    }
    if (j.contains("files")) take(j, "files", &e.files);
    if (j.contains("listed")) {
        if (!j.at("listed").is_array()) throw std::runtime_error("listed is not an array");
        for (const json& l : j.at("listed")) {
            listing_entry listing;
            take(l, "template", &listing.dos_template);
            take(l, "names", &listing.names);
            e.listed.push_back(std::move(listing));
        }
    }
    return e;
}

// Builds a history line's JSON value as the library's own parser would, but
// refuses what the fast reader of the reports (stats.cpp) refuses too, so
// that both readers take the same lines: a key twice in one object (one
// reader would keep its first value, the other its last), an integer too
// long for 64 bits (which the library would quietly read as a fraction) and
// nesting deeper than the fast reader goes.
class line_builder final : public nlohmann::json_sax<json> {
public:
    explicit line_builder(json* root) : root_(root) {}
    std::string error;

    bool null() override { return put(nullptr); }
    bool boolean(bool value) override { return put(value); }
    bool number_integer(number_integer_t value) override { return put(value); }
    bool number_unsigned(number_unsigned_t value) override { return put(value); }
    bool number_float(number_float_t value, const string_t& text) override {
        if (text.find_first_of(".eE") == std::string::npos)
            return refuse("the integer " + text + " is too long");
        return put(value);
    }
    bool string(string_t& value) override { return put(std::move(value)); }
    bool binary(binary_t&) override { return refuse("binary data"); }
    bool start_object(std::size_t) override { return open(json::object()); }
    bool key(string_t& name) override {
        json& object = *open_.back();
        if (object.contains(name)) return refuse("the key \"" + name + "\" twice");
        slot_ = &object[name];
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(json::array()); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        return refuse(e.what());
    }

private:
    // Where the next value goes: the root, the end of the open array, or the
    // member of the open object whose key came last.
    json* place() {
        if (open_.empty()) return root_;
        json& container = *open_.back();
        if (container.is_array()) {
            container.push_back(nullptr);
            return &container.back();
        }
        return slot_;
    }
    template <typename T>
    bool put(T&& value) {
        *place() = std::forward<T>(value);
        return true;
    }
    bool open(json&& container) {
        if (open_.size() >= max_depth) return refuse("more than 1024 levels of nesting");
        json* at = place();
        *at = std::move(container);
        open_.push_back(at);  // an open container's own place moves no more
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }
    bool refuse(const std::string& why) {
        error = why;
        return false;
    }

    // The fast reader's limit, so that both refuse the same deep lines.
    static constexpr std::size_t max_depth = 1024;

    json* root_;
    json* slot_ = nullptr;
    std::vector<json*> open_;
};

// A line's JSON value, or false with *error set. A NUL would end the
// library's reading early and a byte order mark be skipped: neither is in a
// line the keeper writes, and the fast reader refuses both.
bool parse_line(const std::string& line, json* value, std::string* error) {
    if (line.find('\0') != std::string::npos) return *error = "a NUL byte", false;
    if (line.rfind("\xEF\xBB\xBF", 0) == 0) return *error = "a byte order mark", false;
    line_builder builder(value);
    if (json::sax_parse(line, &builder)) return true;
    *error = builder.error;
    return false;
}

std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

// Writes all of bytes to fd, a short write continued.
bool write_all(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool make_dirs(const std::string& dir, std::string* error) {
    std::error_code code;
    fs::create_directories(dir, code);
    if (code) {
        *error = "cannot make " + dir + ": " + code.message();
        return false;
    }
    return true;
}

}  // namespace

bool is_record_name(const std::string& name) {
    const std::string folder = "records/";
    if (name.compare(0, folder.size(), folder) != 0 || name.size() == folder.size()) return false;
    const std::string base = name.substr(folder.size());
    if (base[0] == '.') return false;
    for (char c : base)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '_' || c == '.'))
            return false;
    return true;
}

bool is_text_name(const std::string& name) {
    return name.size() == 64 && name.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::string misnamed_file(const history_entry& entry) {
    if (!entry.record.empty() && !is_record_name(entry.record)) return "not a record's name: " + entry.record;
    if (!entry.text.empty() && !is_text_name(entry.text)) return "not a text's name: " + entry.text;
    for (const auto& [dos_name, hash] : entry.files)
        if (!is_text_name(hash)) return "not a text's name: " + hash;
    return {};
}

std::string to_json_line(const history_entry& entry) {
    // Every key a game holds is below 0x80; a stray byte is replaced rather
    // than let the whole line fail.
    return entry_json(entry).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool from_json_line(const std::string& line, history_entry* entry, std::string* error) {
    try {
        json j;
        if (!parse_line(line, &j, error)) return false;
        if (!j.is_object()) throw std::runtime_error("not an object");
        *entry = entry_from(j);
        return true;
    } catch (const std::exception& e) {
        *error = e.what();
        return false;
    }
}

std::string default_history_dir() { return pc::realtime::player_data_folder(); }

history_lock::history_lock(const history_place& place) : path_(place.history_file()) {
    if (!make_dirs(place.dir, &error_)) return;
    fd_ = ::open(path_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        error_ = errno_text("cannot open " + path_);
        return;
    }
    // The lock keeps a reader's view and other writers from meeting a line
    // half written, on file systems where one write is not whole.
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {}
}

history_lock::~history_lock() { release(); }

std::string history_lock::append(const std::string& line) {
    if (fd_ < 0) return error_.empty() ? "cannot write " + path_ + ": it is closed" : error_;
    // A line torn by a crash is ended first, so that it spoils only itself.
    std::string whole = line + "\n";
    struct stat info {};
    const bool sized = ::fstat(fd_, &info) == 0;
    char last = '\n';
    if (sized && info.st_size > 0 && ::pread(fd_, &last, 1, info.st_size - 1) == 1 && last != '\n')
        whole.insert(whole.begin(), '\n');
    if (!write_all(fd_, whole.data(), whole.size())) {
        const std::string result = errno_text("cannot write " + path_);
        // What a full disk let through is taken back: no half line is left.
        if (sized) (void)!::ftruncate(fd_, info.st_size);
        return result;
    }
    if (::fsync(fd_) != 0) return errno_text("cannot sync " + path_);
    return {};
}

std::string history_lock::release() {
    if (fd_ < 0) return {};
    ::flock(fd_, LOCK_UN);
    const int closed = ::close(fd_);
    fd_ = -1;
    return closed != 0 ? errno_text("cannot close " + path_) : std::string();
}

std::string append_history_line(const history_place& place, const std::string& line) {
    history_lock lock(place);
    if (!lock.error().empty()) return lock.error();
    const std::string result = lock.append(line);
    const std::string closed = lock.release();
    return result.empty() ? closed : result;
}

bool read_whole_file(const std::string& path, std::string* bytes) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return false;
    bytes->clear();
    char chunk[1 << 14];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) bytes->append(chunk, got);
    const bool whole = std::ferror(in) == 0;
    std::fclose(in);
    return whole;
}

std::string hex_digest(const unsigned char* digest, std::size_t size) {
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

std::string store_text(const history_place& place, const std::string& bytes, std::string* error) {
    const std::string hash = sha256_hex(bytes);
    if (hash.empty()) return *error = "no SHA-256 digest to keep a text by", std::string();
    if (!make_dirs(place.texts_dir(), error)) return {};
    const std::string path = place.texts_dir() + "/" + hash;
    // A text kept already is kept again only when its bytes are not these: a
    // damaged one is mended.
    struct stat info {};
    std::string kept;
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::size_t>(info.st_size) == bytes.size() && read_whole_file(path, &kept) &&
        kept == bytes)
        return hash;
    // Written aside and renamed into place: a text is there whole or not at all.
    const std::string aside = path + ".part" + std::to_string(::getpid());
    const int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return *error = errno_text("cannot write " + aside), std::string();
    const bool written = write_all(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    const int saved = errno;
    if (::close(fd) != 0 || !written || ::rename(aside.c_str(), path.c_str()) != 0) {
        errno = written ? errno : saved;
        *error = errno_text("cannot write " + path);
        ::unlink(aside.c_str());
        return {};
    }
    return hash;
}

std::string history_file_problem(const history_place& place) {
    struct stat info {};
    const std::string path = place.history_file();
    if (::stat(path.c_str(), &info) != 0) return errno == ENOENT ? "" : errno_text("cannot read " + path);
    return S_ISREG(info.st_mode) ? "" : path + " is not an ordinary file";
}

read_history_result read_history(const history_place& place) {
    read_history_result result;
    std::ifstream in(place.history_file(), std::ios::binary);
    if (!in) {
        result.missing = true;
        return result;
    }
    std::string line;
    std::size_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty()) continue;
        history_entry entry;
        std::string error;
        if (!from_json_line(line, &entry, &error)) {
            result.warnings.push_back(place.history_file() + ":" + std::to_string(number) +
                                      ": skipped, not a whole history line (" + error + ")");
            result.skipped.push_back(number);
            result.torn_end = in.eof();
            continue;
        }
        result.entries.push_back(std::move(entry));
        result.line_numbers.push_back(number);
    }
    return result;
}

}  // namespace progress
