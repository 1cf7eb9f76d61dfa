// One falling line on the headless machine: how its keys are judged and
// echoed, how it ends (Enter, Escape, the bottom), its speed, and how it falls.
#include "drill/falling_line.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "drill/error_tally.h"
#include "drill_test_support.h"
#include "state/program_state.h"

namespace driftkey {

namespace {

using game_test::drawn_text;
using game_test::line_run;
using game_test::line_setup;
using game_test::play_line;
using game_test::scratch_dir;

// Plays text on VGA with the script's keys 10 ms apart from its start, so
// that the first ones all wait in the buffer when the line starts half a
// second later.
line_run play_typed_ahead(const std::string& text, const std::string& keys, std::int16_t pace = 20,
                          std::int16_t wpm_sum = 0) {
    scratch_dir dir;
    line_setup setup;
    setup.text = text;
    setup.pace = pace;
    setup.wpm_sum = wpm_sum;
    // Keys 10 ms apart gather for 500 ms, so about the first 50 are waiting when the line starts.
    // A wrong key throws away what is in the buffer, so a script that goes on after one puts a
    // wait of 1 s before the next key, which then arrives with the line already falling.
    setup.start_delay_ms = 500;
    return play_line(game_test::drill_options(dir, "every 10ms\n" + keys), game_test::vga_screen, setup);
}

int tally_total() {
    int total = 0;
    for (const std::int16_t count : error_tally) {
        total += count;
    }
    return total;
}

// A correct Enter counts as a correct key, so "ab" typed clean gives 3. When the line ends early,
// the characters still due, the carriage return among them, are added to errors but not to the
// tally: after "ab" of "abcd", c, d and the return make 3 errors and c stays at 0. One wrong key
// at b and then Escape give 1 + 4 = 5, with b tallied once.
struct judging_case {
    const char* title;
    const char* text;  // the practice line without its carriage return
    const char* script;
    int result;
    std::int16_t correct;
    std::int16_t errors;
    char tallied;  // where the wrong keys are counted
    std::int16_t tally;
};

// clang-format off
const judging_case judging_cases[] = {
    {"clean line and its Enter", "ab", "type \"ab\\r\"", line_typed, 3, 0, 'b', 0},
    {"one character and Enter", "a", "type \"a\\r\"", line_typed, 2, 0, 'a', 0},
    {"wrong key; keys typed ahead are lost", "ab", "type \"aXqq\"\nwait 1s\ntype \"b\\r\"", line_typed, 3, 1, 'b', 1},
    {"two wrong keys at one place", "ab", "type \"aX\"\nwait 1s\ntype \"Y\"\nwait 1s\ntype \"b\\r\"", line_typed, 3, 2, 'b', 2},
    {"Enter too early", "ab", "type \"a\\r\"\nwait 1s\ntype \"b\\r\"", line_typed, 3, 1, 'b', 1},
    {"case counts", "A", "type \"a\"\nwait 1s\ntype \"A\\r\"", line_typed, 2, 1, 'A', 1},
    {"a key without a character", "ab", "type \"a\"\nkey F1\nwait 1s\ntype \"b\\r\"", line_typed, 3, 1, 'b', 1},
    {"a key above 127 by its low 7 bits", "a", "key 0x00E1\ntype \"\\r\"", line_typed, 2, 0, 'a', 0},
    {"a practice character above 127 never matches", "\xE1", "key 0x00E1\nwait 1s\nkey Esc", line_escaped, 0, 3, 'a', 1},
    {"Escape after 2 of 5", "abcd", "type \"ab\\e\"", line_escaped, 2, 3, 'c', 0},
    {"Escape after a wrong key", "abcd", "type \"aX\"\nwait 1s\nkey Esc", line_escaped, 1, 5, 'b', 1},
};
// clang-format on

TEST(FallingLine, JudgesEachKeyAgainstTheNextCharacter) {
    for (const judging_case& c : judging_cases) {
        SCOPED_TRACE(c.title);
        const line_run line = play_typed_ahead(c.text, c.script);
        EXPECT_EQ(line.result, c.result);
        EXPECT_EQ(line.correct, c.correct);
        EXPECT_EQ(line.errors, c.errors);
        EXPECT_EQ(error_tally[static_cast<unsigned char>(c.tallied)], c.tally);
        // If one counter equals the sum, the others are 0. This also needs the tally to start from
        // 0 for each case, or counts from earlier cases would show.
        EXPECT_EQ(tally_total(), c.tally) << "nothing else tallied";
        EXPECT_EQ(line.line_after, std::string(c.text) + "\r") << "the caller's line is unchanged";
        EXPECT_FALSE(line.keys_left);
        EXPECT_EQ(line.colour_after, 15);
    }
}

// The texts drawn on the echo row of a VGA screen, in order.
std::vector<drawn_text> echoes(const line_run& line) {
    std::vector<drawn_text> texts = game_test::drawn_texts(line.run.trace);
    std::erase_if(texts, [](const drawn_text& t) { return t.y != 471 || t.text.size() > 1; });
    return texts;
}

TEST(FallingLine, WrongKeyEchoStaysThroughTheCueThenIsWiped) {
    const line_run line = play_typed_ahead("ab", "type \"aXqq\"\nwait 1s\ntype \"b\\r\"");
    const std::vector<drawn_text> texts = echoes(line);
    // a, X, X wiped, b; the Enter is not echoed and the lost keys never are.
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0].text, "a");
    EXPECT_EQ(texts[0].x, 8);
    EXPECT_EQ(texts[1].text, "X");
    EXPECT_EQ(texts[1].x, 16);
    EXPECT_EQ(texts[1].colour, 15);
    // Wiping is drawing the same character again in colour 0, so X appears twice at x 16. The b
    // then takes that column: a wrong key does not move the place on.
    EXPECT_EQ(texts[2].text, "X");
    EXPECT_EQ(texts[2].colour, 0);
    EXPECT_EQ(texts[3].text, "b");
    EXPECT_EQ(texts[3].x, 16);
    const auto tones = game_test::speaker_changes(line.run.trace);
    ASSERT_EQ(tones.size(), 11u) << "one wrong-key cue";
    EXPECT_EQ(tones.front().freq_hz, 300);
    // These two times hold the order echo, cue, wipe. Wiping before the cue would take the wrong
    // key off the screen while it sounds.
    EXPECT_GT(tones.front().at_us, texts[1].at_us);
    EXPECT_LT(tones.back().at_us, texts[2].at_us);
}

