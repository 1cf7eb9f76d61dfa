// The title sequence and the warm-up on the headless machine: the growing
// texts, the prompt's key, and the strokes lit until Escape.
#include "keyboard/title_sequence.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "keyboard/keyboard_layout.h"
#include "keyboard_test_support.h"
#include "platform/graphics.h"
#include "state/program_state.h"

namespace {

using keyboard_test::displays;
using keyboard_test::texts_of;
using keyboard_test::traced_texts;
using keyboard_test::vga;

keyboard_test::screen_run run_sequence(const std::string& script,
                                       const keyboard_test::display_case& display = vga()) {
    return keyboard_test::run_keyboard_screen(display, script, [] { title_and_warmup(star_count); });
}

// The labels of the keys lit on the warm-up board: drawn in the face colour.
std::vector<std::string> lit_keys(const std::string& trace) {
    std::vector<std::string> lit;
    for (const auto& t : traced_texts(trace)) {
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

// The sizes a text was drawn in white at the centre, in order, and whether 40
// twinkles at least lay between two of them.
struct growth {
    std::vector<int> sizes;
    bool paced = true;
};

growth growth_of(const std::string& trace, const std::string& text) {
    growth g;
    long long last_us = -1;
    for (const auto& t : texts_of(trace, text)) {
        if (t.x != max_x / 2 || t.y != max_y / 2 || t.colour != pc::WHITE) continue;
        g.sizes.push_back(t.size);
        // A twinkle costs the machine 500 us.
        if (last_us >= 0 && t.at_us - last_us < 40 * 500) g.paced = false;
        last_us = t.at_us;
    }
    return g;
}

TEST(TitleAndWarmup, TitleAndCreditGrowToSizeEightThenTheWarmupTitleTakesTheDisplaysSize) {
    struct display_case {
        const keyboard_test::display_case& display;
        int title_size, caption_y, end_hint_y;
    };
    const display_case cases[] = {
        {displays[0], 4, 175, 183},
        {displays[1], 8, 301, 317},
        {displays[2], 8, 431, 447},
        {displays[3], 9, 299, 315},
    };
    const std::vector<int> one_to_eight = {1, 2, 3, 4, 5, 6, 7, 8};
    for (const display_case& c : cases) {
        SCOPED_TRACE(c.display.name);
        const auto run = run_sequence("wait 1s\nkey Enter Esc", c.display);
        ASSERT_EQ(run.result.status, 0);
        const std::string& t = run.result.trace;
        const growth title = growth_of(t, "DRIFT-KEY 2");
        const growth credit = growth_of(t, "by Ozo*Fen");
        EXPECT_EQ(title.sizes, one_to_eight);
        EXPECT_EQ(credit.sizes, one_to_eight);
        EXPECT_TRUE(title.paced);
        EXPECT_TRUE(credit.paced);
        // The title at the top: once at size 8 after its growth, then on the
        // warm-up screen at the display's size.
        const auto titles = texts_of(t, "DRIFT-KEY 2");
        ASSERT_GE(titles.size(), 2u);
        EXPECT_EQ(titles[titles.size() - 2].size, 8);
        EXPECT_LT(titles[titles.size() - 2].y, max_y / 4);
        EXPECT_EQ(titles.back().size, c.title_size);
        EXPECT_EQ(titles.back().font, "TRIPLEX_FONT");
        const auto prompt = texts_of(t, "Press [ENTER] to continue...");
        ASSERT_EQ(prompt.size(), 1u);
        EXPECT_EQ(prompt[0].y, max_y - 16);
        const auto caption = texts_of(t, "Typing Warmup");
        const auto end_hint = texts_of(t, "Press [ESC] when done");
        ASSERT_EQ(caption.size(), 1u);
        ASSERT_EQ(end_hint.size(), 1u);
        EXPECT_EQ(caption[0].y, c.caption_y);
        EXPECT_EQ(end_hint[0].y, c.end_hint_y);
        EXPECT_EQ(caption[0].colour, keyboard_screen_style(c.display.driver).key_text_colour);
    }
}

}  // namespace
