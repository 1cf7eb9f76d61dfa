// The DOS console of the virtual PC: the 80x25 text screen with its cursor
// and scrolling, its mirror on the host's standard output, and the console's
// key reads.
#include "platform/console.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/internal.h"

namespace pc {

namespace {

constexpr std::uint8_t default_attr = 0x07;  // light grey on black

text_screen& screen() { return the_machine().text; }

void scroll_up() {
    text_screen& s = screen();
    std::memmove(s.chars[0], s.chars[1], sizeof s.chars[0] * (text_rows - 1));
    std::memmove(s.attrs[0], s.attrs[1], sizeof s.attrs[0] * (text_rows - 1));
    std::memset(s.chars[text_rows - 1], ' ', text_columns);
    std::memset(s.attrs[text_rows - 1], default_attr, text_columns);
}

void new_line() {
    text_screen& s = screen();
    s.cursor_x = 0;
    if (++s.cursor_y == text_rows) {
        scroll_up();
        s.cursor_y = text_rows - 1;
    }
}

// One byte onto the screen, as the console's teletype output treats it.
void screen_put(unsigned char c) {
    text_screen& s = screen();
    switch (c) {
        case '\n': new_line(); break;
        case '\r': s.cursor_x = 0; break;
        case '\b':
            if (s.cursor_x > 0) --s.cursor_x;
            break;
        case '\a': break;
        case '\t': do { screen_put(' ');
            } while (s.cursor_x % 8 != 0);
            break;
        default:
            s.chars[s.cursor_y][s.cursor_x] = c;
            s.attrs[s.cursor_y][s.cursor_x] = default_attr;
            if (++s.cursor_x == text_columns) new_line();
    }
    s.dirty = true;
}

// Writes to the host's standard output; false when that fails (its reader
// gone, say). The SIGPIPE a reader gone raises is taken here, so that it
// ends only the mirror; a SIGPIPE sent to the program still reaches it.
bool write_host_stdout(const std::string& out) {
    sigset_t pipe_signal, before;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
    const bool written =
        std::fwrite(out.data(), 1, out.size(), stdout) == out.size() && std::fflush(stdout) == 0;
    const int failure = errno;
    if (!written && failure == EPIPE) {
        const timespec no_wait{};
        sigtimedwait(&pipe_signal, nullptr, &no_wait);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = failure;  // why it failed, for the caller
    return written;
}

// Bytes onto the host's standard output, as they were written; the upper
// half of code page 437 as UTF-8. Once a write fails, the mirror stops.
void mirror_write(const char* bytes, std::size_t count) {
    if (count == 0) return;
    machine& m = the_machine();
    std::string out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 128)
            out += static_cast<char>(c);
        else
            detail::append_utf8(out, cp437_unicode[c]);
    }
    if (m.config.capture_stdout) {
        m.captured_stdout += out;
    } else if (!m.stdout_closed && !write_host_stdout(out)) {
        m.stdout_closed = true;
        m.stdout_errno = errno;
    }
    m.stdout_line_open = bytes[count - 1] != '\n';
}

void write_text(const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) screen_put(static_cast<unsigned char>(bytes[i]));
    mirror_write(bytes, count);
    spend(detail::cost_us::console_base + detail::cost_us::console_byte * count);
}

}  // namespace

void console_write(const char* bytes, std::size_t count) { write_text(bytes, count); }

namespace detail {

void clear_text_screen() {
    text_screen& s = screen();
    std::memset(s.chars, ' ', sizeof s.chars);
    std::memset(s.attrs, default_attr, sizeof s.attrs);
    s.cursor_x = 0;
    s.cursor_y = 0;
    s.dirty = true;
}

void end_stdout_line() {
    if (the_machine().stdout_line_open) mirror_write("\n", 1);
}

void set_screen_mode(screen_mode mode) {
    machine& m = the_machine();
    if (m.mode == mode) return;
    m.mode = mode;
    if (mode == screen_mode::text) {
        // Setting the text mode clears the screen, as the BIOS mode set does.
        end_stdout_line();
        clear_text_screen();
        trace("mode text");
    }
    m.fb.mark_all_dirty();
    if (m.host != nullptr) m.host->on_mode_change();
}

}  // namespace detail

