// The runs shared by the keyboard screens' tests.
#include "keyboard_test_support.h"

#include <gtest/gtest.h>

#include "effects/star_field.h"
#include "game_test_support.h"
#include "platform/graphics.h"
#include "state/program_state.h"

namespace driftkey {

namespace keyboard_test {

pc::sim::result run_on_display(const game_test::screen_case& display, const std::string& script,
                               const std::function<void()>& body, const std::string& working_dir,
                               const std::function<void()>& in_text_mode) {
    game_test::scratch_dir dir;
    pc::sim::options options = game_test::machine_options(display.detected, dir);
    // Set after machine_options, which has already been given the scratch folder; an empty name
    // keeps that folder.
    if (!working_dir.empty()) options.machine.working_dir = working_dir;
    options.script = script;
    options.idle_s = 2.0;
    return game_test::run_inside(options, [&] {
        // The order matters: the font is registered before graphics open, and in_text_mode gets
        // its turn while the machine is still in text mode. The body runs only once the screen is
        // open.
        pc::registerbgifont(pc::triplex_font);
        in_text_mode();
        game_test::open_screen(display);
        body();
    });
}

screen_run run_keyboard_screen(const game_test::screen_case& display, const std::string& script,
                               const std::function<void()>& screen) {
    // Zeroed, so a run that ends before the screen returns leaves plain zeros, and the size 3
    // check then fails.
    screen_run run{};
    run.result = run_on_display(display, script, [&] {
        pc::setwritemode(pc::COPY_PUT);
        pc::settextstyle(pc::DEFAULT_FONT, pc::HORIZ_DIR, 3);
        pc::settextjustify(pc::RIGHT_TEXT, pc::BOTTOM_TEXT);
        // White differs from the background colour expected afterwards, so a screen that leaves
        // the fill alone is noticed.
        pc::setfillstyle(pc::SOLID_FILL, pc::WHITE);
        screen();
        pc::gettextsettings(&run.settings);
        // Read before the probe below draws anything.
        run.colour = pc::getcolor();
        // The fill shows only in what it fills: one pixel, put back after.
        const int kept = pc::getpixel(0, 0);
        pc::bar(0, 0, 0, 0);
        run.fill_colour = pc::getpixel(0, 0);
        pc::putpixel(0, 0, kept);
    });
    return run;
}

void expect_caller_settings_back(const screen_run& run) {
    EXPECT_EQ(run.settings.font, pc::DEFAULT_FONT);
    EXPECT_EQ(run.settings.direction, pc::HORIZ_DIR);
    EXPECT_EQ(run.settings.charsize, 3);
    EXPECT_EQ(run.settings.horiz, pc::RIGHT_TEXT);
    EXPECT_EQ(run.settings.vert, pc::BOTTOM_TEXT);
    EXPECT_EQ(run.colour, pc::WHITE);
    // The text settings have to come back as they were, but the fill does not: the caller's white
    // must have become black.
    EXPECT_EQ(run.fill_colour, pc::BLACK) << "the background colour";
}

int triplex_height(int size) {
    // Stays -1 if the run fails before measuring. The font is there because run_on_display
    // registers it.
    int height = -1;
    run_on_display(game_test::vga_screen, "", [&] {
        pc::settextstyle(pc::TRIPLEX_FONT, pc::HORIZ_DIR, size);
        height = pc::textheight("W");
    });
    return height;
}

}  // namespace keyboard_test

}  // namespace driftkey
