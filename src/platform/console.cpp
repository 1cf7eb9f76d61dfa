// The DOS console of the virtual PC: the 80x25 text screen with its cursor
// and scrolling, its mirror on the host's standard output, and the console's
// key reads.
#include "platform/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/internal.h"

namespace pc {

namespace {

constexpr std::uint8_t default_attr = 0x07;  // light grey on black

// Code page 437 as Unicode: the glyphs of the control codes first, then the
// upper half.
const char32_t cp437_low[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
const char32_t cp437_high[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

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
    case '\b': if (s.cursor_x > 0) --s.cursor_x; break;
    case '\a': break;
    case '\t':
        do { screen_put(' '); } while (s.cursor_x % 8 != 0);
        break;
    default:
        s.chars[s.cursor_y][s.cursor_x] = c;
        s.attrs[s.cursor_y][s.cursor_x] = default_attr;
        if (++s.cursor_x == text_columns) new_line();
    }
    s.dirty = true;
}

// Bytes onto the host's standard output, as they were written; the upper
// half of code page 437 as UTF-8.
void mirror_write(const char* bytes, std::size_t count) {
    if (count == 0) return;
    machine& m = the_machine();
    std::string out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 128) out += static_cast<char>(c);
        else detail::append_utf8(out, cp437_high[c - 128]);
    }
    if (m.config.capture_stdout) {
        m.captured_stdout += out;
    } else {
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fflush(stdout);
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

char32_t cp437_to_unicode(unsigned char code) {
    if (code < 32) return cp437_low[code];
    if (code == 127) return 0x2302;
    if (code < 128) return code;
    return cp437_high[code - 128];
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void clear_text_screen() {
    text_screen& s = screen();
    std::memset(s.chars, ' ', sizeof s.chars);
    std::memset(s.attrs, default_attr, sizeof s.attrs);
    s.cursor_x = 0;
    s.cursor_y = 0;
    s.dirty = true;
}

void reset_console() {}

void set_screen_mode(screen_mode mode) {
    machine& m = the_machine();
    if (m.mode == mode) return;
    m.mode = mode;
    if (mode == screen_mode::text) {
        // Setting the text mode clears the screen, as the BIOS mode set does.
        clear_text_screen();
        trace("mode text");
    }
    m.fb.mark_all_dirty();
    if (m.host != nullptr) m.host->on_mode_change();
}

}  // namespace detail

void clrscr() {
    machine& m = the_machine();
    if (m.stdout_line_open) mirror_write("\n", 1);
    detail::clear_text_screen();
    spend(detail::cost_us::clrscr);
}

int printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    write_text(text.data(), text.size());
    return length;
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