void clrscr() {
    detail::end_stdout_line();
    detail::clear_text_screen();
    spend(detail::cost_us::clrscr);
}

int printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = detail::format_text(format, args);
    va_end(args);
    write_text(text.data(), text.size());
    return static_cast<int>(text.size());
}

int puts(const char* text) {
    std::string line = text;
    line += '\n';
    write_text(line.data(), line.size());
    return 0;
}

namespace {

constexpr unsigned char ctrl_c = 0x03;
constexpr unsigned char ctrl_z = 0x1A;
constexpr unsigned char escape = 27;

// Shows bytes of line input on the text screen and its mirror at once, so a
// reply is seen as it is typed, in the terminal as in the window.
void echo(const char* bytes) {
    const std::size_t count = std::strlen(bytes);
    for (std::size_t i = 0; i < count; ++i) screen_put(static_cast<unsigned char>(bytes[i]));
    mirror_write(bytes, count);
}

// A byte that may stand in a line: not an extended key, nor one of the keys
// that cancel (Escape) or break (Ctrl-C) or end a file (Ctrl-Z).
bool storable(unsigned char c) { return c != 0 && c != escape && c != ctrl_c && c != ctrl_z; }

// How a typed byte is echoed: a control character other than Tab as a caret
// and its letter, as DOS showed it (never as the raw byte, which a terminal
// would act on), anything else as itself.
std::string shown(unsigned char c) {
    if (c < 0x20 && c != '\t') return {'^', static_cast<char>(c + '@')};
    return std::string(1, static_cast<char>(c));
}

// Columns the cursor moved on from one column to another, a wrap included.
int columns_moved(int from, int to) { return (to - from + text_columns) % text_columns; }

}  // namespace

char* gets(char* buffer, std::size_t size) {
    // The column the reply began in, behind its prompt.
    const int start_column = screen().cursor_x;
    std::string line;
    // The columns each stored byte took on the screen, so that Backspace
    // takes back all of a Tab or a caret and its letter.
    std::vector<int> widths;
    for (;;) {
        const int word = detail::take_key(true);
        if (word < 0) return nullptr;
        const auto c = static_cast<unsigned char>(word & 0xFF);
        if (c == '\r') break;
        if (c == '\b') {
            if (!line.empty()) {
                // A Tab's blanks need no wiping: the cursor only goes back over them.
                const char* back = line.back() == '\t' ? "\b" : "\b \b";
                for (int i = 0; i < widths.back(); ++i) echo(back);
                line.pop_back();
                widths.pop_back();
            }
        } else if (c == escape) {
            // DOS takes the line back with a backslash and starts afresh on the
            // line below, under the start of the reply it discarded.
            line.clear();
            widths.clear();
            echo("\\\n");
            echo(std::string(static_cast<std::size_t>(start_column), ' ').c_str());
        } else if (storable(c) && line.size() + 1 < size) {
            const int from = screen().cursor_x;
            echo(shown(c).c_str());
            line += static_cast<char>(c);
            widths.push_back(columns_moved(from, screen().cursor_x));
        }
    }
    echo("\n");
    if (size > 0) {
        std::memcpy(buffer, line.data(), line.size());
        buffer[line.size()] = '\0';
    }
    return buffer;
}

int getch() {
    machine& m = the_machine();
    if (m.pending_scan >= 0) {
        const int scan = m.pending_scan;
        m.pending_scan = -1;
        spend(detail::cost_us::take_key);
        return scan;
    }
    const int word = detail::take_key(false);
    const int c = word & 0xFF;
    if (c == 0) m.pending_scan = (word >> 8) & 0xFF;
    return c;
}

int kbhit() {
    spend(detail::cost_us::kbhit);
    if (the_machine().pending_scan >= 0) return 1;
    detail::poll_keys();
    return keys_waiting() > 0 ? 1 : 0;
}

}  // namespace pc
