// driftkey-web: the game in a web page. The page hands over the game's
// command line from its address (?args=), led by the page's own options:
// for tests, a fixed start time (?time=, given here as --time SECONDS), and
// for a returning player, straight to the level menu (?menu, --menu); the
// on-screen keyboard's layout (--layout NAME, or --key-map with the
// browser's keyboard map) and a layout to practise on the player's keys
// (--emulate NAME), from the page's choices. The
// lesson set is on the page's virtual disk, which is the DOS current
// directory.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/startup.h"
#include "platform/machine.h"
#include "platform/web/page.h"

int main(int argc, char** argv) {
    pc::machine_config config = pc::realtime::host_config();
    config.working_dir = pc::web::disk_folder;
    bool to_level_menu = false;
    const pc::layouts::table* emulate = nullptr;
    int first = 1;
    for (;;) {
        if (first + 1 < argc && std::strcmp(argv[first], "--time") == 0) {
            // As the simulator starts with --time: the calendar time given and
            // the BIOS clock at 0, so that the two show the same screens.
            config.start_time_s = static_cast<std::int32_t>(std::strtol(argv[first + 1], nullptr, 10));
            config.start_ticks = 0;
            first += 2;
        } else if (first + 1 < argc && std::strcmp(argv[first], "--layout") == 0) {
            // The page offers only the machine's names; another is US.
            config.keyboard = pc::layouts::find(argv[first + 1]);
            first += 2;
        } else if (first + 1 < argc && std::strcmp(argv[first], "--key-map") == 0) {
            // auto: the layout of the browser's keyboard map, US when it is
            // none of the machine's.
            config.keyboard = pc::web::layout_of_key_map(argv[first + 1]);
            first += 2;
        } else if (first + 1 < argc && std::strcmp(argv[first], "--emulate") == 0) {
            emulate = pc::layouts::find(argv[first + 1]);
            first += 2;
        } else if (first < argc && std::strcmp(argv[first], "--menu") == 0) {
            to_level_menu = true;
            first += 1;
        } else {
            break;
        }
    }
    if (emulate != nullptr) config.keyboard = emulate;
    std::unique_ptr<pc::backend> host = pc::web::open_page(to_level_menu, emulate);
    pc::reset_machine(config, host.get());
    // The program sees a DOS command line: its own name, then the arguments.
    std::vector<char*> dos_args{const_cast<char*>("DRIFTKEY")};
    for (int i = first; i < argc; ++i) dos_args.push_back(argv[i]);
    dos_args.push_back(nullptr);
    const int status = pc::run_program(
        [&] { return driftkey::driftkey_main(static_cast<int>(dos_args.size() - 1), dos_args.data()); });
    pc::detach_backend();
    host.reset();
    pc::web::tell_page_ended(status);
    return status;
}
