// The history's two readers on arbitrary bytes: whatever the file holds,
// neither stops, and every game the line-by-line reader takes the fast
// reader counts too, with the same figures.
#include <cstring>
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
    fuzz::require(fast.report.games.size() >= slow.games.size(), "the fast reader lost a game");
    if (fast.report.games.size() == slow.games.size())
        fuzz::require(progress::games_csv(fast.report) == progress::games_csv(slow),
                      "the readers' figures differ");
    return 0;
}
