// driftkey-check: shows a lesson author what the game makes of practice files,
// and writes a mended copy of one. Each file is named as the shell gives it
// and read once, whole, at the speed of the file; the practice lines the game
// holds are listed, and every pitfall of the format is warned of with the
// file's line number.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "text/practice_file_check.h"
#include "text/practice_file_mend.h"

namespace {

const char usage_text[] =
    "usage: driftkey-check [--] FILE...\n"
    "       driftkey-check --fix FILE -o OUT [--crlf | --lf]\n"
    "Lists the practice lines the game holds from each practice file and warns of\n"
    "every line it cuts, skips, loses or cannot have typed. With --fix, writes a\n"
    "mended copy of FILE to OUT (and the practice lines past the 40th to OUT2.DAT,\n"
    "OUT3.DAT, ...), with CR LF or LF line ends (default: those of FILE).\n"
    "Exit status: 0 no warning, 1 warnings, 2 a file cannot be read or written.\n";

// The values rise with severity, so std::max over several files or parts keeps the worst outcome.
constexpr int status_clean = 0;
constexpr int status_warned = 1;
constexpr int status_failed = 2;

// The options, each once at most.
struct option {
    // Compared whole with an argument, so "--fix=FILE" is an unknown option: a value has to be the
    // next argument.
    const char* name;
    bool takes_value;
};
constexpr option options_table[] = {
    {"--help", false}, {"--fix", true}, {"-o", true}, {"--crlf", false}, {"--lf", false},
};

struct command_line {
    // One slot for each row of options_table, at the same index. A slot that is not empty means
    // the option was given; a flag puts an empty string there just to mark it.
    std::vector<std::string> given[std::size(options_table)];
    std::vector<const char*> files;
    bool has(const char* name) const { return !values(name).empty(); }
    const std::vector<std::string>& values(const char* name) const {
        for (std::size_t i = 0; i < std::size(options_table); ++i) {
            if (std::strcmp(options_table[i].name, name) == 0) return given[i];
        }
        // Reached only for a name that is not in options_table; the callers here pass names from
        // the table.
        return given[0];
    }
};

// Reads the command line; false, with why, when it is not one.
bool parse(int argc, char** argv, command_line* line, std::string* why) {
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // A lone "-" counts as a file name, and so does everything after "--", which lets a file
        // whose name begins with a dash be checked.
        if (options_end || arg[0] != '-' || std::strcmp(arg, "-") == 0) {
            line->files.push_back(arg);
            continue;
        }
        if (std::strcmp(arg, "--") == 0) {
            options_end = true;
            continue;
        }
        std::size_t known = 0;
        while (known < std::size(options_table) && std::strcmp(options_table[known].name, arg) != 0) ++known;
        if (known == std::size(options_table)) {
            *why = std::string("unknown option ") + arg;
            return false;
        }
        // This is what keeps each slot to one value at most, which fix's caller relies on when it
        // takes element 0.
        if (!line->given[known].empty()) {
            *why = std::string(arg) + " given twice";
            return false;
        }
        if (!options_table[known].takes_value) {
            line->given[known].emplace_back();
            continue;
        }
        if (i + 1 >= argc) {
            *why = std::string(arg) + " needs a value";
            return false;
        }
        // The next argument is taken whatever it looks like: in "--fix -o OUT" the value of --fix
        // is "-o" and OUT becomes a file name, so run then reports that -o is missing.
        line->given[known].emplace_back(argv[++i]);
    }
    return true;
}

// A file's bytes, mapped into memory (or read whole where it cannot be).
class file_bytes {
public:
    file_bytes() = default;
    // Not copyable, because two objects holding one mapping would both unmap it.
    file_bytes(const file_bytes&) = delete;
    file_bytes& operator=(const file_bytes&) = delete;
    ~file_bytes() {
        if (mapped_ != nullptr) ::munmap(mapped_, size_);
    }

    // Opens path as the game opens a file, an ordinary file only; false,
    // with the cause, when it cannot.
    bool open(const char* path, std::string* cause) {
        // O_NONBLOCK keeps the open of a named pipe from waiting for a writer; read_from then
        // turns the pipe away because it is not an ordinary file.
        const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            *cause = std::strerror(errno);
            return false;
        }
        // The descriptor can be closed on every outcome, since a mapping outlives the descriptor
        // it was made from and the other path has copied the bytes.
        const bool read = read_from(fd, cause);
        ::close(fd);
        return read;
    }

    // The view points into this object and must not be used after it is destroyed.
    std::string_view view() const {
        return mapped_ != nullptr ? std::string_view(static_cast<const char*>(mapped_), size_) : copy_;
    }
    // Filled in by a successful open; fix compares its device and inode with those of the outputs.
    const struct stat& info() const { return info_; }