TEST(FallingLine, EnterTooEarlyShowsNoEcho) {
    const line_run line = play_typed_ahead("ab", "type \"a\\r\"\nwait 1s\ntype \"b\\r\"");
    for (const drawn_text& t : echoes(line)) {
        EXPECT_FALSE(t.text == "\r" && t.colour == 15) << "Enter echoed at " << t.x;
    }
}

// The row of the last erase of the line: where the line stopped.
int resting_row(const line_run& line, const std::string& text) {
    // Takes the first draw that matches, since row < 0 fails after it: the line with its carriage
    // return, in colour 0 at x 8. The return tells it from draws of the bare text, which the
    // refused-image test looks for. Gives -1 when nothing matches.
    int row = -1;
    for (const drawn_text& t : game_test::drawn_texts(line.run.trace)) {
        if (t.text == text + "\r" && t.colour == 0 && t.x == 8 && row < 0) {
            row = t.y;
        }
    }
    return row;
}

TEST(FallingLine, EscapeStillWaitsAndFallsOneMoreRow) {
    const line_run line = play_typed_ahead("abcd", "type \"ab\\e\"", 100);
    EXPECT_EQ(line.result, line_escaped);
    // Three turns, one key each: the line stopped three rows down.
    EXPECT_EQ(resting_row(line, "abcd"), 11);
    // After the Escape a full pace wait of 100 twinkles, 0.5 ms each.
    const std::uint64_t escape_us = game_test::first_event_us(line.run.trace, "key 0x011B");
    const drawn_text erase = game_test::drawn_texts(line.run.trace).back();
    // The last text of the run comes after the pace wait, so it must be at least 100 * 500 =
    // 50,000 us later than the Escape.
    EXPECT_GE(erase.at_us - escape_us, 100u * 500u);
    EXPECT_EQ(game_test::speaker_changes(line.run.trace).size(), 0u);
}

