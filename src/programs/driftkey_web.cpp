// driftkey-web: the game in a web page. The page hands over the game's
// command line from its address (?args=), led by the page's own options:
// for tests, a fixed start time (?time=, given here as --time SECONDS), and
// for a returning player, straight to the level menu (?menu, --menu); the
// on-screen keyboard's layout (--layout NAME, or --key-map with the
// browser's keyboard map) and a layout to practise on the player's keys
// (--emulate NAME), from the page's choices. The
// lesson set is on the page's virtual disk, which is the DOS current
// directory. The games played are kept as the window keeps them, in the
// page's history folder, which the page keeps in the browser's storage.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <emscripten/emscripten.h>
#include <memory>
#include <string>
#include <vector>

#include "app/startup.h"
#include "platform/machine.h"
#include "platform/record.h"
#include "platform/web/page.h"
#include "progress/keeper.h"
#include "progress/lesson.h"
#include "progress/recent_games.h"

// "Practise my weak keys": the page's lesson of the weakest keys of the last
// games kept, made as driftkey-lesson makes it, written to path on the
// game's disk under its DOS name. 0 when written; 1 when no game is kept, 2
// when no key was typed often enough to rank, 3 when it cannot be written.
extern "C" EMSCRIPTEN_KEEPALIVE int driftkey_weak_lesson(const char* path, const char* name, unsigned seed) {
    const progress::games_choice choice;
    const progress::recent_games_result history =
        progress::read_recent_games(progress::history_place{pc::web::history_folder}, choice);
    if (history.entries.empty()) return 1;
    const progress::key_ranking ranking = progress::rank_weak_keys(history.entries, choice);
    if (ranking.keys.empty()) return 2;
    progress::lesson_request request;
    request.keys = progress::weakest_keys(ranking);
    request.seed = seed;
    request.name = name;
    request.from = &ranking;
    const std::string text = progress::make_lesson(request, progress::built_in_words());
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return 3;
    const bool whole = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && whole ? 0 : 3;
}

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
    const std::vector<std::string> game_args(argv + first, argv + argc);
    // Where the browser gives no digest, the texts cannot be kept by their
    // hash, and neither can the games.
    std::unique_ptr<progress::history_keeper> keeper;
    if (pc::web::page_has_digest()) {
        keeper = std::make_unique<progress::history_keeper>(progress::history_place{pc::web::history_folder},
                                                            "page", DRIFTKEY_VERSION);
        keeper->on_kept(pc::web::tell_page_history_kept);
        if ((config.record = keeper->open_record()) != nullptr)
            pc::write_record_header(*config.record, config, game_args, "driftkey " DRIFTKEY_VERSION);
        keeper->watch(&config);
    }
    pc::reset_machine(config, host.get());
    // The program sees a DOS command line: its own name, then the arguments.
    std::vector<char*> dos_args{const_cast<char*>("DRIFTKEY")};
    for (int i = first; i < argc; ++i) dos_args.push_back(argv[i]);
    dos_args.push_back(nullptr);
    const int status = pc::run_program(
        [&] { return driftkey::driftkey_main(static_cast<int>(dos_args.size() - 1), dos_args.data()); });
    pc::detach_backend();
    host.reset();
    if (keeper != nullptr) {
        const std::string problem = keeper->finish();
        if (!problem.empty()) std::fprintf(stderr, "driftkey: %s\n", problem.c_str());
    }
    pc::web::tell_page_ended(status);
    return status;
}
