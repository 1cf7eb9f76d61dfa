// Bytes typed at a terminal to BIOS key words (see terminal_keys.h).
#include "platform/terminal/terminal_keys.h"

#include "platform/scancodes.h"
#include "platform/sdl/key_translation.h"

namespace pc::terminal {

namespace {

constexpr std::uint16_t enter = 0x1C0D, escape = 0x011B, backspace = 0x0E08, tab = 0x0F09;

// The words of "ESC [ n ~" sequences by n (VT220 and xterm).
std::uint16_t tilde_key(int n) {
    switch (n) {
        case 1:
        case 7: return 0x4700;  // Home
        case 2: return 0x5200;  // Ins
        case 3: return 0x5300;  // Del
        case 4:
        case 8: return 0x4F00;  // End
        case 5: return 0x4900;  // PgUp
        case 6: return 0x5100;  // PgDn
        case 11:
        case 12:
        case 13:
        case 14:
        case 15: return static_cast<std::uint16_t>((0x3B + n - 11) << 8);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21: return static_cast<std::uint16_t>((0x40 + n - 17) << 8);
        case 23: return 0x8500;  // F11
        case 24: return 0x8600;  // F12
        default: return 0;
    }
}

// The word of a sequence's final letter (after "ESC [" or "ESC O").
std::uint16_t letter_key(char final) {
    switch (final) {
        case 'A': return 0x4800;
        case 'B': return 0x5000;
        case 'C': return 0x4D00;
        case 'D': return 0x4B00;
        case 'H': return 0x4700;
        case 'F': return 0x4F00;
        case 'P': return 0x3B00;
        case 'Q': return 0x3C00;
        case 'R': return 0x3D00;
        case 'S': return 0x3E00;
        case 'M': return enter;   // keypad Enter in application mode
        case 'Z': return 0x0F00;  // Shift+Tab
        default: return 0;
    }
}

// The length of the UTF-8 sequence that lead begins, 0 for a stray byte.
std::size_t utf8_length(unsigned char lead) {
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

}  // namespace

std::vector<std::uint16_t> key_decoder::feed(const char* bytes, std::size_t count) {
    held_.append(bytes, count);
    std::vector<std::uint16_t> out;
    decode(false, out);
    return out;
}

std::vector<std::uint16_t> key_decoder::flush() {
    std::vector<std::uint16_t> out;
    decode(true, out);
    held_.clear();
    return out;
}

void key_decoder::decode(bool at_end, std::vector<std::uint16_t>& out) {
    std::size_t i = 0;
    const std::size_t n = held_.size();
    auto put = [&out](std::uint16_t word) {
        if (word != 0) out.push_back(word);
    };
    while (i < n) {
        const auto c = static_cast<unsigned char>(held_[i]);
        const bool cr = c == '\r';
        if (c == 0x1B) {
            if (i + 1 >= n) {
                if (!at_end) break;  // may begin a sequence: wait for more
                put(escape);
                i += 1;
                continue;
            }
            const char kind = held_[i + 1];
            if (kind == '[' || kind == 'O') {
                // ESC [ params final, ESC [ [ letter (the Linux console's F1
                // to F5), ESC O letter.
                std::size_t j = i + 2;
                if (kind == '[' && j < n && held_[j] == '[') {
                    if (j + 1 >= n) {
                        if (!at_end) break;
                        i = n;
                        continue;
                    }
                    const char f = held_[j + 1];
                    if (f >= 'A' && f <= 'E') put(static_cast<std::uint16_t>((0x3B + (f - 'A')) << 8));
                    i = j + 2;
                    continue;
                }
                int first_param = -1;
                int value = 0;
                while (j < n && static_cast<unsigned char>(held_[j]) >= 0x20 &&
                       static_cast<unsigned char>(held_[j]) <= 0x3F) {
                    const char p = held_[j];
                    if (p >= '0' && p <= '9') value = value * 10 + (p - '0');
                    if (p == ';' && first_param < 0) first_param = value;
                    ++j;
                }
                if (j >= n) {
                    if (!at_end) break;
                    i = n;  // a sequence cut short: nothing of it is a key
                    continue;
                }
                if (first_param < 0) first_param = value;
                const char final = held_[j];
                put(final == '~' ? tilde_key(first_param) : letter_key(final));
                i = j + 1;
                continue;
            }
            // Escape and a character: the terminal's way of sending Alt with it.
            const auto next = static_cast<unsigned char>(kind);
            const std::uint16_t plain = key_word_for_char(next);
            const std::uint8_t scan = static_cast<std::uint8_t>(plain >> 8);
            const bool letter = (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z');
            if (letter && scan != 0) {
                put(static_cast<std::uint16_t>(scan << 8));
                i += 2;
            } else {
                put(escape);  // a plain Escape; the next byte stands on its own
                i += 1;
            }
            after_cr_ = false;
            continue;
        }
        if (c >= 0x80) {
            const std::size_t length = utf8_length(c);
            if (length == 0) {
                ++i;
                continue;
            }
            if (i + length > n) {
                if (!at_end) break;
                i = n;
                continue;
            }
            char32_t code = c & (0x7F >> length);
            for (std::size_t k = 1; k < length; ++k)
                code = code << 6 | (static_cast<unsigned char>(held_[i + k]) & 0x3F);
            put(sdl::unicode_to_cp437(code));  // scan code 0: no key of a US keyboard has it
            i += length;
            after_cr_ = false;
            continue;
        }
        switch (c) {
            case '\r': put(enter); break;
            case '\n':
                if (!after_cr_) put(enter);
                break;
            case 0x7F:
            case '\b': put(backspace); break;
            case '\t': put(tab); break;
            case 0: break;
            default: put(key_word_for_char(c)); break;
        }
        after_cr_ = cr;
        ++i;
    }
    held_.erase(0, i);
}

}  // namespace pc::terminal
