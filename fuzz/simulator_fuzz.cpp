// A whole simulator run of the game on an arbitrary script and practice file.
// The input is two bytes that choose the adapter and the command line, the
// script, a NUL, and the practice file. Every file the run reads or writes is
// in the scratch folder: the run's current folder, where the script's shots
// and dumps land (a script that names a place outside it is not run). The
// program must end with one of its statuses or one the script's stop asked
// for, the speaker silenced.
#include <algorithm>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/game_reset.h"
#include "app/startup.h"
#include "fuzz_support.h"
#include "platform/headless/simulation.h"
#include "platform/machine.h"
#include "platform/record.h"

namespace {

const pc::adapter adapters[] = {pc::adapter::vga,  pc::adapter::ega,  pc::adapter::cga,
                                pc::adapter::herc, pc::adapter::mcga, pc::adapter::none};
const std::vector<std::string> command_lines[] = {
    {}, {"-C"}, {"-E"}, {"-H"}, {"-V"}, {"-Q"}, {"HELP"}, {"MISSING.DAT"}, {"DRIFTKEY.DAT", "-M"},
};

// Scripts longer than this in virtual time take seconds of the host's each;
// what they would find, shorter ones find faster.
constexpr std::uint64_t max_script_us = 120'000'000;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::filesystem::path run_folder = fuzz::scratch() / "run";
    std::filesystem::create_directories(run_folder);
    if (::chdir(run_folder.c_str()) != 0) fuzz::fail("cannot enter the scratch folder");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::size_t cut = rest.find('\0');
    pc::sim::options opts;
    opts.script = rest.substr(0, cut);
    const std::string practice = cut == std::string::npos ? "" : rest.substr(cut + 1);

    pc::script parsed;
    std::string error;
    if (!pc::parse_script(opts.script, &parsed, &error) || parsed.end_us > max_script_us) return 0;
    for (const pc::script_event& event : parsed.events) {
        if (!event.path.empty() && event.path.find('/') != std::string::npos) return 0;
    }
    fuzz::write_file("DRIFTKEY.DAT", reinterpret_cast<const std::uint8_t*>(practice.data()), practice.size());

    opts.machine.detected = adapters[data[0] % std::size(adapters)];
    opts.machine.capture_stdout = true;
    opts.idle_s = 1.0;
    std::vector<std::string> words{"DRIFTKEY"};
    const std::vector<std::string>& args = command_lines[data[1] % std::size(command_lines)];
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    driftkey::reset_game_state();
    const pc::sim::result result = pc::sim::run(
        opts, [&] { return driftkey::driftkey_main(static_cast<int>(words.size()), argv.data()); });
    fuzz::require(result.script_error.empty(), "a script that parses runs");
    const int status = result.status;
    const bool stopped_with_it =
        std::any_of(parsed.events.begin(), parsed.events.end(), [&](const pc::script_event& event) {
            return event.what == pc::script_event::kind::stop && event.status == status;
        });
    fuzz::require(status == 0 || status == 1 || status == 124 || status == 255 || stopped_with_it,
                  "the program ends with a known status");
    fuzz::require(pc::the_machine().speaker_hz == 0, "the speaker is silent at the end");
    return 0;
}
