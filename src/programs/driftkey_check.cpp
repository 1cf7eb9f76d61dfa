// driftkey-check: shows a lesson author what the game makes of practice files.
// Each file is read by the game's own loader on the headless virtual PC; the
// practice lines it holds are listed, and every pitfall of the format is
// warned of with the file's line number.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/command_line.h"
#include "platform/headless/simulation.h"
#include "text/practice_file_check.h"

namespace {

const char usage_text[] =
    "usage: driftkey-check FILE...\n"
    "Lists the practice lines the game holds from each practice file and warns of\n"
    "every line it cuts, skips, loses or cannot have typed.\n"
    "Exit status: 0 no warning, 1 warnings, 2 a file cannot be read,\n"
    "3 standard output cannot be written.\n";

constexpr int status_clean = 0;
constexpr int status_warned = 1;
constexpr int status_unreadable = 2;
constexpr int status_unwritten = 3;

// Checks one file, named as the host names it (the DOS current directory is
// the host's), prints what it found and returns the file's exit status.
int check_one(const char* name) {
    practice_file_report report;
    pc::sim::options options;
    options.machine.capture_stdout = true;  // the loader's missing-file notice is the game's, not ours
    pc::sim::run(options, [&] {
        report = check_practice_file(name);
        return 0;
    });
    if (!report.opened) {
        std::fprintf(stderr, "driftkey-check: %s: cannot be opened\n", name);
        return status_unreadable;
    }
    std::printf("%s: %zu practice line%s\n", name, report.held.size(), report.held.size() == 1 ? "" : "s");
    for (std::size_t i = 0; i < report.held.size(); ++i) {
        std::printf("%4zu  %s\n", i + 1, shown_text(report.held[i]).c_str());
    }
    for (const practice_file_warning& warning : report.warnings) {
        std::printf("%s:%d: warning: %s\n", name, warning.line, warning.message.c_str());
    }
    return report.warnings.empty() ? status_clean : status_warned;
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage_text, stdout);
        return pc::cli::standard_output_written("driftkey-check") ? status_clean : status_unwritten;
    }
    if (argc > 1 && std::strcmp(argv[1], "--") == 0) ++first;
    if (first >= argc) {
        std::fputs(usage_text, stderr);
        return status_unreadable;
    }
    int status = status_clean;
    for (int i = first; i < argc; ++i) {
        const int file_status = check_one(argv[i]);
        if (file_status > status) status = file_status;
    }
    // A listing that did not reach its reader is no listing.
    return pc::cli::standard_output_written("driftkey-check") ? status : status_unwritten;
}
