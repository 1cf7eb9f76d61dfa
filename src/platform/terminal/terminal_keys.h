// Bytes typed at a terminal to BIOS key words: plain characters with the US
// scan codes of their keys, control characters as the PC's Enter, Tab,
// Backspace and Ctrl+letter, UTF-8 as code page 437, and the terminals'
// escape sequences as the PC's extended keys. Pure: fed with bytes, it is
// tested without a terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pc::terminal {

class key_decoder {
public:
    // Takes bytes read from the terminal; returns the key words they complete.
    std::vector<std::uint16_t> feed(const char* bytes, std::size_t count);
    // True while bytes are held back that may still grow into one key (an
    // Escape that may begin a sequence, a UTF-8 character cut in two).
    bool holding() const { return !held_.empty(); }
    // No more bytes came in time: what is held counts as it stands (a lone
    // Escape is the Escape key).
    std::vector<std::uint16_t> flush();

private:
    // Decodes held_ from its start as far as it goes; with at_end, a
    // sequence cut short is taken as it stands.
    void decode(bool at_end, std::vector<std::uint16_t>& out);

    std::string held_;
    bool after_cr_ = false;  // a line feed right after a carriage return adds no Enter
};

}  // namespace pc::terminal