private:
    bool read_from(int fd, std::string* cause) {
        // Asks the open descriptor, not the path again, so the type and size belong to the very
        // file that is read.
        if (::fstat(fd, &info_) != 0) {
            *cause = std::strerror(errno);
            return false;
        }
        if (!S_ISREG(info_.st_mode)) {
            *cause = "not an ordinary file (the game opens no other)";
            return false;
        }
        size_ = static_cast<std::size_t>(info_.st_size);
        // A mapping of length zero is an error, so an empty file goes to the read loop, which
        // meets the end at once and leaves copy_ empty.
        if (size_ > 0) {
            void* at = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
            if (at != MAP_FAILED) {
                mapped_ = at;
                return true;
            }
        }
        // Empty, or a file system that maps nothing: read it whole.
        char chunk[65536];
        for (;;) {
            const ssize_t got = ::read(fd, chunk, sizeof chunk);
            // A signal that interrupts the read is no failure; the same read is tried again.
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                *cause = std::strerror(errno);
                return false;
            }
            if (got == 0) return true;
            copy_.append(chunk, static_cast<std::size_t>(got));
        }
    }

    struct stat info_ {};
    // Null means the bytes, if any, are in copy_; view and the destructor both decide by this.
    void* mapped_ = nullptr;
    std::size_t size_ = 0;
    std::string copy_;
};

void print_report(const std::string& name, const practice_file_report& report) {
    std::printf("%s: %zu practice line%s\n", name.c_str(), report.held.size(),
                report.held.size() == 1 ? "" : "s");
    // The number shown is the place among the lines held, counted from 1, not the line number in
    // the file; the warnings carry that one.
    for (std::size_t i = 0; i < report.held.size(); ++i) {
        std::printf("%4zu  %s\n", i + 1, shown_text(report.held[i]).c_str());
    }
    for (const practice_file_warning& warning : report.warnings) {
        if (warning.line == 0) {
            std::printf("%s: warning: %s\n", name.c_str(), warning.message.c_str());
        } else {
            std::printf("%s:%zu: warning: %s\n", name.c_str(), warning.line, warning.message.c_str());
        }
    }
}

int status_of(const practice_file_report& report) {
    return report.warnings.empty() ? status_clean : status_warned;
}

// A file that cannot be opened yields only its own status here, so run goes on to the next name.
int check_one(const char* name, report_charset charset) {
    file_bytes file;
    std::string cause;
    if (!file.open(name, &cause)) {
        std::fprintf(stderr, "driftkey-check: %s: cannot be opened: %s\n", name, cause.c_str());
        return status_failed;
    }
    const practice_file_report report = check_practice_file(file.view(), charset);
    print_report(name, report);
    return status_of(report);
}

// OUT, then OUT2.DAT, OUT3.DAT...: the number goes before OUT's extension,
// which is ".DAT" where OUT has none.
std::string part_name(const std::string& out, std::size_t part) {
    if (part == 1) return out;
    const std::size_t slash = out.rfind('/');
    const std::size_t dot = out.rfind('.');
    // A dot counts only inside the last path component and not as its first character after a
    // slash. For part 2, "a/WEAK.DAT" gives "a/WEAK2.DAT", while "a.b/WEAK" has its dot before the
    // slash and gives "a.b/WEAK2.DAT".
    const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    const std::string stem = has_extension ? out.substr(0, dot) : out;
    const std::string extension = has_extension ? out.substr(dot) : ".DAT";
    return stem + std::to_string(part) + extension;
}

// Device and inode together identify a file, so another spelling of the path, a symbolic link or a
// hard link to the input is recognised too. A path that cannot be examined, as when the output
// does not exist yet, counts as a different file.
bool same_file(const std::string& path, const struct stat& input) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && info.st_dev == input.st_dev && info.st_ino == input.st_ino;
}

bool write_file(const std::string& path, std::string_view text, std::string* cause) {
    // An existing file is emptied as it is opened, so the caller must have compared the name with
    // the input beforehand.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        *cause = std::strerror(errno);
        return false;
    }
    while (!text.empty()) {
        const ssize_t put = ::write(fd, text.data(), text.size());
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) {
            *cause = std::strerror(errno);
            ::close(fd);
            return false;
        }
        // A write may take only part of the text; the loop goes on with what is left.
        text.remove_prefix(static_cast<std::size_t>(put));
    }
    // Some file systems report a failed write only at close, so its result decides success as
    // well.
    if (::close(fd) != 0) {
        *cause = std::strerror(errno);
        return false;
    }
    return true;
}

