// The player's lesson folder: where a player's own practice files live, and
// where a game started with none at hand plays. It is made at the first
// start and filled with copies of the installed lesson set; after that it is
// the player's, and nothing of the programs writes over a file in it.
// Host-side only, and free of the machine: any program may call it.
#pragma once

#include <string>
#include <vector>

namespace pc::realtime {

// The player's data folder for the game: $XDG_DATA_HOME/driftkey, or
// $HOME/.local/share/driftkey when XDG_DATA_HOME is unset, empty or not an
// absolute path. Empty when neither gives an absolute folder. Made by no one
// here.
std::string player_data_folder();

// The player's lesson folder, player_data_folder()/lessons (empty likewise).
// Whether it exists yet is for the caller to see.
std::string player_lesson_folder();

// Whether dir holds a practice file: a file whose name ends in .DAT,
// in any case (as DOS names are matched).
bool holds_practice_files(const std::string& dir);

// Makes folder (and the folders above it) when it does not exist, and fills
// it with copies of the .DAT files of installed_dir, each whole or not at
// all. A folder that exists already is left as it is, and a file of the
// same name in folder is never written over. True when folder exists at the
// end; false with *why set to a one-line cause otherwise. A file that could
// not be copied is named in *why and does not make it false.
bool make_lesson_folder(const std::string& folder, const std::string& installed_dir, std::string* why);

// The installed lesson set of the running program: relative_to_program
// taken from the folder the program's file is in (so that a program
// installed under any prefix, or staged under another root, finds its own),
// else fallback. Empty when neither is a folder (a build not installed).
std::string installed_lesson_folder(const std::string& relative_to_program, const std::string& fallback);

// The folder a game starts in when none is given: the current one ("."),
// unless game_args name no practice file and it holds none. Then it is the
// player's lesson folder, made and filled from installed_dir at the first
// start; while there is none and no installed set to fill it with (or it
// cannot be made, *why set), the current one still.
std::string start_folder(const std::vector<std::string>& game_args, const std::string& installed_dir,
                         std::string* why);

}  // namespace pc::realtime
