// The simulator's key script: what is typed when, the Shift keys held, and
// the moments to take a picture of the screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pc::sim {

struct script_event {
    enum class kind { key, shift, shot, dump };
    std::uint64_t at_us = 0;
    kind what = kind::key;
    std::uint16_t word = 0;  // kind::key: the BIOS key word
    std::uint8_t flags = 0;  // kind::shift: bit 0 right, bit 1 left
    std::string path;        // kind::shot and kind::dump
};

struct script {
    std::vector<script_event> events;  // in time order
    std::uint64_t end_us = 0;          // the script's clock after its last command
};

// Parses a script. On a bad line returns false with error set to
// "line N: what is wrong".
bool parse_script(const std::string& text, script* out, std::string* error);

// Parses a duration such as "2s", "150ms", "1.5s" or "500us".
bool parse_duration(const std::string& text, std::uint64_t* duration_us);

}  // namespace pc::sim
