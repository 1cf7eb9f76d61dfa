// The player's lesson folder (see lesson_folder.h).
#include "platform/realtime/lesson_folder.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace pc::realtime {

namespace {

// An absolute folder from the environment, or empty.
std::string absolute_from(const char* variable) {
    const char* value = std::getenv(variable);
    if (value == nullptr || value[0] != '/') return {};
    return value;
}

bool is_practice_file_name(const std::string& name) {
    if (name.size() < 4) return false;
    const std::string tail = name.substr(name.size() - 4);
    return tail[0] == '.' && std::toupper(static_cast<unsigned char>(tail[1])) == 'D' &&
           std::toupper(static_cast<unsigned char>(tail[2])) == 'A' &&
           std::toupper(static_cast<unsigned char>(tail[3])) == 'T';
}

bool write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// Copies from to to, whole or not at all, unless to exists: the copy is
// written under a name of its own first and linked to its name only if that
// is free, so that a file the player has there, or puts there meanwhile, is
// never written over. False with *why set when the copy failed.
bool copy_unless_there(const fs::path& from, const fs::path& to, std::string* why) {
    std::ifstream in(from, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return *why = "cannot read " + from.string(), false;
    const fs::path partial =
        to.parent_path() / ("." + to.filename().string() + ".part" + std::to_string(getpid()));
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return *why = "cannot write " + partial.string() + ": " + std::strerror(errno), false;
    const bool written = write_all(fd, bytes);
    const bool closed = ::close(fd) == 0;
    bool ok = written && closed;
    if (!ok) *why = "cannot write " + partial.string() + ": " + std::strerror(errno);
    if (ok && ::link(partial.c_str(), to.c_str()) != 0 && errno != EEXIST) {
        *why = "cannot write " + to.string() + ": " + std::strerror(errno);
        ok = false;
    }
    ::unlink(partial.c_str());
    return ok;
}

}  // namespace

std::string player_data_folder() {
    std::string base = absolute_from("XDG_DATA_HOME");
    if (base.empty()) {
        const std::string home = absolute_from("HOME");
        if (home.empty()) return {};
        base = home + "/.local/share";
    }
    return base + "/driftkey";
}

std::string player_lesson_folder() {
    const std::string data = player_data_folder();
    return data.empty() ? std::string() : data + "/lessons";
}

bool holds_practice_files(const std::string& dir) {
    std::error_code error;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        if (is_practice_file_name(it->path().filename().string()) && it->is_regular_file(error)) return true;
    }
    return false;
}

bool make_lesson_folder(const std::string& folder, const std::string& installed_dir, std::string* why) {
    why->clear();
    std::error_code error;
    if (fs::is_directory(folder, error)) return true;
    const fs::path made(folder);
    fs::create_directories(made.parent_path(), error);
    if (error || !fs::create_directory(made, error)) {
        // Made by another start at the same moment: it is as good.
        if (fs::is_directory(folder)) return true;
        *why = "cannot make " + folder + ": " + (error ? error.message() : "it is not a folder");
        return false;
    }
    std::vector<fs::path> lessons;
    for (fs::directory_iterator it(installed_dir, error), end; !error && it != end; it.increment(error)) {
        if (is_practice_file_name(it->path().filename().string()) && it->is_regular_file(error))
            lessons.push_back(it->path());
    }
    for (const fs::path& lesson : lessons) {
        std::string failed;
        if (!copy_unless_there(lesson, made / lesson.filename(), &failed) && why->empty()) *why = failed;
    }
    return true;
}

std::string installed_lesson_folder(const std::string& relative_to_program, const std::string& fallback) {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (!error && !relative_to_program.empty()) {
        const fs::path beside = (program.parent_path() / relative_to_program).lexically_normal();
        if (fs::is_directory(beside, error)) return beside.string();
    }
    return !fallback.empty() && fs::is_directory(fallback, error) ? fallback : std::string();
}

std::string start_folder(const std::vector<std::string>& game_args, const std::string& installed_dir,
                         std::string* why) {
    why->clear();
    // A switch begins with '-'; any other argument names the file (HELP and
    // ? among them, which need none).
    for (const std::string& arg : game_args) {
        if (arg.empty() || arg[0] != '-') return ".";
    }
    if (holds_practice_files(".")) return ".";
    const std::string folder = player_lesson_folder();
    if (folder.empty()) return ".";
    std::error_code error;
    if (!fs::is_directory(folder, error) && installed_dir.empty()) return ".";
    if (!make_lesson_folder(folder, installed_dir, why)) return ".";
    return folder;
}

}  // namespace pc::realtime
