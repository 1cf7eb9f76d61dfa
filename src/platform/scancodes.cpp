// The US keyboard layout of the BIOS: scan codes by character and by key name.
#include "platform/scancodes.h"

#include <cctype>
#include <cstring>

#include "platform/keys.h"

namespace pc {

namespace {

// Each row of the US main block, unshifted and shifted, with the scan code of
// its first key; the codes of a row run on by one.
struct key_row {
    std::uint8_t first_scan;
    const char* plain;
    const char* shifted;
};

// Both strings of a row list the same keys in the same order, so an index gives one key in either:
// '5' and '%' are at index 4 of the first row, and 0x02 + 4 gives 0x06 for both. A character out
// of place would shift the codes of those after it.
const key_row rows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};

std::uint8_t scan_of_printable(unsigned char c) {
    if (c == ' ') return static_cast<std::uint8_t>(key_words::space >> 8);
    for (const key_row& row : rows) {
        for (const char* set : {row.plain, row.shifted}) {
            // strchr also finds the terminating zero, so without the test of c a NUL would match
            // at index 12 of the first row and come back as 0x0E, the code of Backspace.
            if (const char* at = std::strchr(set, c); at != nullptr && c != 0) {
                return static_cast<std::uint8_t>(row.first_scan + (at - set));
            }
        }
    }
    return 0;
}

// The name must be in lower case, since the lookup lowers just the letters of the name it is
// given.
struct named_key {
    const char* name;
    std::uint16_t word;
};

using namespace key_words;

const named_key named_keys[] = {
    {"enter", enter},
    {"esc", escape},
    {"tab", tab},
    {"backspace", backspace},
    {"space", space},
    {"up", up},
    {"down", down},
    {"left", left},
    {"right", right},
    {"home", home},
    {"end", end},
    {"pgup", page_up},
    {"pgdn", page_down},
    {"ins", insert},
    {"del", del},
    {"f1", function_key(1)},
    {"f2", function_key(2)},
    {"f3", function_key(3)},
    {"f4", function_key(4)},
    {"f5", function_key(5)},
    {"f6", function_key(6)},
    {"f7", function_key(7)},
    {"f8", function_key(8)},
    {"f9", function_key(9)},
    {"f10", function_key(10)},
    {"f11", function_key(11)},
    {"f12", function_key(12)},
};

}  // namespace

// Enter (13), Tab (9) and Backspace (8) lie within 1 to 26, so the switch has to take them before
// the Ctrl+letter range does.
std::uint16_t key_word_for_char(unsigned char c) {
    switch (c) {
        case '\r': return key_words::enter;
        case 27: return key_words::escape;
        case '\t': return key_words::tab;
        case '\b': return key_words::backspace;
        default: break;
    }
    if (c >= 1 && c <= 26) {  // Ctrl+letter
        // For c = 3 the letter is 'c', whose scan code is 0x2E, so the word is 0x2E03.
        return static_cast<std::uint16_t>(scan_of_printable(static_cast<unsigned char>('a' + c - 1)) << 8 |
                                          c);
    }
    return static_cast<std::uint16_t>(scan_of_printable(c) << 8 | c);
}

// On an unknown name *word is left as it was.
bool key_word_for_name(const std::string& name, std::uint16_t* word) {
    for (const named_key& key : named_keys) {
        // The lengths are compared first because std::equal reads name.size() characters of
        // key.name; this also keeps "f1" from matching "f10".
        if (name.size() == std::strlen(key.name) &&
            std::equal(name.begin(), name.end(), key.name,
                       [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; })) {
            *word = key.word;
            return true;
        }
    }
    return false;
}

}  // namespace pc
