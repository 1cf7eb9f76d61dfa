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
    if (!written && errno == EPIPE) {
        const timespec no_wait{};
        sigtimedwait(&pipe_signal, nullptr, &no_wait);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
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

char* gets(char* buffer, std::size_t size) {
    std::string line;
    for (;;) {
        const int word = detail::take_key(true);
        if (word < 0) return nullptr;
        const auto c = static_cast<unsigned char>(word & 0xFF);
        if (c == '\r') break;
        if (c == '\b') {
            if (!line.empty()) {
                line.pop_back();
                for (unsigned char e : {'\b', ' ', '\b'}) screen_put(e);
            }
            continue;
        }
        if (c == 0 || c == 27 || line.size() + 1 >= size) continue;  // no room, or no character
        line += static_cast<char>(c);
        screen_put(c);
    }
    // The finished line goes to the mirror whole, so standard output shows
    // what was entered rather than each edit.
    screen_put('\n');
    line += '\n';
    mirror_write(line.data(), line.size());
    line.pop_back();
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
    return the_machine().pending_scan >= 0 || keys_waiting() > 0 ? 1 : 0;
}

}  // namespace pc
