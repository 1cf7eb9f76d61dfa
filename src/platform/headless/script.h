// The simulator's key script: what is typed when, the Shift keys held, and
// the moments to take a picture of the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace pc::sim {

struct script_event {
    enum class kind { key, shift, shot, dump, stop };
    std::uint64_t at_us = 0;
    kind what = kind::key;
    std::uint16_t word = 0;  // kind::key: the BIOS key word
    std::uint8_t flags = 0;  // kind::shift: bit 0 right, bit 1 left
    std::string path;        // kind::shot and kind::dump
    int status = 0;          // kind::stop: the host ends the program with it
};

struct script {
    std::vector<script_event> events;  // in time order
    std::uint64_t end_us = 0;          // the script's clock after its last command
    // How the machine starts, when the script says: a record always does.
    std::optional<std::int32_t> start_time_s;
    std::optional<std::int32_t> start_ticks;
    std::optional<adapter> detected;
    std::optional<std::vector<std::string>> game_args;
    // A record: the version of its format (0 for a script that is none), and
    // the program's exit status at its end.
    int record_version = 0;
    int end_status = 0;
};

// Whether the first command of text is "record": a record rather than a
// script written by hand (or something else altogether).
bool begins_as_record(const std::string& text);

// The keyboard input of a script, as a replay on the machine feeds it: its
// keys, Shift changes and stops (pictures and dumps are the simulator's).
std::vector<input_event> input_events(const script& s);

// For a record: what differs between the end it records and the end a replay
// came to (the program's status, the moment), in one line; empty when they
// agree or s is no record. A replay goes another way when the files it reads
// are not those of the game recorded.
std::string replay_mismatch(const script& s, int status, std::uint64_t ended_at_us);

// Parses a script; a byte-order mark in front of it is skipped. On a bad line
// returns false with error set to "line N: what is wrong", with bytes that are
// not printable shown as \xNN. A record that stops short of its end line is
// refused as truncated.
bool parse_script(const std::string& text, script* out, std::string* error);

// Parses a duration such as "2s", "150ms", "1.5s" or "500us", of at most a
// day once its unit is applied.
bool parse_duration(const std::string& text, std::uint64_t* duration_us);

// The most a script may hold: far more than any script written by hand, and
// a bound on what a wrong name (a log, a device) makes the simulator read.
constexpr std::size_t max_script_bytes = 1 << 20;

// Reads the script named name ("-" for standard input) into text. Refuses,
// with error set, what is not a regular file or a pipe (a directory, a
// device) and a script longer than max_script_bytes.
bool read_script_file(const std::string& name, std::string* text, std::string* error);

}  // namespace pc::sim
