// The DOS file services of the virtual PC over the host's file system: DOS
// paths matched without regard to case, text-mode reads, and directory
// searches with DOS wildcards that list the host's names as they are.
#include "platform/files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <list>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/command_line.h"
#include "platform/file_names.h"
#include "platform/internal.h"

namespace fs = std::filesystem;

namespace pc {

struct FILE {
    int fd;
    bool binary;  // opened "rb": no byte is dropped and Ctrl-Z is a byte like any other
    bool ended;   // Ctrl-Z or the end of the file was read
    std::uint64_t reads_charged = 0;
    // What was read from the host and not yet handed out: buffer[at, held).
    std::size_t at = 0;
    std::size_t held = 0;
    char buffer[64 * 1024];
};

namespace {

struct search {
    std::vector<ffblk> matches;
    std::size_t next = 0;
};

// Searches under way; released when they run out or the machine is reset.
std::list<search> searches;
// Files open; a program that ends without closing them has them closed when
// the machine is reset.
std::list<FILE> open_files;

bool same_name(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

// The host entry of dir that part finds (see file_names.h).
bool find_entry(const fs::path& dir, const std::string& part, fs::path* found) {
    std::error_code error;
    if (fs::exists(dir / part, error)) {
        *found = dir / part;
        return true;
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        std::string name = entry.path().filename().string();
        if (finds_entry(part, name)) names.push_back(std::move(name));
    }
    const std::string* name = entry_found(part, names);
    if (name == nullptr) return false;
    *found = dir / *name;
    return true;
}

bool has_drive(const std::string& path) {
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

std::vector<std::string> split_dos_path(const std::string& path, bool* absolute) {
    std::string rest = path;
    if (has_drive(rest)) rest.erase(0, 2);  // the one drive is the host's file system
    *absolute = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
    std::vector<std::string> parts;
    std::string part;
    for (char c : rest) {
        if (c == '\\' || c == '/') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

// Resolves the DOS directory parts to a host directory from working_dir;
// false when one is missing.
bool resolve_parts_from(const fs::path& working_dir, const std::vector<std::string>& parts, bool absolute,
                        fs::path* out) {
    fs::path at = absolute ? fs::path("/") : working_dir;
    for (const std::string& part : parts) {
        if (part == ".") continue;
        if (part == "..") {
            at /= "..";
            continue;
        }
        fs::path next;
        if (!find_entry(at, part, &next)) return false;
        at = next;
    }
    *out = at;
    return true;
}

// Resolves the DOS path's directory parts on this machine; false when one is
// missing, or, on a machine confined to its current folder, when the path
// leaves it (a drive, the root or a ".." part), as though it were missing.
bool resolve_parts(const std::string& dos_path, const std::vector<std::string>& parts, bool absolute,
                   fs::path* out) {
    const machine_config& config = the_machine().config;
    if (config.confined_to_working_dir &&
        (absolute || has_drive(dos_path) || std::find(parts.begin(), parts.end(), "..") != parts.end()))
        return false;
    return resolve_parts_from(config.working_dir, parts, absolute, out);
}

bool resolve_dos_path(const char* name, fs::path* out) {
    bool absolute = false;
    const std::vector<std::string> parts = split_dos_path(name, &absolute);
    if (parts.empty()) return false;
    return resolve_parts(name, parts, absolute, out);
}

bool is_ordinary_file(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Whether one part of a name (its base or its extension) matches that part of
// a template as DOS matches them: '?' stands for any character, and for none
// where the name is shorter; '*' stands for the rest of the part, however long.
bool part_matches(const std::string& pattern, const std::string& name) {
    for (std::size_t i = 0;; ++i) {
        if (i < pattern.size() && pattern[i] == '*') return true;
        if (i >= pattern.size()) return i >= name.size();
        if (i >= name.size()) {
            return pattern.find_first_not_of("?*", i) == std::string::npos;
        }
        const bool same = std::toupper(static_cast<unsigned char>(pattern[i])) ==
                          std::toupper(static_cast<unsigned char>(name[i]));
        if (pattern[i] != '?' && !same) return false;
    }
}

// The base and the extension of a name, cut at the dot: the first dot of a
// template, as DOS reads it, and the last dot of a host name, so that
// "notes.v2.dat" has the extension "dat".
std::pair<std::string, std::string> split_name(const std::string& name, bool is_template) {
    const std::size_t dot = is_template ? name.find('.') : name.rfind('.');
    if (dot == std::string::npos) return {name, ""};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

bool name_matches(const std::string& pattern, const std::string& name) {
    const auto [pattern_base, pattern_ext] = split_name(pattern, true);
    const auto [name_base, name_ext] = split_name(name, false);
    return part_matches(pattern_base, name_base) && part_matches(pattern_ext, name_ext);
}

// Name order without regard to case, the exact names breaking a tie.
bool listed_before(const ffblk& a, const ffblk& b) {
    const int folded = strcasecmp(a.ff_name, b.ff_name);
    return folded != 0 ? folded < 0 : std::strcmp(a.ff_name, b.ff_name) < 0;
}

std::vector<ffblk> list_matches(const fs::path& dir, const std::string& pattern) {
    std::vector<ffblk> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        if (!listable_name(name) || !name_matches(pattern, name) || !is_ordinary_file(entry.path())) continue;
        ffblk record{};
        std::memcpy(record.ff_name, name.c_str(), name.size() + 1);
        found.push_back(record);
    }
    std::sort(found.begin(), found.end(), listed_before);
    return found;
}

int deliver_next(ffblk* record, search* s) {
    if (s->next >= s->matches.size()) {
        searches.remove_if([s](const search& other) { return &other == s; });
        record->search = nullptr;
        return -1;
    }
    *record = s->matches[s->next++];
    record->search = s;
    return 0;
}

// Reads the next stretch of the host file into file's buffer; false, with the
// file ended, at its end or on a read error (which ends the reading like the
// end of the file).
bool refill(FILE* file) {
    ssize_t got = 0;
    do {
        got = ::read(file->fd, file->buffer, sizeof file->buffer);
    } while (got < 0 && errno == EINTR);
    file->at = 0;
    file->held = got > 0 ? static_cast<std::size_t>(got) : 0;
    if (file->held == 0) file->ended = true;
    return file->held > 0;
}

}  // namespace

bool listable_name(const std::string& name) {
    return !name.empty() && name[0] != '.' && name.size() <= static_cast<std::size_t>(ff_name_max_chars) &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c <= 0x7E && c != '/'; });
}

bool finds_entry(const std::string& part, const std::string& host_name) {
    // DOS reads a final dot as an empty extension: "LESSON." names LESSON.
    const bool final_dot = part.size() > 1 && part.back() == '.' && part != "..";
    return same_name(host_name, part) || (final_dot && same_name(host_name, part.substr(0, part.size() - 1)));
}

namespace detail {
void reset_files() {
    searches.clear();
    for (FILE& file : open_files) ::close(file.fd);
    open_files.clear();
}
}  // namespace detail

namespace cli {

fs::path dos_host_path(const std::string& working_dir, const std::string& dos_name) {
    bool absolute = false;
    const std::vector<std::string> parts = split_dos_path(dos_name, &absolute);
    fs::path found;
    if (!parts.empty() && resolve_parts_from(working_dir, parts, absolute, &found)) return found;
    fs::path made = absolute ? fs::path("/") : fs::path(working_dir);
    for (const std::string& part : parts) made /= part;
    return made;
}

}  // namespace cli

FILE* fopen(const char* name, const char* mode) {
    spend(detail::cost_us::file_open);
    const bool binary = std::strcmp(mode, "rb") == 0;
    if (!binary && std::strcmp(mode, "r") != 0 && std::strcmp(mode, "rt") != 0) return nullptr;
    fs::path path;
    if (!resolve_dos_path(name, &path) || !is_ordinary_file(path)) return nullptr;
    // Opened without waiting and looked at again once open: a FIFO or a
    // device put in the file's place after the look above would otherwise
    // block the open, or be read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::fcntl(fd, F_SETFL, O_RDONLY) != 0) {
        ::close(fd);
        return nullptr;
    }
    FILE& file = open_files.emplace_back();
    file.fd = fd;
    file.binary = binary;
    file.ended = false;
    if (the_machine().config.file_opened) the_machine().config.file_opened(name, path.string());
    return &file;
}

char* fgets(char* buffer, int size, FILE* file) {
    // The reads of one open file cost the machine time of the first
    // cost_us::file_reads_charged of them: a file far longer than any the
    // game can use (a mountain of comment lines) is read at the host's speed
    // beyond that, and no screen waits on it.
    if (file == nullptr || file->reads_charged < detail::cost_us::file_reads_charged) {
        spend(detail::cost_us::file_call);
    }
    if (file == nullptr || size <= 0) return nullptr;
    ++file->reads_charged;
    int count = 0;
    while (!file->ended && count < size - 1) {
        if (file->at == file->held && !refill(file)) break;
        const char c = file->buffer[file->at++];
        if (c == 0x1A && !file->binary) {
            file->ended = true;
            break;
        }
        if (c == '\r' && !file->binary) continue;  // text mode drops carriage returns
        buffer[count++] = c;
        if (c == '\n') break;
    }
    if (count == 0) return nullptr;
    buffer[count] = '\0';
    return buffer;
}

int fclose(FILE* file) {
    spend(detail::cost_us::file_call);
    if (file == nullptr) return -1;
    const int result = ::close(file->fd);
    open_files.remove_if([file](const FILE& open) { return &open == file; });
    return result == 0 ? 0 : -1;
}

int findfirst(const char* pattern, ffblk* record, int /*attributes*/) {
    spend(detail::cost_us::file_open);
    std::string text = pattern;
    const std::size_t cut = text.find_last_of("\\/");
    std::string dir_part = cut == std::string::npos ? "" : text.substr(0, cut + 1);
    std::string name_part = cut == std::string::npos ? text : text.substr(cut + 1);
    if (cut == std::string::npos && text.size() >= 2 && text[1] == ':') {
        dir_part = text.substr(0, 2);
        name_part = text.substr(2);
    }
    bool absolute = false;
    const std::vector<std::string> parts = split_dos_path(dir_part, &absolute);
    fs::path dir;
    const auto& listed = the_machine().config.directory_listed;
    if (name_part.empty() || !resolve_parts(dir_part, parts, absolute, &dir)) {
        if (listed) listed(pattern, {});
        return -1;
    }
    searches.push_back(search{list_matches(dir, name_part), 0});
    if (listed) {
        std::vector<std::string> names;
        names.reserve(searches.back().matches.size());
        for (const ffblk& match : searches.back().matches) names.emplace_back(match.ff_name);
        listed(pattern, names);
    }
    return deliver_next(record, &searches.back());
}

int findnext(ffblk* record) {
    spend(detail::cost_us::file_call);
    auto* s = static_cast<search*>(record->search);
    const bool known =
        std::any_of(searches.begin(), searches.end(), [s](const search& other) { return &other == s; });
    if (s == nullptr || !known) return -1;
    return deliver_next(record, s);
}

}  // namespace pc
