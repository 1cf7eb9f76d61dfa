// The host programs' command lines (see command_line.h).
#include "platform/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace pc::cli {

namespace fs = std::filesystem;

// Reads options from a table, reopens closed standard descriptors, checks that output files do not
// collide with other named files, and confirms that standard output was written. Failures come
// back as a return value, with the cause in *why or, for standard output, on standard error. The
// collision check first reduces each path to an identity, then compares the identities in pairs.
int parse_options(int argc, const char* const* argv, const std::vector<option>& table, std::string* why) {
    int i = 1;
    for (; i < argc; ++i) {
        const std::string name = argv[i];
        // Stepping past the lone "--" lets the arguments after it begin with "--" themselves.
        if (name == "--") return i + 1;
        // A single dash, as in "-" or "-x", also ends the options.
        if (name.rfind("--", 0) != 0) break;
        const auto found =
            std::find_if(table.begin(), table.end(), [&](const option& entry) { return name == entry.name; });
        if (found == table.end()) return *why = "unknown option " + name, -1;
        std::string value;
        if (found->takes != arity::flag) {
            // Only file and folder names must be non-empty; a plain value may be "".
            const bool named = found->takes == arity::file || found->takes == arity::folder;
            if (i + 1 >= argc || (named && argv[i + 1][0] == '\0')) {
                return *why = name + (found->takes == arity::file     ? " needs a file name"
                                      : found->takes == arity::folder ? " needs a folder"
                                                                      : " needs a value"),
                       -1;
            }
            // The value is taken even if it begins with "--", and the loop then resumes after it.
            value = argv[++i];
        }
        if (!found->apply(value, why)) return -1;
    }
    return i;
}

void open_standard_descriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        // Only EBADF shows that the descriptor is closed; an open one is left alone.
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is the one just found closed.
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

namespace {

// A file as far as telling two apart goes.
struct identity {
    bool exists = false;
    bool character_device = false;
    dev_t device = 0;
    ino_t inode = 0;
    fs::path where;  // where it does not exist: its path made whole
};

identity identify(const std::string& path) {
    identity id;
    struct stat info {};
    // stat follows symbolic links, so a link and its target get the same device and inode.
    if (::stat(path.c_str(), &info) == 0) {
        id.exists = true;
        id.character_device = S_ISCHR(info.st_mode);
        id.device = info.st_dev;
        id.inode = info.st_ino;
        return id;
    }
    std::error_code error;
    // Resolves links in the part of the path that exists and folds "." and ".." in the rest, so
    // two spellings of a file yet to be created compare equal.
    id.where = fs::weakly_canonical(fs::absolute(path, error), error);
    if (error) id.where = fs::absolute(path, error).lexically_normal();
    return id;
}

bool one_file(const identity& a, const identity& b) {
    if (a.exists != b.exists) return false;
    if (!a.exists) return a.where == b.where;
    // Device and inode are compared together because inode numbers repeat across file systems.
    return a.device == b.device && a.inode == b.inode && !(a.character_device && b.character_device);
}

}  // namespace

bool files_apart(const std::vector<named_file>& files, std::string* why) {
    std::vector<identity> ids;
    ids.reserve(files.size());
    // Empty paths get an entry too, keeping ids[i] matched to files[i].
    for (const named_file& file : files) ids.push_back(identify(file.path));
    for (std::size_t i = 0; i < files.size(); ++i) {
        for (std::size_t j = i + 1; j < files.size(); ++j) {
            if (files[i].path.empty() || files[j].path.empty()) continue;
            // Two inputs may share a file, since neither is written.
            if (!files[i].output && !files[j].output) continue;
            if (!one_file(ids[i], ids[j])) continue;
            *why = files[i].role + " and " + files[j].role + " name one file, " + files[i].path +
                   ": give each output a file of its own";
            return false;
        }
    }
    return true;
}

bool standard_output_written(const char* program) {
    // fflush reports a failure in writing what is still buffered; ferror catches one from an
    // earlier write.
    const bool written = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    if (!written)
        std::fprintf(stderr, "%s: cannot write standard output: %s\n", program, std::strerror(errno));
    return written;
}

}  // namespace pc::cli
