// Writing records and traces (see record.h): the outputs a line at a time,
// the head of a record, and one line for each key, Shift change and end,
// stamped with the machine clock.
#include "platform/record.h"

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include "platform/internal.h"

namespace pc {

// ---------------------------------------------------------------------------
// Outputs.

line_output::line_output(std::string what, int fd, std::string* capture)
    : what_(std::move(what)), fd_(fd), capture_(capture) {}

line_output::~line_output() { close(); }

std::unique_ptr<line_output> line_output::create(const std::string& what, const std::string& path,
                                                 std::string* why, std::string* capture) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        *why = "cannot write " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<line_output>(what + " " + path, fd, capture);
}

bool line_output::write_line(std::string_view text) {
    if (error_ != 0) return false;
    if (capture_ != nullptr) {
        capture_->append(text);
        *capture_ += '\n';
    }
    if (fd_ < 0) return true;
    // One write a line: a process killed between two lines leaves whole ones.
    char line_end = '\n';
    const std::size_t size = text.size() + 1;
    for (std::size_t written = 0; written < size;) {
        ssize_t count = 0;
        if (written < text.size()) {
            iovec parts[2] = {{const_cast<char*>(text.data() + written), text.size() - written},
                              {&line_end, 1}};
            count = ::writev(fd_, parts, 2);
        } else {
            count = ::write(fd_, &line_end, 1);
        }
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            cut(count < 0 ? errno : ENOSPC);
            return false;
        }
        written += static_cast<std::size_t>(count);
    }
    ++lines_kept_;
    bytes_kept_ += size;
    return true;
}

void line_output::cut(int error) {
    error_ = error;
    // What of the failed line went in is taken back (a file that cannot be
    // cut, a pipe, keeps it), and a short line after the last whole one says
    // the rest is missing, when the room the cut freed holds it whole.
    if (::ftruncate(fd_, static_cast<off_t>(bytes_kept_)) != 0) return;
    ::lseek(fd_, 0, SEEK_END);
    constexpr std::string_view mark = "# cut here\n";
    cut_marked_ = ::write(fd_, mark.data(), mark.size()) == static_cast<ssize_t>(mark.size());
    if (!cut_marked_ && ::ftruncate(fd_, static_cast<off_t>(bytes_kept_)) == 0) ::lseek(fd_, 0, SEEK_END);
}

bool line_output::close() {
    if (fd_ < 0) return whole();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && error_ == 0 && errno != EINTR) error_ = errno;
    return whole();
}

std::string line_output::shortfall() const {
    std::string out = what_ + " was not written whole (" + std::strerror(error_) + "): ";
    if (lines_kept_ == 0) {
        out += "it holds none of its lines";
    } else {
        out += "it keeps its first " + std::to_string(lines_kept_) + (lines_kept_ == 1 ? " line" : " lines");
    }
    out += cut_marked_ ? ", then a line that says it was cut" : ", and nothing says it was cut";
    return out;
}

int close_outputs(line_output* trace, line_output* record, const char* program, int status) {
    machine_config& config = the_machine().config;
    if (config.trace == trace) config.trace = nullptr;
    if (config.record == record) config.record = nullptr;
    for (line_output* out : {trace, record}) {
        if (out == nullptr || out->close()) continue;
        std::fprintf(stderr, "%s: %s\n", program, out->shortfall().c_str());
        status = output_failure_status;
    }
    return status;
}

// ---------------------------------------------------------------------------
// The record.

namespace {
const char* adapter_name(adapter a) {
    switch (a) {
        case adapter::cga: return "cga";
        case adapter::ega: return "ega";
        case adapter::vga: return "vga";
        case adapter::herc: return "herc";
        case adapter::mcga: return "mcga";
        case adapter::none: return "none";
    }
    return "none";
}

// Writes a line made of prefix and format: on the stack, as nearly every
// line fits there.
void write_formatted(line_output& out, const char* prefix, std::size_t prefix_size, const char* format,
                     va_list args) {
    char small[512];
    va_list again;
    va_copy(again, args);
    std::memcpy(small, prefix, prefix_size);
    const int length = std::vsnprintf(small + prefix_size, sizeof small - prefix_size, format, args);
    if (length >= 0 && static_cast<std::size_t>(length) < sizeof small - prefix_size) {
        out.write_line(std::string_view(small, prefix_size + static_cast<std::size_t>(length)));
    } else if (length >= 0) {
        std::string line(prefix, prefix_size);
        line.resize(prefix_size + static_cast<std::size_t>(length) + 1);
        std::vsnprintf(line.data() + prefix_size, line.size() - prefix_size, format, again);
        line.pop_back();
        out.write_line(line);
    }
    va_end(again);
}
}  // namespace

void write_record_header(line_output& out, const machine_config& config,
                         const std::vector<std::string>& game_args, const char* made_by) {
    out.write_line(std::string("# A game of DRIFT-KEY 2, recorded by ") + made_by +
                   "; driftkey-sim --script FILE replays it.");
    out.write_line("record " + std::to_string(record_version));
    out.write_line("time " + std::to_string(config.start_time_s));
    out.write_line("ticks " + std::to_string(config.start_ticks));
    out.write_line(std::string("adapter ") + adapter_name(config.detected));
    std::string game = "game";
    for (const std::string& arg : game_args) game += " " + detail::quoted(arg.c_str());
    out.write_line(game);
    // Every key stands at its own moment: typing moves the clock on by nothing.
    out.write_line("every 0us");
}

namespace detail {

void record_line(const char* format, ...) {
    line_output* out = the_machine().config.record;
    if (out == nullptr) return;
    const std::uint64_t now_us = the_machine().now_us;
    char moment[48];
    const int length = std::snprintf(moment, sizeof moment, "at %" PRIu64 ".%06" PRIu64 "s ",
                                     now_us / 1'000'000, now_us % 1'000'000);
    va_list args;
    va_start(args, format);
    write_formatted(*out, moment, static_cast<std::size_t>(length), format, args);
    va_end(args);
}

void trace(const char* format, ...) {
    line_output* out = the_machine().config.trace;
    if (out == nullptr) return;
    char moment[32];
    const int length = std::snprintf(moment, sizeof moment, "%" PRIu64 " ", the_machine().now_us);
    va_list args;
    va_start(args, format);
    write_formatted(*out, moment, static_cast<std::size_t>(length), format, args);
    va_end(args);
}

}  // namespace detail

}  // namespace pc
