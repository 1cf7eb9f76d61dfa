// The history's two readers on arbitrary bytes: whatever the file holds,
// neither stops, both skip the same lines and take the same games, and the
// report of each is built whole.
#include <string>

#include "fuzz_support.h"
#include "progress/history.h"
#include "progress/stats.h"

namespace {

// A warning up to its cause: the file and the line skipped.
std::string where(const std::string& warning) { return warning.substr(0, warning.find(" (")); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const progress::history_place place{fuzz::scratch().string()};
    fuzz::write_file(place.history_file(), data, size);
    const progress::read_history_result read = progress::read_history(place);
    const progress::progress_report slow = progress::build_report(read.entries, {});
    const progress::history_report fast = progress::read_report(place, {});
    fuzz::require(read.entries.size() == read.line_numbers.size(), "an entry without its line number");
    fuzz::require(read.warnings.size() == fast.warnings.size(), "the readers skip different lines");
    for (std::size_t i = 0; i < read.warnings.size(); ++i)
        fuzz::require(where(read.warnings[i]) == where(fast.warnings[i]), "the readers skip different lines");
    fuzz::require(progress::games_csv(slow) == progress::games_csv(fast.report), "the readers' games differ");
    // The keys' counts; their times are sums in another order on several cores.
    fuzz::require(slow.keys.size() == fast.report.keys.size(), "the readers' keys differ");
    for (std::size_t i = 0; i < slow.keys.size(); ++i) {
        const progress::key_summary &a = slow.keys[i], &b = fast.report.keys[i];
        fuzz::require(a.key == b.key && a.presses == b.presses && a.wrong == b.wrong && a.timed == b.timed,
                      "the readers' keys differ");
    }
    fuzz::require(
        !progress::render_tables(slow, {}).empty() && !progress::render_tables(fast.report, {}).empty(),
        "a report without tables");
    return 0;
}
