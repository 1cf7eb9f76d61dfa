// One simulation run: a fresh headless machine, the program on it, and what
// it left behind (status, trace, standard output, screen).
#include "platform/headless/simulation.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/headless/headless_backend.h"
#include "platform/headless/screenshot.h"

namespace pc::sim {

std::string read_stream(std::FILE* file) {
    std::string text;
    std::rewind(file);
    char chunk[4096];
    std::size_t count = 0;
    while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, count);
    return text;
}

result run(const options& opts, const std::function<int()>& program) {
    result out;
    script the_script;
    if (!parse_script(opts.script, &the_script, &out.script_error)) {
        out.status = 2;
        return out;
    }
    headless_backend host(std::move(the_script), static_cast<std::uint64_t>(opts.idle_s * 1e6));
    // The trace gathers in a temporary file: one that cannot be made, or
    // that fills up, leaves the trace asked for unwritten.
    std::FILE* trace = std::tmpfile();
    const int trace_errno = trace == nullptr ? errno : 0;
    machine_config config = opts.machine;
    config.trace = trace;
    reset_machine(config, &host);
    the_machine().fb.mark_all_dirty();  // nothing presents here, so nothing tracks changes
    out.status = run_program(program);
    detach_backend();

    out.output_errors = host.capture_errors();
    std::string error;
    if (!opts.final_shot_path.empty() && !write_screenshot(opts.final_shot_path, &error)) {
        out.output_errors.push_back(error);
    }
    bool trace_whole = trace != nullptr;
    if (trace != nullptr) {
        trace_whole = std::fflush(trace) == 0 && std::ferror(trace) == 0;
        out.trace = read_stream(trace);
        std::fclose(trace);
    }
    the_machine().config.trace = nullptr;
    if (!opts.trace_path.empty() && !trace_whole) {
        out.output_errors.push_back("the trace " + opts.trace_path + " was not written: its temporary file " +
                                    (trace_errno != 0
                                         ? std::string("could not be made: ") + std::strerror(trace_errno)
                                         : "was not written whole"));
    } else if (!opts.trace_path.empty() && !write_text_file(opts.trace_path, out.trace, &error)) {
        out.output_errors.push_back(error);
    }
    out.stdout_text = the_machine().captured_stdout;
    out.text_dump = text_dump();
    return out;
}

}  // namespace pc::sim