TEST(FallingLine, AWaitingKeyEndsThePaceWait) {
    // An untouched turn at pace 640 waits 320 ms; keys typed ahead are taken
    // a turn apart with no such wait between them.
    const line_run line = play_typed_ahead("abc", "type \"abc\\r\"", 640);
    EXPECT_EQ(line.result, line_typed);
    const std::uint64_t first_us = game_test::first_event_us(line.run.trace, "key 0x1E61");
    const std::uint64_t last_us = game_test::first_event_us(line.run.trace, "key 0x1C0D");
    ASSERT_GT(first_us, 0u);
    // From a to Enter are three turns, which would take 3 * 320 = 960 ms with full waits. The
    // script spreads the same keys over 30 ms, so a bound of 20 ms fits the times at which the
    // line takes them from the buffer, not the times they are typed.
    EXPECT_LT(last_us - first_us, 20'000u);
}

TEST(FallingLine, GuideLineEchoAndUnderlineAtTheBottomOfEveryScreen) {
    for (const game_test::screen_case& screen : game_test::every_screen) {
        SCOPED_TRACE(screen.title);
        scratch_dir dir;
        const std::string shot = (dir.path() / "typed.png").string();
        line_setup setup;
        setup.text = "abc";
        const line_run line =
            play_line(game_test::drill_options(
                          dir, "wait 300ms\ntype \"ab\"\nwait 300ms\nshot " + shot + "\nwait 100ms\nkey Esc"),
                      screen, setup);
        EXPECT_EQ(line.result, line_escaped);
        const game_test::shot_pixels pixels = game_test::read_shot(shot);
        ASSERT_EQ(pixels.height, max_y + 1);
        int guide = 0;
        int last_row = 0;
        int underline = 0;
        int echo_left = 0;
        int echo_right = 0;
        for (int x = 0; x <= max_x; ++x) {
            guide += pixels.lit(x, max_y - 20) ? 1 : 0;
            last_row += pixels.lit(x, max_y) ? 1 : 0;
            // && binds tighter than ?:, so a pixel counts when it is lit and in x 24 to 32. With
            // underline and last_row both 9, nothing else on the bottom row is lit.
            underline += pixels.lit(x, max_y) && x >= 24 && x <= 32 ? 1 : 0;
            // The echo rows stop before max_y, which holds the underline. Columns are 8 wide from
            // x 8: a is at 8, b at 16, and the third, still due, starts at 24.
            for (int y = text_row_y; y < max_y; ++y) {
                (x < 24 ? echo_left : echo_right) += pixels.lit(x, y) ? 1 : 0;
            }
        }
        EXPECT_EQ(guide, max_x + 1) << "the guide line spans the screen";
        EXPECT_EQ(underline, 9) << "under the third column, 9 pixels long";
        EXPECT_EQ(last_row, 9) << "the underlines of the typed columns are wiped";
        EXPECT_GT(echo_left, 10) << "a and b echoed in the first two columns";
        EXPECT_EQ(echo_right, 0);
        // The line and its echo are erased; nothing wipes the underline after
        // Escape.
        EXPECT_EQ(game_test::stray_pixels(), 9);
        EXPECT_EQ(game_test::lit_pixels(24, max_y, 32, max_y), 9);
    }
}

TEST(FallingLine, LostLineRestsAtTheBottomWhileItsCueSounds) {
    for (const game_test::screen_case& screen : game_test::every_screen) {
        SCOPED_TRACE(screen.title);
        scratch_dir dir;
        line_setup setup;
        setup.text = "abc";
        setup.pace = 5;
        const line_run line =
            play_line(game_test::drill_options(dir, "wait 200ms\ntype \"a\""), screen, setup);
        EXPECT_EQ(line.result, line_lost);
        EXPECT_EQ(line.correct, 1);
        EXPECT_EQ(line.errors, 3) << "b, c and the carriage return";
        EXPECT_EQ(resting_row(line, "abc"), max_y - 32);
        const auto tones = game_test::speaker_changes(line.run.trace);
        ASSERT_EQ(tones.size(), 31u) << "one line-lost cue";
        EXPECT_EQ(tones.front().freq_hz, 900);
        EXPECT_LT(tones.back().at_us, game_test::drawn_texts(line.run.trace).back().at_us)
            << "the line is erased after the cue";
        // A lost line takes its underline with it, unlike Escape, which leaves 9 pixels lit.
        EXPECT_EQ(game_test::stray_pixels(), 0) << "line, echo and underline erased";
    }
}

struct limit_case {
    const char* title;
    const char* text;
    const char* keys;
    int result;
    std::int16_t correct;
    std::int16_t errors;
};

TEST(FallingLine, TheLimitIsCheckedAfterTheKeyOfItsTurn) {
    // On a screen cut to 48 rows the limit is row 15: the seventh turn's fall
    // step reaches it, and every turn takes one key typed ahead.
    const limit_case cases[] = {
        {"last key a turn before the limit", "abcde", "type \"abcde\\r\"", line_typed, 6, 0},
        {"last key on the limit turn", "abcdef", "type \"abcdef\\r\"", line_lost, 7, 0},
        {"Escape on the limit turn", "abcdefg", "type \"abcdef\\e\"", line_lost, 6, 2},
    };
    // "abcde" and Enter are six keys and end at row 14, so the line is typed. "abcdef" and Enter
    // are seven and reach row 15: the line is lost with 7 correct keys and no errors. Escape as
    // the seventh key gives way to the limit too, and g and the return are its 2 errors.
    for (const limit_case& c : cases) {
        SCOPED_TRACE(c.title);
        scratch_dir dir;
        line_setup setup;
        setup.text = c.text;
        setup.start_delay_ms = 500;
        setup.prepare = [] {
            // The limit is max_y - 32 = 15 and the line starts at row 8, so seven turns of one row
            // reach it. text_row_y is kept 8 above max_y. Both are set after open_screen, on a
            // screen that is already up.
            max_y = 47;
            text_row_y = 39;
        };
        const line_run line = play_line(game_test::drill_options(dir, "every 10ms\n" + std::string(c.keys)),
                                        game_test::vga_screen, setup);
        EXPECT_EQ(line.result, c.result);
        EXPECT_EQ(line.correct, c.correct);
        EXPECT_EQ(line.errors, c.errors);
        const bool cue = !game_test::speaker_changes(line.run.trace).empty();
        EXPECT_EQ(cue, c.result == line_lost);
    }
}

struct speed_case {
    const char* title;
    std::int32_t start_ticks;
    std::int32_t end_ticks;
    std::int16_t correct;
    std::int32_t seconds;
    std::int16_t burst_wpm;
};

TEST(FallingLine, SpeedInWholeSecondsAndFiveCharacterWords) {
    // The BIOS tick counter goes back to 0 at midnight after this many ticks, 1,573,040. The
    // midnight case starts 41 ticks before that and ends at 50, so it lasts 41 + 50 = 91 ticks,
    // the same 5 seconds as the first case.
    const std::int32_t day = 0x1800B0;
    const speed_case cases[] = {
        {"40 keys in 91 ticks", 1000, 1091, 40, 5, 96}, {"25 keys in 200 ticks", 0, 200, 25, 10, 30},
        {"over midnight", day - 41, 50, 40, 5, 96},     {"one second exactly", 5, 24, 1, 1, 12},
        {"79 keys in one second", 0, 19, 79, 1, 948},
    };
    for (const speed_case& c : cases) {
        SCOPED_TRACE(c.title);
        // About 18.2 ticks make a second and the fraction is dropped: 200 / 18.2 = 10.98 gives 10.
        // The speed is keys * 60 / seconds / 5, so 25 keys in those 10 seconds give 1500 / 10 / 5
        // = 30.
        const std::int32_t seconds = line_seconds(c.start_ticks, c.end_ticks);
        EXPECT_EQ(seconds, c.seconds);
        EXPECT_EQ(burst_speed(c.correct, static_cast<std::int16_t>(seconds)), c.burst_wpm);
    }
    EXPECT_EQ(line_seconds(100, 117), 0) << "17 ticks are under a second";
}

TEST(FallingLine, UnderASecondGivesNoSpeedAndLeavesTheSum) {
    const line_run line = play_typed_ahead("ab", "type \"ab\\r\"", 20, 7);
    EXPECT_EQ(line.burst_wpm, 0);
    // The sum starts at 7 rather than 0, so clearing it would show as well as adding to it.
    EXPECT_EQ(line.wpm_sum, 7);
}

TEST(FallingLine, ALineOverMidnightIsTimedAsAnyOther) {
    int bursts[2] = {};
    // The second run starts 10 ticks, about 0.55 s, before midnight and the typing takes about 3
    // s, so the counter wraps while the line is falling.
    const std::int32_t starts[2] = {0, 0x1800B0 - 10};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(starts[i]);
        scratch_dir dir;
        pc::sim::options options =
            game_test::drill_options(dir, "wait 200ms\nevery 150ms\ntype \"the quick brown fox\\r\"");
        options.machine.start_ticks = starts[i];
        line_setup setup;
        setup.text = "the quick brown fox";
        setup.wpm_sum = 3;
        const line_run line = play_line(options, game_test::vga_screen, setup);
        EXPECT_EQ(line.result, line_typed);
        bursts[i] = line.burst_wpm;
        EXPECT_EQ(line.wpm_sum, 3 + line.burst_wpm);
    }
    // 20 keys 150 ms apart: 2 whole seconds, so 20 * 60 / 2 / 5 = 120.
    EXPECT_EQ(bursts[0], 120);
    EXPECT_EQ(bursts[1], bursts[0]);
}

