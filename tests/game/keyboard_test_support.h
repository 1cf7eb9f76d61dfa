// Helpers for the tests of the keyboard screens: the four displays, a run on
// one of them with the stars scattered, and the texts and tones of its trace.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/headless/simulation.h"

namespace keyboard_test {

struct display_case {
    const char* name;
    pc::adapter detected;
    int driver;
    int mode;
    std::int16_t stars;
};

// CGA, EGA, VGA and Hercules, with the star counts of their display kinds.
extern const display_case displays[4];
const display_case& vga();

// Runs body on display after start-up's steps (drivers and font registered,
// in_text_mode run, graphics open, stars scattered), with script's keys, in
// working_dir (a fresh empty folder when empty).
pc::sim::result run_on_display(
    const display_case& display, const std::string& script, const std::function<void()>& body,
    const std::string& working_dir = "", const std::function<void()>& in_text_mode = [] {});

// What a keyboard screen left: the run, and the text settings, colour and
// fill colour it returned with.
struct screen_run {
    pc::sim::result result;
    pc::textsettingstype settings;
    int colour;
    int fill_colour;
};

// Runs screen on display with script's keys, called from a caller whose text
// settings are unusual ones (DEFAULT_FONT at size 3, RIGHT_TEXT, BOTTOM_TEXT)
// and whose fill is white, in the COPY_PUT write mode.
screen_run run_keyboard_screen(const display_case& display, const std::string& script,
                               const std::function<void()>& screen);

// Expects the caller's settings of run_keyboard_screen back, white current
// and a fill in the background colour.
void expect_caller_settings_back(const screen_run& run);

// What textheight gives for TRIPLEX_FONT at size, measured in a run of its
// own (which leaves the machine and the screen metrics of that run).
int triplex_height(int size);

// One outtextxy of the trace; text keeps the trace's C escapes.
struct traced_text {
    long long at_us;
    int x;
    int y;
    std::string font;
    int size;
    std::string horiz;
    std::string vert;
    int colour;
    std::string text;
};
std::vector<traced_text> traced_texts(const std::string& trace);

// The traced texts whose string is text (escaped as in the trace).
std::vector<traced_text> texts_of(const std::string& trace, const std::string& text);

// How many times the speaker started a tone of freq_hz.
int tones_of(const std::string& trace, int freq_hz);

}  // namespace keyboard_test
