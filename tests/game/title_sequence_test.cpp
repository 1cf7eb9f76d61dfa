// The title sequence and the warm-up on the headless machine: the growing
// texts, the prompt's key, and the strokes lit until Escape.
#include "keyboard/title_sequence.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "keyboard/keyboard_layout.h"
#include "keyboard_test_support.h"
#include "platform/graphics.h"
#include "state/program_state.h"

namespace driftkey {

namespace {

using game_test::every_screen;
using game_test::texts_of;

keyboard_test::screen_run run_sequence(const std::string& script,
                                       const game_test::screen_case& display = game_test::vga_screen) {
    return keyboard_test::run_keyboard_screen(display, script, [] { title_and_warmup(star_count); });
}

// The labels of the keys lit on the warm-up board: drawn in the face colour.
std::vector<std::string> lit_keys(const std::string& trace) {
    std::vector<std::string> lit;
    for (const auto& t : game_test::drawn_texts(trace)) {
        if (t.font == "DEFAULT_FONT" && t.colour == pc::DARKGRAY) lit.push_back(t.text);
    }
    return lit;
}

TEST(TitleAndWarmup, PromptTakesAnyKeyAndTheWarmupLightsTheRestUntilEscape) {
    struct key_case {
        const char* name;
        const char* script;
        std::vector<std::string> lit;
    };
    // The animation is over well within a second.
    const key_case cases[] = {
        {"a key at the prompt, then strokes", "wait 1s\ntype \"xab\\e\"", {"a", "b"}},
        {"Escape ends the prompt too", "wait 1s\nkey Esc a Esc", {"a"}},
        {"keys struck during the animation wait their turn", "type \"qw\\e\"", {"w"}},
        {"an Escape typed early ends the warm-up at once", "type \"q\\ew\"", {}},
        {"an extended key leaves its scan code to the warm-up", "wait 1s\nkey Up Esc", {"H"}},
        {"Shift held lights a Shift key",
         "wait 1s\nkey x\nhold left\nkey A\nhold none\nkey Esc",
         {"A", " Shift "}},
    };
    for (const key_case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = run_sequence(c.script);
        ASSERT_EQ(run.result.status, 0) << "the warm-up ended";
        EXPECT_EQ(lit_keys(run.result.trace), c.lit);
        keyboard_test::expect_caller_settings_back(run);
    }
}

// The drawings of a text at the centre, in order, as (colour, size), and
// whether 40 twinkles at least lay between two drawings in white.
struct growth {
    std::vector<std::pair<int, int>> drawings;
    bool paced = true;
};

growth growth_of(const std::string& trace, const std::string& text) {
    growth g;
    long long last_white_us = -1;
    for (const auto& t : texts_of(trace, text)) {
        if (t.x != max_x / 2 || t.y != max_y / 2) continue;
        g.drawings.emplace_back(t.colour, t.size);
        if (t.colour != pc::WHITE) continue;
        // A twinkle costs the machine 500 us.
        if (last_white_us >= 0 && t.at_us - last_white_us < 40 * 500) g.paced = false;
        last_white_us = t.at_us;
    }
    return g;
}

// Each size in white, each but the last wiped in black at that same size
// before the next one is drawn.
std::vector<std::pair<int, int>> grown_one_to_eight() {
    std::vector<std::pair<int, int>> drawings;
    for (int size = 1; size <= 8; ++size) {
        drawings.emplace_back(pc::WHITE, size);
        if (size < 8) drawings.emplace_back(pc::BLACK, size);
    }
    return drawings;
}

TEST(TitleAndWarmup, TitleAndCreditGrowToSizeEightThenTheWarmupTitleTakesTheDisplaysSize) {
    struct screen_row {
        const game_test::screen_case& display;
        int title_size, caption_y, end_hint_y;
    };
    const screen_row cases[] = {
        {every_screen[0], 4, 175, 183},
        {every_screen[1], 8, 301, 317},
        {every_screen[2], 8, 431, 447},
        {every_screen[3], 9, 299, 315},
    };
    std::vector<std::pair<int, int>> title_drawings = grown_one_to_eight();
    // Wiped from the centre before it moves to the top.
    title_drawings.emplace_back(pc::BLACK, 8);
    const int grown_height = keyboard_test::triplex_height(8);
    for (const screen_row& c : cases) {
        SCOPED_TRACE(c.display.title);
        const int title_height = keyboard_test::triplex_height(c.title_size);
        const auto run = run_sequence("wait 1s\nkey Enter Esc", c.display);
        ASSERT_EQ(run.result.status, 0);
        const std::string& t = run.result.trace;
        const growth title = growth_of(t, "DRIFT-KEY 2");
        const growth credit = growth_of(t, "by Ozo*Fen");
        EXPECT_EQ(title.drawings, title_drawings);
        EXPECT_EQ(credit.drawings, grown_one_to_eight());
        EXPECT_TRUE(title.paced);
        EXPECT_TRUE(credit.paced);
        // The title at the top: once at size 8 after its growth, then on the
        // warm-up screen at the display's size, each 2 rows below its box's
        // half height.
        const auto titles = texts_of(t, "DRIFT-KEY 2");
        ASSERT_GE(titles.size(), 2u);
        const auto& moved = titles[titles.size() - 2];
        EXPECT_EQ(moved.size, 8);
        EXPECT_EQ(moved.x, max_x / 2);
        EXPECT_EQ(moved.y, grown_height / 2 + 2);
        EXPECT_EQ(moved.colour, pc::WHITE);
        const auto& warmup_title = titles.back();
        EXPECT_EQ(warmup_title.size, c.title_size);
        EXPECT_EQ(warmup_title.font, "TRIPLEX_FONT");
        EXPECT_EQ(warmup_title.x, max_x / 2);
        EXPECT_EQ(warmup_title.y, title_height / 2 + 2);
        EXPECT_EQ(warmup_title.horiz + " " + warmup_title.vert, "CENTER_TEXT CENTER_TEXT");
        const auto prompt = texts_of(t, "Press [ENTER] to continue...");
        ASSERT_EQ(prompt.size(), 1u);
        EXPECT_EQ(prompt[0].x, max_x / 2);
        EXPECT_EQ(prompt[0].y, max_y - 16);
        EXPECT_EQ(prompt[0].font + " " + std::to_string(prompt[0].size), "DEFAULT_FONT 1");
        EXPECT_EQ(prompt[0].horiz + " " + prompt[0].vert, "CENTER_TEXT CENTER_TEXT");
        const auto caption = texts_of(t, "Typing Warmup");
        const auto end_hint = texts_of(t, "Press [ESC] when done");
        ASSERT_EQ(caption.size(), 1u);
        ASSERT_EQ(end_hint.size(), 1u);
        const int key_text_colour = keyboard_screen_style(c.display.driver).key_text_colour;
        for (const auto* line : {&caption[0], &end_hint[0]}) {
            SCOPED_TRACE(line->text);
            EXPECT_EQ(line->x, max_x / 2);
            EXPECT_EQ(line->horiz + " " + line->vert, "CENTER_TEXT TOP_TEXT");
            EXPECT_EQ(line->colour, key_text_colour);
        }
        EXPECT_EQ(caption[0].y, c.caption_y);
        EXPECT_EQ(end_hint[0].y, c.end_hint_y);
    }
}

}  // namespace

}  // namespace driftkey
