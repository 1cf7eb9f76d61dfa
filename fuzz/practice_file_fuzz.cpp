// The practice file loader on arbitrary bytes: whatever the file holds, an
// ordinary file loads, every slot it fills is a practice line the drill can
// play (1 to 78 characters, no comment, a carriage return last), and the
// practice file check lists exactly the lines it holds.
#include <cstring>
#include <string>
#include <string_view>

#include "app/game_reset.h"
#include "fuzz_support.h"
#include "platform/headless/simulation.h"
#include "state/program_state.h"
#include "text/practice_file.h"
#include "text/practice_file_check.h"

// The harness drives the game's own functions and state.
using namespace driftkey;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::write_file(fuzz::scratch() / "FUZZ.DAT", data, size);
    pc::sim::options opts;
    opts.machine.working_dir = fuzz::scratch().string();
    opts.machine.capture_stdout = true;

    static practice_line text[practice_slot_count];
    std::memset(text, 0x7F, sizeof text);  // no terminator: an unfilled slot shows
    std::int16_t count = -1;
    std::int16_t loaded = -1;
    reset_game_state();
    pc::sim::run(opts, [&] {
        loaded = load_practice_file(text, &count, "fuzz.dat");
        return 0;
    });
    fuzz::require(loaded == practice_file_loaded, "an ordinary file loads");
    fuzz::require(count >= 0 && count <= practice_slot_count, "the line count fits the buffer");
    for (int i = 0; i < count; ++i) {
        const char* slot = text[i];
        const void* end = std::memchr(slot, '\0', practice_slot_bytes);
        fuzz::require(end != nullptr, "each held slot is terminated within its 80 bytes");
        const std::size_t length = std::strlen(slot);
        fuzz::require(length >= 2 && length <= 79, "each held line has 1 to 78 characters and its Enter");
        fuzz::require(slot[length - 1] == '\r', "each held line ends in its Enter");
        fuzz::require(slot[0] != ';', "comment lines are not held");
    }
    const practice_file_report report =
        check_practice_file(std::string_view(reinterpret_cast<const char*>(data), size));
    fuzz::require(report.held.size() == static_cast<std::size_t>(count),
                  "the check lists as many lines as held");
    for (std::size_t i = 0; i < report.held.size(); ++i) {
        fuzz::require(report.held[i] + '\r' == text[i], "the check lists each line as the loader holds it");
    }
    return 0;
}
