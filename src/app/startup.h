// Start-up: from the DOS command line to the game loop. Registers the linked
// graphics drivers and font, shows the welcome notice, reads the command line,
// loads the practice file, chooses the display and opens graphics.
#pragma once

#include <string>
#include <vector>

namespace driftkey {

// The program's entry. argv[0] is the program's name, argv[1] to
// argv[argc - 1] the command line: at most one practice file name (a later one
// wins; "HELP" or "?" in any case asks for the usage text) and display
// switches "-C", "-E", "-V", "-H", "-M" (a later one wins; only the second
// character counts). Returns the exit status when the game ends; the failure
// paths end the program through pc::exit: 1 when a driver or the font cannot
// be registered (nothing printed), 0 after the usage text or a missing
// practice file, 1 after "No RAM for text buffer!" and after the message that
// no supported display was found.
int driftkey_main(int argc, char** argv);

// The practice file that the command line args (argv[1] on) has the game
// load: the last argument that is not a switch, DRIFTKEY.DAT when there is
// none. For the host programs, which keep their own outputs off it.
std::string practice_file_argument(const std::vector<std::string>& args);

// Clears the text screen, shows the banner, the copyright line and the
// author's box, waits for any one key and clears the screen again.
void show_welcome_notice();

// Prints the usage text from the cursor's position on the text screen, each
// line with its line end. Neither clears the screen nor waits.
void show_usage();

}  // namespace driftkey
