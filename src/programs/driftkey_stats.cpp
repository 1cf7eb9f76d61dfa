// driftkey-stats: what the kept history of games says, and whether its
// records prove it (--verify replays them all headlessly).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/startup.h"
#include "progress/verify.h"

namespace {

const char usage_text[] =
    "usage: driftkey-stats [--history DIR] --verify [--jobs N]\n"
    "  --history DIR   the history's folder (default ~/.local/share/driftkey)\n"
    "  --verify        replay every kept record and name each history line it does not reproduce\n"
    "  --jobs N        replays at once (default one for each core)\n";

int usage_error(const std::string& why) {
    std::fprintf(stderr, "driftkey-stats: %s\n%s", why.c_str(), usage_text);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir;
    bool verify = false;
    unsigned jobs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help") {
            std::fputs(usage_text, stdout);
            return 0;
        } else if (option == "--verify") {
            verify = true;
        } else if (option == "--history" || option == "--jobs") {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') return usage_error(option + " needs a value");
            const std::string value = argv[++i];
            if (option == "--history") {
                dir = value;
            } else {
                char* end = nullptr;
                const unsigned long n = std::strtoul(value.c_str(), &end, 10);
                if (*end != '\0' || n < 1 || n > 1024)
                    return usage_error("--jobs takes a number from 1 to 1024");
                jobs = static_cast<unsigned>(n);
            }
        } else {
            return usage_error("unknown option " + option);
        }
    }
    if (!verify) return usage_error("nothing to do: give --verify");
    if (dir.empty()) dir = progress::default_history_dir();
    if (dir.empty()) return usage_error("no history folder: HOME is not set; give --history DIR");

    const progress::history_place place{dir};
    const progress::verify_report report = progress::verify_history(place, driftkey::driftkey_main, jobs);
    for (const std::string& warning : report.warnings)
        std::fprintf(stderr, "driftkey-stats: %s\n", warning.c_str());
    for (const progress::verify_finding& finding : report.findings) {
        if (finding.line_number == 0)
            std::printf("%s\n", finding.message.c_str());
        else
            std::printf("%s:%zu: %s\n", place.history_file().c_str(), finding.line_number,
                        finding.message.c_str());
    }
    std::printf("%zu of %zu history lines reproduced by the replays of %zu records\n", report.reproduced,
                report.entries, report.records);
    return report.ok() ? 0 : 1;
}
