// Runs a small program on a fresh headless machine for the platform tests.
#pragma once

#include <functional>
#include <string>

#include "platform/headless/simulation.h"

namespace pc::testing {

// Runs program on a fresh headless machine from script, capturing standard output.
inline sim::result run(const std::function<int()>& program, const std::string& script = "",
                       machine_config config = {}, double idle_s = 30.0) {
    sim::options opts;
    opts.idle_s = idle_s;
    opts.machine = config;
    opts.machine.capture_stdout = true;
    opts.script = script;
    return sim::run(opts, program);
}

// Opens VGA graphics after registering every driver and the font.
void open_vga();

}  // namespace pc::testing
