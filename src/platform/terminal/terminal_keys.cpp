// Bytes typed at a terminal to BIOS key words (see terminal_keys.h).
#include "platform/terminal/terminal_keys.h"

#include <algorithm>
#include <string_view>

#include "platform/code_page.h"
#include "platform/keys.h"
#include "platform/scancodes.h"

namespace pc::terminal {

namespace {

using namespace key_words;

constexpr char escape_byte = 0x1B;

// A sequence's number is read up to this: every key's number is far below,
// and a longer run of digits must not overflow on its way to naming nothing.
constexpr int max_parameter = 9999;

// One step of decoding: how many bytes a key took (0: the bytes so far may
// still grow into one) and its word (0: the bytes are no key).
struct step {
    std::size_t taken;
    std::uint16_t word;
};
constexpr step need_more{0, 0};

// The words of "ESC [ n ~" sequences by n (VT220 and xterm).
std::uint16_t tilde_key(int n) {
    switch (n) {
        case 1:
        case 7: return home;
        case 2: return insert;
        case 3: return del;
        case 4:
        case 8: return end;
        case 5: return page_up;
        case 6: return page_down;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15: return function_key(n - 10);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21: return function_key(n - 11);
        case 23:
        case 24: return function_key(n - 12);
        default: return 0;
    }
}

// The word of a sequence's final letter (after "ESC [" or "ESC O").
std::uint16_t letter_key(char final) {
    switch (final) {
        case 'A': return up;
        case 'B': return down;
        case 'C': return right;
        case 'D': return left;
        case 'H': return home;
        case 'F': return end;
        case 'P': return function_key(1);
        case 'Q': return function_key(2);
        case 'R': return function_key(3);
        case 'S': return function_key(4);
        case 'M': return enter;      // keypad Enter in application mode
        case 'Z': return shift_tab;  // Shift+Tab
        default: return 0;
    }
}

bool is_parameter_byte(char c) {
    return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= 0x3F;
}

// "ESC [ [ letter": the Linux console's F1 to F5. rest starts at the ESC.
step linux_function_key(std::string_view rest) {
    if (rest.size() < 4) return need_more;
    const char f = rest[3];
    return {4, f >= 'A' && f <= 'E' ? function_key(f - 'A' + 1) : std::uint16_t{0}};
}

// "ESC [ params final" or "ESC O final": the first number of the parameters
// picks the key of a '~' final; modifiers after a ';' are let go.
step control_sequence(std::string_view rest) {
    if (rest[1] == '[' && rest.size() > 2 && rest[2] == '[') return linux_function_key(rest);
    std::size_t j = 2;
    int first_param = -1;
    int value = 0;
    for (; j < rest.size() && is_parameter_byte(rest[j]); ++j) {
        const char p = rest[j];
        if (p >= '0' && p <= '9') value = std::min(value * 10 + (p - '0'), max_parameter);
        if (p == ';' && first_param < 0) first_param = value;
    }
    if (j == rest.size()) return need_more;
    if (first_param < 0) first_param = value;
    const char final = rest[j];
    return {j + 1, final == '~' ? tilde_key(first_param) : letter_key(final)};
}

// An Escape and what follows it: a sequence, Alt with a letter (the
// terminal's way of sending it), or the Escape key on its own.
step escape_keys(std::string_view rest) {
    if (rest.size() < 2) return need_more;
    if (rest[1] == '[' || rest[1] == 'O') return control_sequence(rest);
    const auto next = static_cast<unsigned char>(rest[1]);
    const auto scan = static_cast<std::uint8_t>(key_word_for_char(next) >> 8);
    const bool letter = (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z');
    if (letter && scan != 0) return {2, extended(scan)};
    return {1, escape};  // a plain Escape; the next byte stands on its own
}

// A UTF-8 character as its code page 437 byte, with scan code 0: no key of a
// US keyboard has it.
step utf8_character(std::string_view rest) {
    char32_t code = 0;
    const std::size_t taken =
        detail::next_utf8(reinterpret_cast<const unsigned char*>(rest.data()), rest.size(), &code);
    if (taken == 0) return need_more;
    return {taken, detail::unicode_to_cp437(code)};
}

// A byte below 0x80: the PC's Enter, Backspace, Tab and Ctrl+letter for the
// control characters, the US key for the others.
std::uint16_t plain_key(unsigned char c) {
    switch (c) {
        case '\r':
        case '\n': return enter;
        case 0x7F:
        case '\b': return backspace;
        case '\t': return tab;
        case 0: return 0;
        default: return key_word_for_char(c);
    }
}

// What bytes that stopped short of a key stand for once no more come: a lone
// Escape is the Escape key; nothing of a sequence cut short is a key.
step cut_short(std::string_view rest) {
    if (rest.size() == 1 && rest[0] == escape_byte) return {1, escape};
    return {rest.size(), 0};
}

// The key that rest begins with. after_cr: the byte before was a carriage
// return, whose line a line feed right after it ends with no Enter of its own.
step next_key(std::string_view rest, bool after_cr) {
    const auto c = static_cast<unsigned char>(rest[0]);
    if (c == escape_byte) return escape_keys(rest);
    if (c >= 0x80) return utf8_character(rest);
    if (c == '\n' && after_cr) return {1, 0};
    return {1, plain_key(c)};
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
    const std::string_view all(held_);
    std::size_t i = 0;
    while (i < all.size()) {
        const std::string_view rest = all.substr(i);
        step k = next_key(rest, after_cr_);
        if (k.taken == 0) {
            if (!at_end) break;  // wait for more
            k = cut_short(rest);
        }
        after_cr_ = rest[0] == '\r';
        if (k.word != 0) out.push_back(k.word);
        i += k.taken;
    }
    held_.erase(0, i);
}

}  // namespace pc::terminal
