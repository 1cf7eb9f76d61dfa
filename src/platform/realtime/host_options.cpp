// The real-time machine's own options (see host_options.h).
#include "platform/realtime/host_options.h"

#include "platform/command_line.h"

namespace pc::realtime {

// Turns the command line into a host_options value by way of a table that ties each option to a
// small function storing its result. parse_host_options clears the result, lets cli::parse_options
// run those functions, keeps the remaining arguments for the game, and only then refuses
// combinations that contradict each other. The help text is written by hand apart from that table,
// so a new option has to be entered in both.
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
    "  --layout NAME   the on-screen keyboard's layout (default auto: the window's; list names them)\n"
    "  --emulate NAME  the keys type NAME's characters, whatever the host's layout\n"
    "  --version       print the version\n"
    "  --help          print this text and the game's own\n"
    "  --              end the host options (before a file whose name begins with --)\n";

// Resetting *out first means nothing from an earlier call survives. After a false return *out may
// be partly filled, so only *error is of use then.
bool parse_host_options(int argc, const char* const* argv, host_options* out, std::string* error) {
    *out = host_options{};
    // The comma expression stores the value and then yields true, so these setters accept whatever
    // they are given.
    const auto file = [](std::string* path) {
        return [path](const std::string& value, std::string*) { return *path = value, true; };
    };
    const auto flag = [](bool* set) {
        return [set](const std::string&, std::string*) { return *set = true, true; };
    };
    // A layout by its name; --layout also takes auto (the host's) and list.
    const auto named = [](const layouts::table** table, const std::string& name, std::string* why) {
        *table = layouts::find(name);
        // The right side runs only when the lookup gave null: it sets the message and yields
        // false.
        return *table != nullptr ||
               (*why = "unknown layout " + name + " (driftkey --layout list names them)", false);
    };
    const auto layout = [out, named](const std::string& name, std::string* why) {
        // Each --layout rewrites both flags: "auto" gives true and false, "list" false and true,
        // and a layout's name clears both and goes on to the lookup.
        out->layout_auto = name == "auto";
        out->list_layouts = name == "list";
        return out->layout_auto || out->list_layouts || named(&out->layout, name, why);
    };
    const auto emulate = [out, named](const std::string& name, std::string* why) {
        return named(&out->emulate, name, why);
    };
    // The functions hold pointers into *out, so parsing fills the caller's struct directly.
    const std::vector<cli::option> table{
        {"--record", cli::arity::file, file(&out->record_path)},
        {"--replay", cli::arity::file, file(&out->replay_path)},
        {"--trace", cli::arity::file, file(&out->trace_path)},
        {"--history", cli::arity::folder, file(&out->history_dir)},
        {"--dir", cli::arity::folder, file(&out->dir)},
        {"--menu", cli::arity::flag, flag(&out->menu)},
        {"--no-history", cli::arity::flag, flag(&out->no_history)},
        {"--fullscreen", cli::arity::flag, flag(&out->fullscreen)},
        {"--mute", cli::arity::flag, flag(&out->mute)},
        {"--layout", cli::arity::value, layout},
        {"--emulate", cli::arity::value, emulate},
        {"--help", cli::arity::flag, flag(&out->help)},
        {"--version", cli::arity::flag, flag(&out->version)},
    };
    const int first_game_arg = cli::parse_options(argc, argv, table, error);
    if (first_game_arg < 0) {
        // rfind from position 0 matches only at the start, so the hint depends on the exact
        // wording cli::parse_options uses.
        if (error->rfind("unknown option ", 0) == 0) *error += " (driftkey --help lists the options)";
        return false;
    }
    // For "driftkey --mute A.DAT -x" the index is 2, and the game gets "A.DAT" and "-x".
    for (int i = first_game_arg; i < argc; ++i) out->game_args.emplace_back(argv[i]);
    // Checked after parsing, so the order in which the options were typed does not matter. An
    // empty path counts as not given.
    if (!out->record_path.empty() && !out->replay_path.empty()) {
        return *error = "--record and --replay do not go together", false;
    }
    if (out->menu && !out->replay_path.empty()) {
        return *error = "--menu and --replay do not go together: the record holds its keys", false;
    }
    if (!out->history_dir.empty() && out->no_history) {
        return *error = "--history and --no-history do not go together", false;
    }
    // Needs game_args filled above.
    if (!out->replay_path.empty() && !out->game_args.empty()) {
        return *error = "a replay plays the record's own game arguments: give none after --replay FILE",
               false;
    }
    return true;
}

}  // namespace pc::realtime
