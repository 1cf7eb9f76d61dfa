// Helpers for the game's tests: a scratch DOS directory with fixture files,
// a fresh program state, runs of the whole program on the headless machine,
// its screens, and readings of its trace.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/headless/simulation.h"

namespace driftkey {

namespace game_test {

// A fresh host folder that stands for the DOS current directory; removed again
// when the object goes.
class scratch_dir {
public:
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;

    // Writes bytes, exactly as given, to the file name in this folder.
    void write(const std::string& name, const std::string& bytes) const;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Options for a run on a machine with the given adapter whose current
// directory is dir, with standard output captured.
pc::sim::options machine_options(pc::adapter detected, const scratch_dir& dir);

// Runs the program with the given arguments (the program's name is added in
// front), after resetting the game's state.
pc::sim::result run_driftkey(const pc::sim::options& options, const std::vector<std::string>& args);

// Runs body inside a program on the headless machine, after resetting the
// game's state, and returns what the run left.
pc::sim::result run_inside(const pc::sim::options& options, const std::function<void()>& body);

// Registers the three linked drivers, as start-up does, so that graphics can
// be opened inside run_inside.
void register_linked_drivers();

// A display to open, as start-up picks it.
struct screen_case {
    const char* title;
    pc::adapter detected;
    int driver;
    int mode;
    std::int16_t stars;
};

// CGA, EGA, VGA and Hercules, with the star counts start-up gives them.
extern const screen_case every_screen[4];
extern const screen_case& cga_screen;
extern const screen_case& ega_screen;
extern const screen_case& vga_screen;
extern const screen_case& herc_screen;

// Opens graphics on screen as start-up does and scatters its stars.
void open_screen(const screen_case& screen);

// One speaker change of the trace: its machine time and tone (0: nosound).
struct tone_change {
    std::uint64_t at_us;
    int freq_hz;
};
std::vector<tone_change> speaker_changes(const std::string& trace);

// One outtextxy of the trace, its string unescaped.
struct drawn_text {
    std::uint64_t at_us;
    int x;
    int y;
    std::string font;
    int size;
    std::string horiz;
    std::string vert;
    int colour;
    std::string text;
};
std::vector<drawn_text> drawn_texts(const std::string& trace);

// The drawn texts whose string is text.
std::vector<drawn_text> texts_of(const std::string& trace, const std::string& text);

// How many times the speaker started a tone of freq_hz.
int tones_of(const std::string& trace, int freq_hz);

// Machine time of the first trace line that starts with what (after the
// time), or 0 when there is none.
std::uint64_t first_event_us(const std::string& trace, const std::string& what);

// A script's keys past the welcome notice, the title's prompt and the
// warm-up, to the level menu: the keys wait in the buffer while the title
// grows.
extern const char* const to_the_menu;

// The text screens of the program, as the standard-output mirror shows them.
std::string welcome_notice_text();
std::string usage_text();

// The practice lines the game's loader holds from the file name of dir, read
// on a fresh machine, without their carriage returns.
std::vector<std::string> lines_loaded(const scratch_dir& dir, const char* name);

// The lines of a text, split at '\n'; a final line end gives no empty line.
std::vector<std::string> split_lines(const std::string& text);

}  // namespace game_test

}  // namespace driftkey
