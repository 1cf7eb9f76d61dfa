// The history's two readers on arbitrary bytes: whatever the file holds,
// neither stops, and the report of each is built whole. (Their figures are
// not compared: a line with a key twice is read by one reader at its first,
// by the other at its last.)
#include <string>

#include "fuzz_support.h"
#include "progress/history.h"
#include "progress/stats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const progress::history_place place{fuzz::scratch().string()};
    fuzz::write_file(place.history_file(), data, size);
    const progress::read_history_result read = progress::read_history(place);
    const progress::progress_report slow = progress::build_report(read.entries, {});
    const progress::history_report fast = progress::read_report(place, {});
    fuzz::require(read.entries.size() == read.line_numbers.size(), "an entry without its line number");
    fuzz::require(
        !progress::render_tables(slow, {}).empty() && !progress::render_tables(fast.report, {}).empty(),
        "a report without tables");
    return 0;
}