TEST(FallingLine, RefusedImageLineIsDrawnFromItsTextAndStillJudged) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "image refused" : "image held");
        scratch_dir dir;
        // Keys 300 ms apart: the line falls some rows between them.
        pc::sim::options options = game_test::drill_options(dir, "every 300ms\nwait 300ms\ntype \"ab\\r\"");
        if (refused) {
            // Refuses the run's first allocation, the one the trace shows as malloc 1. Without
            // that block the line has no saved image to move and must be drawn from its text as it
            // falls.
            options.machine.refused_allocations = {1};
        }
        line_setup setup;
        setup.text = "ab";
        const line_run line = play_line(options, game_test::vga_screen, setup);
        EXPECT_EQ(line.run.trace.find("malloc 1 ") != std::string::npos, true);
        EXPECT_EQ(line.run.trace.find("refused") != std::string::npos, refused);
        EXPECT_EQ(line.result, line_typed);
        EXPECT_EQ(line.correct, 3);
        EXPECT_EQ(line.errors, 0);
        EXPECT_EQ(game_test::stray_pixels(), 0) << "no trail of the line left behind";
        const int row = resting_row(line, "ab");
        // Well below the start row 8, so the line did move and the check at this row cannot be met
        // by its first draw.
        EXPECT_GT(row, 40);
        if (refused) {
            const auto texts = game_test::drawn_texts(line.run.trace);
            const bool drawn_there = std::any_of(texts.begin(), texts.end(), [&](const drawn_text& t) {
                return t.text == "ab" && t.colour == 15 && t.y == row;
            });
            EXPECT_TRUE(drawn_there) << "drawn at the row where it stopped";
        }
    }
}

