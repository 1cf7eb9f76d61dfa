// The DOS file services of the virtual PC over the host's file system: DOS
// paths matched without regard to case, text-mode reads, and 8.3 directory
// searches with DOS wildcards.
#include "platform/files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <list>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <vector>

#include "platform/internal.h"

namespace fs = std::filesystem;

namespace pc {

struct FILE {
    std::FILE* host;
    bool ended;  // Ctrl-Z or the end of the file was read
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

// The host entry of dir whose name equals part without regard to case: the
// exact name if it exists, else the first such name in name order.
bool find_entry(const fs::path& dir, const std::string& part, fs::path* found) {
    std::error_code error;
    if (fs::exists(dir / part, error)) {
        *found = dir / part;
        return true;
    }
    // DOS reads a final dot as an empty extension: "LESSON." names LESSON.
    const std::string bare =
        part.size() > 1 && part.back() == '.' && part != ".." ? part.substr(0, part.size() - 1) : part;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        if (same_name(name, part) || same_name(name, bare)) names.push_back(name);
    }
    if (names.empty()) return false;
    *found = dir / *std::min_element(names.begin(), names.end());
    return true;
}

std::vector<std::string> split_dos_path(const std::string& path, bool* absolute) {
    std::string rest = path;
    if (rest.size() >= 2 && std::isalpha(static_cast<unsigned char>(rest[0])) && rest[1] == ':') {
        rest.erase(0, 2);  // the one drive is the host's file system
    }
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

// Resolves the DOS directory parts to a host directory; false when one is missing.
bool resolve_parts(const std::vector<std::string>& parts, bool absolute, fs::path* out) {
    fs::path at = absolute ? fs::path("/") : fs::path(the_machine().config.working_dir);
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

bool resolve_dos_path(const char* name, fs::path* out) {
    bool absolute = false;
    const std::vector<std::string> parts = split_dos_path(name, &absolute);
    if (parts.empty()) return false;
    return resolve_parts(parts, absolute, out);
}

bool is_ordinary_file(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The 11 characters of a name or template in directory-entry form: eight of
// the base and three of the extension, blank-filled; '*' fills its part with '?'.
bool to_fcb(const std::string& name, char out[11], bool is_template) {
    std::memset(out, ' ', 11);
    const std::size_t dot = name.find('.');
    if (!is_template && (dot == 0 || std::count(name.begin(), name.end(), '.') > 1)) return false;
    const std::string base = name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    auto fill = [is_template](const std::string& part, char* field, std::size_t width) {
        if (!is_template && (part.size() > width || part.find_first_of(" *?") != std::string::npos))
            return false;
        for (std::size_t i = 0; i < part.size() && i < width; ++i) {
            if (part[i] == '*') {
                std::fill(field + i, field + width, '?');
                break;
            }
            field[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(part[i])));
        }
        return true;
    };
    return (is_template || !base.empty()) && fill(base, out, 8) && fill(ext, out + 8, 3);
}

bool fcb_match(const char pattern[11], const char name[11]) {
    for (int i = 0; i < 11; ++i) {
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    }
    return true;
}

// DOS's packed time and date of a host modification time.
void set_stamp(ffblk& record, std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    record.ff_ftime = static_cast<unsigned short>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
    record.ff_fdate = static_cast<unsigned short>(std::max(local.tm_year - 80, 0) << 9 |
                                                  (local.tm_mon + 1) << 5 | local.tm_mday);
}

std::vector<ffblk> list_matches(const fs::path& dir, const char pattern[11], int attributes) {
    std::vector<ffblk> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        char fcb[11];
        if (name[0] == '.' || !to_fcb(name, fcb, false) || !fcb_match(pattern, fcb)) continue;
        struct stat info {};
        if (::stat(entry.path().c_str(), &info) != 0) continue;
        const bool directory = S_ISDIR(info.st_mode);
        if (directory ? (attributes & FA_DIREC) == 0 : !S_ISREG(info.st_mode)) continue;
        ffblk record{};
        std::string upper = name;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        std::strncpy(record.ff_name, upper.c_str(), sizeof record.ff_name - 1);
        record.ff_attrib = directory ? FA_DIREC : 0x20;  // archive bit on ordinary files
        record.ff_fsize = directory ? 0 : static_cast<long>(info.st_size);
        set_stamp(record, info.st_mtime);
        found.push_back(record);
    }
    std::sort(found.begin(), found.end(),
              [](const ffblk& a, const ffblk& b) { return std::strcmp(a.ff_name, b.ff_name) < 0; });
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

}  // namespace

namespace detail {
void reset_files() {
    searches.clear();
    for (FILE& file : open_files) std::fclose(file.host);
    open_files.clear();
}
}  // namespace detail

FILE* fopen(const char* name, const char* mode) {
    spend(detail::cost_us::file_open);
    if (std::strcmp(mode, "r") != 0 && std::strcmp(mode, "rt") != 0) return nullptr;
    fs::path path;
    if (!resolve_dos_path(name, &path) || !is_ordinary_file(path)) return nullptr;
    std::FILE* host = std::fopen(path.c_str(), "rb");
    if (host == nullptr) return nullptr;
    open_files.push_back(FILE{host, false});
    return &open_files.back();
}

char* fgets(char* buffer, int size, FILE* file) {
    spend(detail::cost_us::file_call);
    if (file == nullptr || size <= 0) return nullptr;
    int count = 0;
    while (!file->ended && count < size - 1) {
        const int c = std::fgetc(file->host);
        if (c == EOF || c == 0x1A) {
            file->ended = true;  // a read error ends the reading like the end of the file
            break;
        }
        if (c == '\r') continue;  // text mode drops carriage returns
        buffer[count++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    if (count == 0) return nullptr;
    buffer[count] = '\0';
    return buffer;
}

int fclose(FILE* file) {
    spend(detail::cost_us::file_call);
    if (file == nullptr) return -1;
    const int result = std::fclose(file->host);
    open_files.remove_if([file](const FILE& open) { return &open == file; });
    return result == 0 ? 0 : -1;
}

int findfirst(const char* pattern, ffblk* record, int attributes) {
    spend(detail::cost_us::file_open);
    std::string text = pattern;
    const std::size_t cut = text.find_last_of("\\/");
    std::string dir_part = cut == std::string::npos ? "" : text.substr(0, cut + 1);
    std::string name_part = cut == std::string::npos ? text : text.substr(cut + 1);
    if (cut == std::string::npos && text.size() >= 2 && text[1] == ':') {
        dir_part = text.substr(0, 2);
        name_part = text.substr(2);
    }
    char fcb[11];
    bool absolute = false;
    const std::vector<std::string> parts = split_dos_path(dir_part, &absolute);
    fs::path dir;
    if (name_part.empty() || !to_fcb(name_part, fcb, true) || !resolve_parts(parts, absolute, &dir)) {
        return -1;
    }
    searches.push_back(search{list_matches(dir, fcb, attributes), 0});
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
