// Helpers for the tests of the keyboard screens: a run on one of the four
// displays with the stars scattered, and what a screen left of its caller's
// settings.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game_test_support.h"
#include "platform/graphics.h"
#include "platform/headless/simulation.h"

namespace driftkey {

namespace keyboard_test {

// Runs body on display after start-up's steps (drivers and font registered,
// in_text_mode run, graphics open, stars scattered), with script's keys, in
// working_dir (a fresh empty folder when empty).
pc::sim::result run_on_display(
    const game_test::screen_case& display, const std::string& script, const std::function<void()>& body,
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
screen_run run_keyboard_screen(const game_test::screen_case& display, const std::string& script,
                               const std::function<void()>& screen);

// Expects the caller's settings of run_keyboard_screen back, white current
// and a fill in the background colour.
void expect_caller_settings_back(const screen_run& run);

// What textheight gives for TRIPLEX_FONT at size, measured in a run of its
// own (which leaves the machine and the screen metrics of that run).
int triplex_height(int size);

}  // namespace keyboard_test

}  // namespace driftkey
