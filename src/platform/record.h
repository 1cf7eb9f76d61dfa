// Records of the machine's input and the key scripts they are: a game played
// once is written as a script that the simulator replays, event for event, to
// the same trace. Both directions of the format live here: the outputs that a
// record and a trace are written to, a line at a time, and the reader of
// scripts and records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"

namespace pc {

// ---------------------------------------------------------------------------
// Outputs written a line at a time.

// A record or a trace as it is written: each line goes to the file with one
// write as soon as it is made, so that a process killed at any moment leaves
// every line up to it. The first failed write ends the file there: it is cut
// back to its last whole line and, when there is room, a comment line saying
// it was cut is put after it, so that no file looks whole that is not.
class line_output {
public:
    // what names the output in messages ("the trace FILE"). fd (owned) may
    // be -1, capture (not owned) null: each line goes to those given.
    line_output(std::string what, int fd, std::string* capture = nullptr);
    ~line_output();
    line_output(const line_output&) = delete;
    line_output& operator=(const line_output&) = delete;

    // Creates path for writing (each line also going to capture when
    // given); null with *why set when it cannot.
    static std::unique_ptr<line_output> create(const std::string& what, const std::string& path,
                                               std::string* why, std::string* capture = nullptr);

    // Writes text and a line end; false once the output has failed.
    bool write_line(std::string_view text);
    // Closes the file; true when every line reached it.
    bool close();
    bool whole() const { return error_ == 0; }
    // For an output that is not whole: what went wrong and what the file
    // keeps, in one line ("the trace t.txt was not written whole (...): ...").
    std::string shortfall() const;

private:
    void cut(int error);

    std::string what_;
    int fd_;
    std::string* capture_;
    int error_ = 0;
    // What of the file is whole: its lines and their bytes, and whether the
    // line marking the cut went in after them.
    std::uint64_t lines_kept_ = 0;
    std::uint64_t bytes_kept_ = 0;
    bool cut_marked_ = false;
};

// The version of the record format this machine writes and reads.
constexpr int record_version = 1;

// Writes the head of a record: its version, and what a replay needs to start
// the same way (the calendar time and BIOS clock at start, the adapter, the
// game's arguments). The machine then writes the rest as the game is played,
// to the record given in its configuration.
void write_record_header(line_output& out, const machine_config& config,
                         const std::vector<std::string>& game_args, const char* made_by);

// Closes the machine's trace and record (its configuration lets go of them)
// and says on standard error, after "program: ", what each one that is not
// whole keeps. Returns status, or output_failure_status when one is not whole.
int close_outputs(line_output* trace, line_output* record, const char* program, int status);

// A program's exit status when an output could not be written (a trace, a
// record, a picture), whatever the game's own status: nothing must rely on a
// file cut short, and a job that needs its pictures must not pass without them.
constexpr int output_failure_status = 3;

// ---------------------------------------------------------------------------
// Reading scripts and records.

struct script_event {
    enum class kind { key, shift, shot, dump, stop };
    std::uint64_t at_us = 0;
    kind what = kind::key;
    std::uint16_t word = 0;  // kind::key: the BIOS key word
    std::uint8_t flags = 0;  // kind::shift: bit 0 right, bit 1 left
    std::string path;        // kind::shot and kind::dump
    int status = 0;          // kind::stop: the host ends the program with it
};

// The status a replay of a record cut short ends with: the host stops the
// program cut_record_grace_us after the record's last line, time enough for
// the program to take and answer the last key.
constexpr int cut_record_status = 4;
constexpr std::uint64_t cut_record_grace_us = 1'000'000;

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
    // A record cut short (its program killed, its disk full): where it ends,
    // in one line, and the replay's events end with a stop of
    // cut_record_status. Empty for a whole record and for a script.
    std::string cut;
};

// Whether the first command of text is "record": a record rather than a
// script written by hand (or something else altogether).
bool begins_as_record(std::string_view text);

// The keyboard input of a script, as a replay on the machine feeds it: its
// keys, Shift changes and stops (pictures and dumps are the simulator's).
std::vector<input_event> input_events(const script& s);

// For a record: what differs between the end it records and the end a replay
// came to (the program's status, the moment), in one line; empty when they
// agree, the record was cut short or s is no record. A replay goes another
// way when the files it reads are not those of the game recorded.
std::string replay_mismatch(const script& s, int status, std::uint64_t ended_at_us);

// Parses a script; a byte-order mark in front of it is skipped. On a bad line
// returns false with error set to "line N: what is wrong", with bytes that are
// not printable shown as \xNN. A record that stops short of its end line
// (and its last line, when that has no line end: it may have been cut in
// the middle) is read as cut short (see script::cut).
bool parse_script(std::string_view text, script* out, std::string* error);

// Parses a duration such as "2s", "150ms", "1.5s" or "500us", of at most a
// day once its unit is applied.
bool parse_duration(const std::string& text, std::uint64_t* duration_us);

// The most a script written by hand may hold: far more than any such script,
// and a bound on what a wrong name (a log, a device) makes a program read. A
// record, which a long game makes as long as it lasts, has no bound.
constexpr std::size_t max_script_bytes = 1 << 20;

// Reads the script named name ("-" for standard input) into text. Refuses,
// with error set, what is not a regular file or a pipe (a directory, a
// device) and a script that is no record and longer than max_script_bytes.
bool read_script_file(const std::string& name, std::string* text, std::string* error);

}  // namespace pc
