// The drill pass: the pace after each line, the line's typing quality, the
// status line, and a pass that ends at once or at Escape.
#include "app/drill_pass.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/game_counters.h"
#include "drill/error_tally.h"
#include "drill_test_support.h"
#include "platform/runtime.h"
#include "state/program_state.h"

namespace driftkey {

namespace {

using game_test::drawn_text;
using game_test::scratch_dir;

struct bound_case {
    const char* title;
    std::int16_t pace;
    bool faster;
    std::int16_t amount;
    std::int16_t pace_after;
};

TEST(DrillPass, PaceStaysWithinFiveAndSixHundredForty) {
    const bound_case cases[] = {
        {"faster", 100, true, 5, 95},
        {"faster to the bound", 7, true, 5, 5},
        {"fastest stays", 5, true, 25, 5},
        {"slower", 100, false, 15, 115},
        {"slower to the bound", 638, false, 5, 640},
        {"slowest stays", 640, false, 15, 640},
    };
    for (const bound_case& c : cases) {
        SCOPED_TRACE(c.title);
        pace_count = c.pace;
        if (c.faster) {
            speed_up(c.amount);
        } else {
            slow_down(c.amount);
        }
        EXPECT_EQ(pace_count, c.pace_after);
    }
}

TEST(DrillPass, LinePercentOnlyWhenErrorsAreFewerThanCorrectKeys) {
    const std::int16_t cases[][3] = {{30, 11, 63}, {40, 0, 100}, {3, 1, 66}, {0, 0, 0}, {5, 5, 0}, {5, 7, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c[0]) + " correct, " + std::to_string(c[1]) + " errors");
        EXPECT_EQ(line_percent(c[0], c[1]), c[2]);
    }
}

// Runs a pass over lines on VGA, starting at pace with best_burst already at
// best, with the script's keys; then after, on the screen the pass left.
pc::sim::result run_pass(
    const std::vector<std::string>& lines, std::int16_t pace, std::int16_t best, const std::string& script,
    const std::function<void()>& after = [] {}) {
    scratch_dir dir;
    return game_test::run_inside(game_test::drill_options(dir, script), [&] {
        game_test::open_screen(game_test::vga_screen);
        practice_text = static_cast<practice_line*>(std::calloc(practice_slot_count, sizeof(practice_line)));
        for (const std::string& line : lines) {
            std::strcpy(practice_text[line_count++], (line + "\r").c_str());
        }
        pace_count = pace;
        best_burst = best;
        drill_pass();
        after();
    });
}

std::vector<drawn_text> status_lines(const pc::sim::result& run) {
    std::vector<drawn_text> lines;
    for (const drawn_text& t : game_test::drawn_texts(run.trace)) {
        if (t.x == 0 && t.y == 0) {
            lines.push_back(t);
        }
    }
    return lines;
}

struct pace_case {
    const char* title;
    std::int16_t pace;
    std::int16_t best;
    const char* script;
    std::int16_t pace_after;
    bool escaped;
};

TEST(DrillPass, PaceFollowsErrorsAndNewBestSpeeds) {
    // Keys 250 ms apart: each line takes a second or two, so its speed counts.
    // clang-format off
    const pace_case cases[] = {
        {"clean, not a best", 100, 999, "type \"abcde\\r\"", 95, false},
        {"clean and a best", 100, 0, "type \"abcde\\r\"", 75, false},
        {"3 errors and a best", 100, 0, "type \"aXbYcZde\\r\"", 95, false},
        {"3 errors, not a best", 100, 999, "type \"aXbYcZde\\r\"", 115, false},
        {"fastest stays fastest", 5, 999, "type \"abcde\\r\"", 5, false},
        {"slowest stays slowest", 640, 999, "type \"aXbcde\\r\"", 640, false},
        {"Escape on the first line still sets a best", 100, 0, "type \"abc\"\nwait 1s\nkey Esc", 95, true},
    };
    // clang-format on
    for (const pace_case& c : cases) {
        SCOPED_TRACE(c.title);
        const auto run =
            run_pass({"abcde"}, c.pace, c.best, "wait 200ms\nevery 250ms\n" + std::string(c.script));
        EXPECT_EQ(pace_count, c.pace_after);
        EXPECT_GT(burst_wpm, 0);
        EXPECT_EQ(best_burst, c.best > burst_wpm ? c.best : burst_wpm);
        EXPECT_EQ(status_lines(run).empty(), c.escaped);
        EXPECT_EQ(chars_typed_total, c.escaped ? 0 : 6);
    }
}

TEST(DrillPass, StatusLineAfterEachLineButNotAfterEscape) {
    // Line 1 typed ahead in under a second: its speed is 0, printed as blanks.
    // Line 2 is lost with 30 correct keys, a wrong one and 10 characters left.
    const std::string second = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLM";
    const std::string script = "every 10ms\ntype \"ab\\r\"\nwait 1s\nevery 50ms\ntype \"" +
                               second.substr(0, 30) + "X\"\nwait 8s\ntype \"ab\\e\"";
    // Wherever the last status line has a blank the top band is dark: each
    // status line cleared what the one before it left.
    int band_left = -1;
    const auto run = run_pass({"ab", second, "abcd"}, 20, 0, script, [&] {
        band_left = game_test::lit_pixels(0, 8, max_x, 8);
        for (std::size_t column = 0; 8 * column < static_cast<std::size_t>(max_x); ++column) {
            if (column >= std::strlen(status_line) || status_line[column] == ' ') {
                const int x = 8 * static_cast<int>(column);
                band_left += game_test::lit_pixels(x, 0, x + 7, 7);
            }
        }
    });
    EXPECT_EQ(band_left, 0);
    const std::vector<drawn_text> lines = status_lines(run);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "Pct: 100  WPM Burst:      WPM Ave:       Best WPM:    ");
    EXPECT_EQ(lines[0].colour, 15);
    // The lost line falls for 4 whole seconds at pace 15: 30 * 60 / 4 / 5 = 90,
    // and the average over the two lines played is 45.
    const std::string expected = "Pct:  63  WPM Burst:  90  WPM Ave:  45   Best WPM:  90";
    EXPECT_EQ(lines[1].text, expected);
    EXPECT_EQ(chars_typed_total, 3 + 30) << "the escaped line adds nothing";
    EXPECT_EQ(error_tally['E'], 1) << "the wrong key where E was due";
    EXPECT_EQ(std::string(status_line), expected);
}

TEST(DrillPass, NoLinesDrawsNothing) {
    const auto run = run_pass({}, 160, 0, "");
    EXPECT_TRUE(game_test::drawn_texts(run.trace).empty());
    EXPECT_EQ(run.trace.find("malloc"), std::string::npos);
    EXPECT_EQ(pace_count, 160);
    EXPECT_EQ(best_burst, 0);
}

}  // namespace

}  // namespace driftkey
