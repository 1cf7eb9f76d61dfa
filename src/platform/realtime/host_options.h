// The options of the real-time machine itself, which come before the game's
// own command line: they begin with "--", which the game never took.
#pragma once

#include <string>
#include <vector>

#include "platform/keyboard_layouts.h"

namespace pc::realtime {

struct host_options {
    std::string record_path;  // --record FILE
    std::string replay_path;  // --replay FILE
    std::string trace_path;   // --trace FILE
    std::string dir;          // --dir DIR: the DOS current directory
    bool menu = false;        // --menu: straight to the level menu
    std::string history_dir;  // --history DIR (empty: the default folder)
    bool no_history = false;  // --no-history
    bool fullscreen = false;
    bool mute = false;
    bool help = false;
    bool version = false;
    // --layout NAME: the on-screen keyboard's layout; null with layout_auto
    // for the host's own (the window's), US where it is not known.
    const layouts::table* layout = nullptr;
    bool layout_auto = true;
    // --layout list: print the layouts' names.
    bool list_layouts = false;
    // --emulate NAME: the keys type this layout's characters (the window).
    const layouts::table* emulate = nullptr;
    // The game's command line: everything from the first argument that does
    // not begin with "--", or after a lone "--".
    std::vector<std::string> game_args;
};

// The host options' part of the help text, a line each.
extern const char host_options_text[];

// Reads argv[1] to argv[argc - 1]. False with *error set to a one-line cause
// for an unknown option, an option without its file, and options that do not
// go together (--record with --replay, --menu with --replay, game arguments
// after --replay), and a layout that is none of the machine's.
bool parse_host_options(int argc, const char* const* argv, host_options* out, std::string* error);

}  // namespace pc::realtime
