// Code page 437 and Unicode, both ways, and UTF-8 (see code_page.h).
#include "platform/code_page.h"

namespace pc::detail {

// Converts single characters between code page 437 and Unicode through one table, and Unicode to
// and from UTF-8 bytes. Code 0 reads as a space, but a space converts back to 0x20. The decoder
// takes one character per call and returns the bytes used, so a caller advances by that much and
// calls again.
char32_t cp437_to_unicode(unsigned char code) { return code == 0 ? U' ' : cp437_unicode[code]; }

unsigned char unicode_to_cp437(char32_t c) {
    if (c >= 0x20 && c < 0x7F) return static_cast<unsigned char>(c);
    if (c < 0x80) return 0;  // control characters come from key presses, not text
    for (int code = 0x80; code <= 0xFF; ++code) {
        if (cp437_unicode[code] == c) return static_cast<unsigned char>(code);
    }
    // 0 doubles as the answer for a character the code page lacks.
    return 0;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // U+00E9 gives 0xC3 here, from its top bits 3, then 0xA9 from its low six bits 0x29.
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

// Needs at least one byte, as the lead is read before available is checked.
std::size_t next_utf8(const unsigned char* bytes, std::size_t available, char32_t* code) {
    const unsigned char lead = bytes[0];
    std::size_t length = 0;
    char32_t c = 0;
    if (lead < 0x80) {
        length = 1;
        c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        c = lead & 0x07;
    } else {
        *code = 0xFFFD;  // a stray continuation byte, or no lead byte at all
        return 1;
    }
    for (std::size_t i = 1; i < length; ++i) {
        // The sequence is cut short: 0 asks for more bytes, and *code is left unset.
        if (i == available) return 0;
        if ((bytes[i] & 0xC0) != 0x80) {
            *code = 0xFFFD;  // the byte that breaks the sequence starts afresh
            // For E2 41 this returns 1, so 41 is decoded as a character of its own next time.
            return i;
        }
        c = c << 6 | (bytes[i] & 0x3F);
    }
    *code = c;
    return length;
}

}  // namespace pc::detail
