// One simulation run: a fresh headless machine, the program on it, and what
// it left behind (status, trace, standard output, screen).
#include "platform/headless/simulation.h"

#include <cstdio>
#include <memory>

#include "platform/headless/headless_backend.h"
#include "platform/headless/screenshot.h"
#include "platform/record.h"

namespace pc::sim {

result run(const options& opts, const std::function<int()>& program) {
    result out;
    script the_script;
    if (opts.parsed != nullptr) {
        the_script = *opts.parsed;
    } else if (!parse_script(opts.script, &the_script, &out.script_error)) {
        out.status = 2;
        return out;
    }
    headless_backend host(std::move(the_script), static_cast<std::uint64_t>(opts.idle_s * 1e6));
    // The trace is kept for the caller, and written a line at a time as it
    // is made when it has a file: a run killed midway leaves what it traced.
    std::string trace_error;
    std::unique_ptr<line_output> trace;
    if (!opts.trace_path.empty())
        trace = line_output::create("the trace", opts.trace_path, &trace_error, &out.trace);
    if (trace == nullptr) trace = std::make_unique<line_output>("the trace", -1, &out.trace);
    machine_config config = opts.machine;
    config.trace = opts.trace ? trace.get() : nullptr;
    reset_machine(config, &host);
    the_machine().fb.mark_all_dirty();  // nothing presents here, so nothing tracks changes
    out.status = run_program(program);
    detach_backend();

    out.output_errors = host.capture_errors();
    std::string error;
    if (!opts.final_shot_path.empty() && !write_screenshot(opts.final_shot_path, &error)) {
        out.output_errors.push_back(error);
    }
    the_machine().config.trace = nullptr;
    if (!trace_error.empty()) {
        out.output_errors.push_back(trace_error);
    } else if (!trace->close()) {
        out.output_errors.push_back(trace->shortfall());
    }
    out.stdout_text = the_machine().captured_stdout;
    out.text_dump = text_dump();
    return out;
}

}  // namespace pc::sim
