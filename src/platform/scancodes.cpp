// The US keyboard layout of the BIOS: scan codes by character and by key name.
#include "platform/scancodes.h"

#include <cctype>
#include <cstring>

namespace pc {

namespace {

// Each row of the US main block, unshifted and shifted, with the scan code of
// its first key; the codes of a row run on by one.
struct key_row {
    std::uint8_t first_scan;
    const char* plain;
    const char* shifted;
};

const key_row rows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};

std::uint8_t scan_of_printable(unsigned char c) {
    if (c == ' ') return 0x39;
    for (const key_row& row : rows) {
        for (const char* set : {row.plain, row.shifted}) {
            if (const char* at = std::strchr(set, c); at != nullptr && c != 0) {
                return static_cast<std::uint8_t>(row.first_scan + (at - set));
            }
        }
    }
    return 0;
}

struct named_key {
    const char* name;
    std::uint16_t word;
};

const named_key named_keys[] = {
    {"enter", 0x1C0D}, {"esc", 0x011B},  {"tab", 0x0F09},  {"backspace", 0x0E08}, {"space", 0x3920},
    {"up", 0x4800},    {"down", 0x5000}, {"left", 0x4B00}, {"right", 0x4D00},     {"home", 0x4700},
    {"end", 0x4F00},   {"pgup", 0x4900}, {"pgdn", 0x5100}, {"ins", 0x5200},       {"del", 0x5300},
    {"f1", 0x3B00},    {"f2", 0x3C00},   {"f3", 0x3D00},   {"f4", 0x3E00},        {"f5", 0x3F00},
    {"f6", 0x4000},    {"f7", 0x4100},   {"f8", 0x4200},   {"f9", 0x4300},        {"f10", 0x4400},
    {"f11", 0x8500},   {"f12", 0x8600},
};

}  // namespace

std::uint16_t key_word_for_char(unsigned char c) {
    switch (c) {
        case '\r': return 0x1C0D;
        case 27: return 0x011B;
        case '\t': return 0x0F09;
        case '\b': return 0x0E08;
        default: break;
    }
    if (c >= 1 && c <= 26) {  // Ctrl+letter
        return static_cast<std::uint16_t>(scan_of_printable(static_cast<unsigned char>('a' + c - 1)) << 8 |
                                          c);
    }
    return static_cast<std::uint16_t>(scan_of_printable(c) << 8 | c);
}

bool key_word_for_name(const std::string& name, std::uint16_t* word) {
    for (const named_key& key : named_keys) {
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
