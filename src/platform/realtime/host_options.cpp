// The real-time machine's own options (see host_options.h).
#include "platform/realtime/host_options.h"

namespace pc::realtime {

const char host_options_text[] =
    "usage: driftkey [host options] [file] [-mode]\n"
    "host options, before the game's own:\n"
    "  --record FILE   write a record of the game as it is played\n"
    "  --replay FILE   play a record back (closing the window or Escape ends it)\n"
    "  --trace FILE    write the trace of the game\n"
    "  --dir DIR       play in DIR (default: the current folder, or the player's\n"
    "                  lesson folder when no file is named and it holds no *.DAT)\n"
    "  --menu          go straight to the level menu, pressing the keys before it\n"
    "  --history DIR   keep the games played in DIR (default ~/.local/share/driftkey)\n"
    "  --no-history    keep no history of the games\n"
    "  --fullscreen    start in full screen (Alt+Enter toggles it)\n"
    "  --mute          play without sound\n"
    "  --version       print the version\n"
    "  --help          print this text and the game's own\n"
    "  --              end the host options (before a file whose name begins with --)\n";

bool parse_host_options(int argc, const char* const* argv, host_options* out, std::string* error) {
    *out = host_options{};
    int i = 1;
    for (; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--") {
            ++i;
            break;
        }
        if (option.rfind("--", 0) != 0) break;
        std::string* path = option == "--record"    ? &out->record_path
                            : option == "--replay"  ? &out->replay_path
                            : option == "--trace"   ? &out->trace_path
                            : option == "--history" ? &out->history_dir
                            : option == "--dir"     ? &out->dir
                                                    : nullptr;
        if (path != nullptr) {
            if (i + 1 >= argc || argv[i + 1][0] == '\0')
                return *error = option + (option == "--history" || option == "--dir" ? " needs a folder"
                                                                                     : " needs a file name"),
                       false;
            *path = argv[++i];
        } else if (option == "--fullscreen") {
            out->fullscreen = true;
        } else if (option == "--menu") {
            out->menu = true;
        } else if (option == "--no-history") {
            out->no_history = true;
        } else if (option == "--mute") {
            out->mute = true;
        } else if (option == "--help") {
            out->help = true;
        } else if (option == "--version") {
            out->version = true;
        } else {
            return *error = "unknown option " + option + " (driftkey --help lists the options)", false;
        }
    }
    for (; i < argc; ++i) out->game_args.emplace_back(argv[i]);
    if (!out->record_path.empty() && !out->replay_path.empty()) {
        return *error = "--record and --replay do not go together", false;
    }
    if (out->menu && !out->replay_path.empty()) {
        return *error = "--menu and --replay do not go together: the record holds its keys", false;
    }
    if (!out->history_dir.empty() && out->no_history) {
        return *error = "--history and --no-history do not go together", false;
    }
    if (!out->replay_path.empty() && !out->game_args.empty()) {
        return *error = "a replay plays the record's own game arguments: give none after --replay FILE",
               false;
    }
    return true;
}

}  // namespace pc::realtime