TEST(FallingLine, TheLongestLineIsSeenFallingOnEveryScreen) {
    // 78 characters: with its carriage return's cell the saved block reaches
    // one column past the right edge of a 640-pixel screen.
    const std::string text = std::string(77, '=') + "#";
    for (const game_test::screen_case& screen : game_test::every_screen) {
        SCOPED_TRACE(screen.title);
        scratch_dir dir;
        const std::string shot = (dir.path() / "fall.png").string();
        line_setup setup;
        setup.text = text;
        const line_run line =
            play_line(game_test::drill_options(dir, "wait 1s\nshot " + shot), screen, setup);
        EXPECT_EQ(line.result, line_lost);
        const game_test::shot_pixels pixels = game_test::read_shot(shot);
        ASSERT_GT(pixels.width, 0);
        int start_row_lit = 0;
        int last_cell_lit = 0;
        // The scan stops 24 rows short of the bottom, which keeps the guide line, at height - 21,
        // and the echo row out of the counts.
        for (int y = 8; y < pixels.height - 24; ++y) {
            for (int x = 8; x < 632; ++x) {
                if (pixels.lit(x, y)) {
                    start_row_lit += y < 16 ? 1 : 0;
                    // The line has 78 cells from x 8, so the last one, the #, covers x 8 + 77 * 8
                    // = 624 to 631. The line's first cell row is y 8 to 15, so y 16 and below is
                    // where it has fallen to.
                    last_cell_lit += y >= 16 && x >= 624 ? 1 : 0;
                }
            }
        }
        EXPECT_EQ(start_row_lit, 0) << "the line has left its first row";
        EXPECT_GT(last_cell_lit, 20) << "the final # is seen lower down";
    }
}

}  // namespace

}  // namespace driftkey