// Writes the mended copy of input to out (and its further parts), then checks
// each file written as it checks any file.
int fix(const char* input, const std::string& out, const command_line& line, report_charset charset) {
    // Must stay alive through the whole function: the mending reads its bytes, and the comparison
    // below needs its info.
    file_bytes file;
    std::string cause;
    if (!file.open(input, &cause)) {
        std::fprintf(stderr, "driftkey-check: %s: cannot be opened: %s\n", input, cause.c_str());
        return status_failed;
    }
    // An explicit choice goes before the input's own style; run has already refused both flags
    // together.
    const line_end_style style = line.has("--crlf") ? line_end_style::crlf
                                 : line.has("--lf") ? line_end_style::lf
                                                    : line_end_style_of(file.view());
    const std::vector<std::string> parts = mend_practice_file(file.view(), style);
    std::vector<std::string> names;
    // Every name is compared with the input before the first part is written. With OUT named
    // L.DAT, three parts and an input L3.DAT, the clash shows only at the third name, and by then
    // L.DAT must not have been touched.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        names.push_back(part_name(out, i + 1));
        if (same_file(names.back(), file.info()) || names.back() == input) {
            std::fprintf(stderr, "driftkey-check: %s: is the file being mended; nothing is written\n",
                         names.back().c_str());
            return status_failed;
        }
    }
    int status = status_clean;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // A failure ends the run at once; parts written before it stay on disk.
        if (!write_file(names[i], parts[i], &cause)) {
            std::fprintf(stderr, "driftkey-check: %s: cannot be written: %s\n", names[i].c_str(),
                         cause.c_str());
            return status_failed;
        }
        // The check runs on the text in memory, which is what was just written, without reading
        // the file back.
        const practice_file_report report = check_practice_file(parts[i], charset);
        print_report(names[i], report);
        status = std::max(status, status_of(report));
    }
    return status;
}

int usage_error(const std::string& why) {
    std::fprintf(stderr, "driftkey-check: %s\n%s", why.c_str(), usage_text);
    return status_failed;
}

int run(int argc, char** argv) {
    command_line line;
    std::string why;
    if (!parse(argc, argv, &line, &why)) return usage_error(why);
    // Answered before the options are checked against each other, though a command line that parse
    // rejects never gets this far.
    if (line.has("--help")) {
        std::fputs(usage_text, stdout);
        return status_clean;
    }
    // Characters beyond ASCII go out where the locale's own are UTF-8.
    setlocale(LC_CTYPE, "");
    // Depends on the setlocale call just before: without it the program stays in the "C" locale,
    // whose character set is not reported as UTF-8, and the report would be limited to ASCII.
    const report_charset charset =
        std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0 ? report_charset::unicode : report_charset::ascii;
    if (line.has("--crlf") && line.has("--lf")) return usage_error("--crlf and --lf together");
    if (line.has("--fix")) {
        if (!line.has("-o")) return usage_error("--fix needs -o OUT");
        // The file to mend is the value of --fix itself, so any bare name is one too many.
        if (!line.files.empty()) return usage_error("--fix takes one file");
        return fix(line.values("--fix")[0].c_str(), line.values("-o")[0], line, charset);
    }
    // Reached only without --fix, where these options would have no effect.
    if (line.has("-o") || line.has("--crlf") || line.has("--lf")) {
        return usage_error("-o, --crlf and --lf go with --fix");
    }
    if (line.files.empty()) return usage_error("no file named");
    int status = status_clean;
    // All files are checked even after one fails: statuses 1, 2 and 0 end as 2.
    for (const char* name : line.files) status = std::max(status, check_one(name, charset));
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // A long report goes out in large writes, unless a person watches it come.
    static char out_buffer[1 << 16];
    // The buffer has to be set before anything is printed, and it is static because stdout goes on
    // using it after main returns.
    if (::isatty(STDOUT_FILENO) == 0) std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
    int status = run(argc, argv);
    // What could not be written is a failure, said on standard error.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "driftkey-check: standard output: %s\n", std::strerror(errno));
        // Replaces even a status of warnings, since the reader may not have received the whole
        // report.
        status = status_failed;
    }
    return status;
}
