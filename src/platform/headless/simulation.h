// Running a program on the headless machine from a key script: the engine of
// the simulator and of the tests that play whole behaviours.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/record.h"

namespace pc::sim {

struct options {
    machine_config machine;
    // The key script's text (see docs/simulator.md).
    std::string script;
    // The script already read (not owned), for a caller that read it itself
    // to learn how the machine starts: script is then not read again.
    const pc::script* parsed = nullptr;
    // Virtual seconds after the script's last command before the run is ended
    // with status 124.
    double idle_s = 30.0;
    // Whether the run is traced at all: a caller that reads only what the
    // program reports elsewhere spares the trace's cost.
    bool trace = true;
    // Written when not empty: the trace, and the screen at the end as PNG.
    std::string trace_path;
    std::string final_shot_path;
};

struct result {
    int status = 0;
    // The standard-output mirror of the text screen.
    std::string stdout_text;
    // The trace lines, whether or not trace_path was given (none when the
    // run is not traced).
    std::string trace;
    // The text screen at the end, as UTF-8 lines without trailing blanks.
    std::string text_dump;
    // A problem with the script itself (a bad line), empty when none; the
    // program is not run then.
    std::string script_error;
    // One message for each output that could not be written (the trace, the
    // final shot, a shot or a dump of the script); the run itself goes on.
    std::vector<std::string> output_errors;
};

// Runs program on a fresh headless machine configured by opts and returns
// what it left behind.
result run(const options& opts, const std::function<int()>& program);

}  // namespace pc::sim
