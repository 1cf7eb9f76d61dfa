// Importing a history: bundle lines stored first, then the new games appended
// whole, so that a line never stands without what proves it.
#include "progress/import.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace progress {

namespace {

using json = nlohmann::json;

bool read_file(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Writes bytes aside and renames them into place: the file is there whole or
// not at all.
bool write_whole(const std::string& path, const std::string& bytes, std::string* error) {
    const std::string aside = path + ".part" + std::to_string(::getpid());
    const int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    const int saved = errno;
    if (fd >= 0 && ::close(fd) != 0) ok = false;
    if (ok && ::rename(aside.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        *error = "cannot write " + path + ": " + std::strerror(saved != 0 ? saved : errno);
        ::unlink(aside.c_str());
    }
    return ok;
}

// A bundle line's record: stored unless the history holds it already.
// Returns a problem, or an empty string.
std::string store_record(const history_place& place, const std::string& name, const std::string& bytes,
                         std::size_t* stored) {
    if (!is_record_name(name)) return "not a record's name: " + name;
    const std::string path = place.dir + "/" + name;
    std::string kept;
    if (read_file(path, &kept)) return kept == bytes ? "" : name + " is kept already with other contents";
    std::error_code failed;
    std::filesystem::create_directories(place.records_dir(), failed);
    if (failed) return "cannot make " + place.records_dir() + ": " + failed.message();
    std::string error;
    if (!write_whole(path, bytes, &error)) return error;
    ++*stored;
    return {};
}

std::string store_bundled_text(const history_place& place, const std::string& name, const std::string& bytes,
                               std::size_t* stored) {
    if (sha256_hex(bytes) != name) return "the text " + name + " is not what its name says";
    std::string kept;
    const bool known = read_file(place.texts_dir() + "/" + name, &kept) && kept == bytes;
    std::string error;
    if (store_text(place, bytes, &error).empty()) return error;
    if (!known) ++*stored;
    return {};
}

}  // namespace

std::string game_identity(const history_entry& entry) {
    if (entry.record.empty()) return "line " + sha256_hex(to_json_line(entry));
    char start[32];
    std::snprintf(start, sizeof start, "%.6f", entry.start_s);
    return entry.record + " at " + start;
}

bool import_history(const history_place& place, const std::string& path, import_report* report,
                    std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path + ": cannot be read: " + std::strerror(errno);
        return false;
    }
    // The records and texts are stored as they come, and the games' lines
    // kept aside: the history is locked only to find which are new and to
    // append them, so that a game ending meanwhile waits for no bundle.
    struct game_line {
        std::string line, identity;
    };
    std::vector<game_line> games;
    std::string line;
    std::size_t number = 0;
    auto problem = [&](const std::string& cause) {
        report->problems.push_back(path + ":" + std::to_string(number) + ": " + cause);
    };
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        json j;
        try {
            j = json::parse(line);
        } catch (const json::exception&) {
            problem("left out, not a JSON line");
            continue;
        }
        if (j.is_object() && j.contains("bundle")) {
            const json& kind = j["bundle"];
            std::string bytes;
            if (j.value("format", 0) != history_format || !j.contains("name") || !j["name"].is_string() ||
                !j.contains("data") || !j["data"].is_string() || !kind.is_string() ||
                !base64_decode(j["data"].get<std::string>(), &bytes)) {
                problem("left out, not a bundle line of format " + std::to_string(history_format));
                continue;
            }
            const std::string name = j["name"].get<std::string>();
            std::string cause;
            if (kind == "record")
                cause = store_record(place, name, bytes, &report->records);
            else if (kind == "text")
                cause = store_bundled_text(place, name, bytes, &report->texts);
            else
                cause = "a bundle of " + kind.dump() + " is not known";
            if (!cause.empty()) problem("left out: " + cause);
            continue;
        }
        history_entry entry;
        std::string why;
        if (!from_json_line(line, &entry, &why)) {
            problem("left out, not a history line (" + why + ")");
            continue;
        }
        if (const std::string cause = misnamed_file(entry); !cause.empty()) {
            problem("left out: " + cause);
            continue;
        }
        games.push_back({line, game_identity(entry)});
    }
    if (in.bad()) {
        *error = path + ": cannot be read: " + std::strerror(errno);
        return false;
    }

    // Held from the history's read to the append: two imports at once would
    // each find a game missing and both append it.
    history_lock lock(place);
    if (!lock.error().empty()) {
        *error = lock.error();
        return false;
    }
    std::set<std::string> known;
    for (const history_entry& entry : read_history(place).entries) known.insert(game_identity(entry));
    std::string added;  // the new lines, each ended
    for (const game_line& game : games) {
        if (!known.insert(game.identity).second) {
            ++report->known;
            continue;
        }
        added += game.line + "\n";
        ++report->added;
    }
    if (added.empty()) return true;
    added.pop_back();  // the append ends the last line itself
    *error = lock.append(added);
    if (const std::string closed = lock.release(); error->empty()) *error = closed;
    return error->empty();
}

std::string base64_encode(const std::string& bytes) {
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(n));
    return text;
}

bool base64_decode(const std::string& text, std::string* bytes) {
    if (text.size() % 4 != 0) return false;
    bytes->assign(3 * (text.size() / 4), '\0');
    const int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes->data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return false;
    // The block decoder counts the padding's bytes as zeros.
    std::size_t size = static_cast<std::size_t>(n);
    if (!text.empty() && text.back() == '=') --size;
    if (text.size() >= 2 && text[text.size() - 2] == '=') --size;
    bytes->resize(size);
    return true;
}

}  // namespace progress
