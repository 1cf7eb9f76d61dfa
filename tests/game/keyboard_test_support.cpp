// The displays and trace readers shared by the keyboard screens' tests.
#include "keyboard_test_support.h"

#include <sstream>

#include <gtest/gtest.h>

#include "effects/star_field.h"
#include "game_test_support.h"
#include "platform/graphics.h"
#include "state/program_state.h"

namespace keyboard_test {

const display_case displays[4] = {
    {"CGA", pc::adapter::cga, pc::CGA, pc::CGAHI, 100},
    {"EGA", pc::adapter::ega, pc::EGA, pc::EGAHI, 266},
    {"VGA", pc::adapter::vga, pc::VGA, pc::VGAHI, 300},
    {"Hercules", pc::adapter::herc, pc::HERCMONO, pc::HERCMONOHI, 400},
};

const display_case& vga() { return displays[2]; }

pc::sim::result run_on_display(const display_case& display, const std::string& script,
                               const std::function<void()>& body, const std::string& working_dir,
                               const std::function<void()>& in_text_mode) {
    game_test::scratch_dir dir;
    pc::sim::options options = game_test::machine_options(display.detected, dir);
    if (!working_dir.empty()) options.machine.working_dir = working_dir;
    options.script = script;
    options.idle_s = 2.0;
    return game_test::run_inside(options, [&] {
        game_test::register_linked_drivers();
        pc::registerbgifont(pc::triplex_font);
        in_text_mode();
        graph_driver = display.driver;
        graph_mode = display.mode;
        open_graphics();
        star_count = display.stars;
        scatter_stars(star_count);
        body();
    });
}

screen_run run_keyboard_screen(const display_case& display, const std::string& script,
                               const std::function<void()>& screen) {
    screen_run run{};
    run.result = run_on_display(display, script, [&] {
        pc::setwritemode(pc::COPY_PUT);
        pc::settextstyle(pc::DEFAULT_FONT, pc::HORIZ_DIR, 3);
        pc::settextjustify(pc::RIGHT_TEXT, pc::BOTTOM_TEXT);
        pc::setfillstyle(pc::SOLID_FILL, pc::WHITE);
        screen();
        pc::gettextsettings(&run.settings);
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
    EXPECT_EQ(run.fill_colour, pc::BLACK) << "the background colour";
}

int triplex_height(int size) {
    int height = -1;
    run_on_display(vga(), "", [&] {
        pc::settextstyle(pc::TRIPLEX_FONT, pc::HORIZ_DIR, size);
        height = pc::textheight("W");
    });
    return height;
}

std::vector<traced_text> traced_texts(const std::string& trace) {
    std::vector<traced_text> texts;
    std::istringstream lines(trace);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string what;
        traced_text t{};
        words >> t.at_us >> what;
        if (what != "text") continue;
        words >> t.x >> t.y >> t.font >> t.size >> t.horiz >> t.vert >> t.colour;
        const auto open = line.find('"');
        t.text = line.substr(open + 1, line.size() - open - 2);
        texts.push_back(t);
    }
    return texts;
}

std::vector<traced_text> texts_of(const std::string& trace, const std::string& text) {
    std::vector<traced_text> found;
    for (const traced_text& t : traced_texts(trace)) {
        if (t.text == text) found.push_back(t);
    }
    return found;
}

int tones_of(const std::string& trace, int freq_hz) {
    const std::string wanted = " sound " + std::to_string(freq_hz) + "\n";
    int count = 0;
    for (auto at = trace.find(wanted); at != std::string::npos; at = trace.find(wanted, at + 1)) ++count;
    return count;
}

}  // namespace keyboard_test
