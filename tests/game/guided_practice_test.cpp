// Guided practice on the headless machine: lines typed with right and wrong
// keys, Enter and Escape, and the screen it leaves.
#include "keyboard/guided_practice.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "keyboard/keyboard_layout.h"
#include "keyboard_test_support.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "state/program_state.h"
#include "text/practice_file.h"

namespace driftkey {

namespace {

using game_test::every_screen;
using game_test::texts_of;
using keyboard_test::run_on_display;

// What one practice left, and whether the practice text came out unchanged.
struct practice_run : keyboard_test::screen_run {
    bool text_unchanged;
};

// Runs guided practice over lines on display with the keys of script.
practice_run practise(const std::vector<std::string>& lines, const std::string& script,
                      const game_test::screen_case& display = game_test::vga_screen) {
    // Being static, the array keeps its contents between calls; clearing it keeps the lines of an
    // earlier practice out of this one.
    static practice_line text[practice_slot_count];
    std::memset(text, 0, sizeof text);
    // strcpy checks no bounds: each line must fit a practice_line with its terminator, and there
    // may be no more than practice_slot_count lines. The caller supplies the carriage return that
    // ends each line.
    for (std::size_t i = 0; i < lines.size(); ++i) std::strcpy(text[i], lines[i].c_str());
    practice_line before[practice_slot_count];
    std::memcpy(before, text, sizeof text);
    practice_run run{keyboard_test::run_keyboard_screen(
                         display, "wait 1s\n" + script,
                         [&] { guided_practice(text, static_cast<std::int16_t>(lines.size()), star_count); }),
                     false};
    // The whole array is compared, unused slots and the bytes behind the terminators included, so
    // a stray write outside the practised lines shows too.
    run.text_unchanged = std::memcmp(before, text, sizeof text) == 0;
    return run;
}

// The echoes, in order: characters drawn on the echo row in the key colour.
std::string echoes(const std::string& trace) {
    // text_row_y is read as the last run left it, so the trace must be that run's. The fixed
    // colour suits the VGA runs this is used for; the test of the bundled file covers every
    // display and takes the colour from the style instead.
    std::string out;
    for (const auto& t : game_test::drawn_texts(trace)) {
        if (t.y == text_row_y && t.colour == pc::LIGHTCYAN) out += t.text;
    }
    return out;
}

// Lines erased once done: the whole line drawn in black over the shown line.
int erased_lines(const std::string& trace) {
    int count = 0;
    for (const auto& t : game_test::drawn_texts(trace)) {
        // Each comparison adds 0 or 1. The practice line stands four text rows of 8 pixels above
        // the echo row: on VGA 471 - 32 = 439. The row matters because the echo is wiped in black
        // as well, and would otherwise count as a second line.
        count += t.y == text_row_y - 4 * 8 && t.colour == pc::BLACK && t.size == 1;
    }
    return count;
}

struct practice_case {
    const char* name;
    std::vector<std::string> lines;
    const char* script;
    const char* echoed;  // escaped as in the trace
    int wrong_cues;
    // Lines finished with Enter; a line left by Escape is not erased and does not count.
    int lines_done;
};

TEST(GuidedPractice, LinesAreTypedExactlyEnterIncluded) {
    // A wrong stroke leaves the awaited character where it is. Typing a, x, b, Enter against ab
    // therefore echoes ab with one cue, while an unmatched first byte makes the z after it wrong
    // too, giving two. The Up key arrives as a zero and then scan code 0x48, which is the letter
    // H: the zero is wrong and the second stroke matches. Enter counts as wrong until the line's
    // characters are done.
    const practice_case cases[] = {
        {"one wrong key", {"ab\r"}, "type \"axb\\r\"", "ab", 1, 1},
        {"Enter ends each line", {"ab\r", "c\r"}, "type \"ab\\rc\\r\"", "abc", 0, 2},
        {"Escape mid-line", {"abc\r", "d\r"}, "type \"a\\e\"", "a", 0, 0},
        {"no lines", {}, "", "", 0, 0},
        {"a byte of 128 or more only Escape passes", {"\x80z\r"}, "type \"\\x80z\\e\"", "", 2, 0},
        {"an extended key is two strokes", {"H\r"}, "key Up Enter", "H", 1, 1},
        {"Tab is matched by Tab", {"\tb\r"}, "type \"\\tb\\r\"", "\tb", 0, 1},
        {"Enter where a character is due", {"a\r"}, "type \"\\ra\\r\"", "a", 1, 1},
    };
    for (const practice_case& c : cases) {
        SCOPED_TRACE(c.name);
        const practice_run run = practise(c.lines, c.script);
        ASSERT_EQ(run.result.status, 0) << "the practice returned";
        EXPECT_EQ(echoes(run.result.trace), c.echoed);
        // One wrong-key cue starts the 150 Hz tone five times, so two wrong strokes must give 10
        // tones.
        EXPECT_EQ(game_test::tones_of(run.result.trace, 150), 5 * c.wrong_cues);
        // Every stroke but Escape is lit and clicked, the wrong ones first.
        EXPECT_EQ(erased_lines(run.result.trace), c.lines_done);
        EXPECT_TRUE(run.text_unchanged);
        keyboard_test::expect_caller_settings_back(run);
    }
}

TEST(GuidedPractice, EveryStrokeClicksBeforeItIsJudged) {
    const practice_run run = practise({"a\r"}, "type \"x\\e\"");
    ASSERT_EQ(run.result.status, 0);
    const std::string& t = run.result.trace;
    // There is a single stroke before Escape, so the first click and the first wrong tone belong
    // to the same key, and their places in the trace show which came first.
    const std::size_t click = t.find(" sound 250\n");
    const std::size_t wrong = t.find(" sound 150\n");
    ASSERT_NE(click, std::string::npos);
    EXPECT_LT(click, wrong);
    EXPECT_EQ(game_test::tones_of(t, 250), 1) << "Escape is not lit";
}

TEST(GuidedPractice, ShownLineLeavesOutItsCarriageReturnAndIsErasedWhole) {
    const practice_run run = practise({"hi\r"}, "type \"hi\\r\"");
    ASSERT_EQ(run.result.status, 0);
    // The search matches whole strings, so hi finds the line as shown and hi with its carriage
    // return finds only the wiping.
    const auto shown = texts_of(run.result.trace, "hi");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].x, 8);
    EXPECT_EQ(shown[0].y, 439);
    EXPECT_EQ(shown[0].colour, pc::WHITE);
    const auto erased = texts_of(run.result.trace, "hi\r");
    // Two wipings use the full string: the practice line at 439 and then the echo row 32 pixels
    // below it, at 471.
    ASSERT_EQ(erased.size(), 2u);
    EXPECT_EQ(erased[0].y, 439);
    EXPECT_EQ(erased[1].y, 471);
    EXPECT_EQ(erased[1].colour, pc::BLACK);
}

TEST(GuidedPractice, ScreenStandsWhereItsRowsAreOnEveryDisplay) {
    struct screen_row {
        const game_test::screen_case& display;
        int title_size, hint_size, instruction_y, line_y, guide_y;
    };
    const screen_row cases[] = {
        {every_screen[0], 4, 1, 143, 159, 179},
        {every_screen[1], 8, 2, 293, 309, 329},
        {every_screen[2], 8, 2, 423, 439, 459},
        {every_screen[3], 9, 2, 291, 307, 327},
    };
    for (const screen_row& c : cases) {
        SCOPED_TRACE(c.display.title);
        // The title is centred on its y, so half its height plus 6 puts the top of its text box on
        // row 6.
        const int title_height = keyboard_test::triplex_height(c.title_size);
        // Escape is the only key, so the trace and the framebuffer hold the screen as first drawn.
        // max_x and the machine's framebuffer belong to the latest run and must be read before the
        // next case starts.
        const practice_run run = practise({"x\r"}, "key Esc", c.display);
        ASSERT_EQ(run.result.status, 0);
        const std::string& t = run.result.trace;
        const auto title = texts_of(t, "DRIFT-KEY 2");
        ASSERT_EQ(title.size(), 1u);
        EXPECT_EQ(title[0].font, "TRIPLEX_FONT");
        EXPECT_EQ(title[0].size, c.title_size);
        EXPECT_EQ(title[0].x, max_x / 2);
        // Six rows lower than the warm-up's title.
        EXPECT_EQ(title[0].y, title_height / 2 + 6);
        EXPECT_EQ(title[0].horiz + " " + title[0].vert, "CENTER_TEXT CENTER_TEXT");
        const auto hint = texts_of(t, "Press [ESC] to end practice session.");
        ASSERT_EQ(hint.size(), 1u);
        EXPECT_EQ(hint[0].size, c.hint_size);
        EXPECT_EQ(hint[0].x, max_x / 2);
        EXPECT_EQ(hint[0].y, 8);
        EXPECT_EQ(hint[0].horiz + " " + hint[0].vert, "CENTER_TEXT CENTER_TEXT");
        EXPECT_EQ(hint[0].colour, pc::WHITE);
        const auto instruction =
            texts_of(t, "Carefully type this line of text, and then press the enter key:");
        ASSERT_EQ(instruction.size(), 1u);
        EXPECT_EQ(instruction[0].x, 40);
        EXPECT_EQ(instruction[0].y, c.instruction_y);
        EXPECT_EQ(instruction[0].size, 1);
        EXPECT_EQ(instruction[0].horiz + " " + instruction[0].vert, "LEFT_TEXT TOP_TEXT");
        const auto shown = texts_of(t, "x");
        // It is enough that one drawing of x stands at the line's place; the trace may hold others
        // elsewhere.
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const auto& x) {
            return x.x == 8 && x.y == c.line_y && x.size == 1;
        })) << "the practice line";
        // The guide line runs the whole width.
        const pc::framebuffer& fb = pc::the_machine().fb;
        // Both ends are probed, column 0 and column max_x, so a line that stops short on either
        // side fails.
        EXPECT_NE(fb.at(0, c.guide_y), 0);
        EXPECT_NE(fb.at(max_x, c.guide_y), 0);
    }
}

// The underline of the awaited character: white until the line's first
// stroke, then in the key colour that flash_key leaves; an underline whose
// character is done is wiped. Escape leaves the line, the echo so far and the
// underline as they stand.
TEST(GuidedPractice, CursorUnderlinesTheAwaitedCharacterAndEscapeLeavesItThere) {
    struct cursor_case {
        const char* name;
        const char* script;
        // The left edge of the awaited character's cell: 8 plus 8 for each correct key, so 24
        // after a and b.
        int cursor_x, colour;
        bool echoed;
    };
    const cursor_case cases[] = {
        {"before the first stroke", "key Esc", 8, pc::WHITE, false},
        {"after a wrong key", "type \"x\\e\"", 8, pc::LIGHTCYAN, false},
        {"after two correct keys", "type \"ab\\e\"", 24, pc::LIGHTCYAN, true},
    };
    for (const cursor_case& c : cases) {
        SCOPED_TRACE(c.name);
        const practice_run run = practise({"abc\r"}, c.script);
        ASSERT_EQ(run.result.status, 0);
        const pc::framebuffer& fb = pc::the_machine().fb;
        // The underline lies on the last of the cell's 8 pixel rows.
        const int underline_y = text_row_y + 7;
        // Columns before the cursor must be wiped and the cursor's own 8 columns lit. After a and
        // b, columns 8 to 23 are black and 24 to 31 are in the key colour.
        for (int x = 8; x < c.cursor_x + 8; ++x) {
            EXPECT_EQ(fb.at(x, underline_y), x < c.cursor_x ? pc::BLACK : c.colour) << x;
        }
        // The first column behind the cell must be dark, so the underline is one character wide
        // and no more.
        EXPECT_EQ(fb.at(c.cursor_x + 8, underline_y), pc::BLACK);
        bool line_shown = false, echo_shown = false;
        // Only rows 0 to 6 are searched. Row 7 holds the underline, which after a wrong key has
        // the echo's colour and would pass for an echo. Columns 8 to 23 are the cells of the first
        // two characters.
        for (int y = 0; y < 7; ++y) {
            for (int x = 8; x < 24; ++x) {
                line_shown = line_shown || fb.at(x, text_row_y - 32 + y) == pc::WHITE;
                echo_shown = echo_shown || fb.at(x, text_row_y + y) == pc::LIGHTCYAN;
            }
        }
        EXPECT_TRUE(line_shown);
        EXPECT_EQ(echo_shown, c.echoed);
    }
}

// The hint at the top and the title under it are both readable: the title's
// capitals begin below the hint's last row on every display.
TEST(GuidedPractice, TitleCapitalsClearTheEscapeHint) {
    for (const auto& display : every_screen) {
        SCOPED_TRACE(display.title);
        int title_top = -1, hint_bottom = -1;
        // The measuring is done inside the run, where graph_driver and the framebuffer are those
        // of this display. The hint itself is not drawn; its last row is worked out, so that the
        // pixels found are not its own.
        const auto result = run_on_display(display, "", [&] {
            const keyboard_style style = keyboard_screen_style(graph_driver);
            draw_keyboard_screen_title(style, 6);
            const pc::framebuffer& fb = pc::the_machine().fb;
            // Rows are scanned from the top and the search ends at the first one with a lit pixel,
            // which is where the capitals begin.
            for (int y = 0; y < fb.height && title_top < 0; ++y) {
                for (int x = 0; x < fb.width; ++x) {
                    if (fb.at(x, y) != 0) {
                        title_top = y;
                        break;
                    }
                }
            }
            // The hint is centred on row 8 at the board's size.
            hint_bottom = 8 + 8 * style.key_char_size / 2 - 1;
        });
        ASSERT_EQ(result.status, 0);
        // The hint's last row is 11 at size 1 and 15 at size 2. If nothing was drawn title_top is
        // still -1, and the check fails.
        EXPECT_GT(title_top, hint_bottom);
    }
}

// The first practice lines of the bundled file, read from the host, as a
// script types them: each with its Enter.
std::string bundled_lines_typed(int count, std::string* typed) {
    std::ifstream file(std::string(DRIFTKEY_SOURCE_DIR) + "/data/DRIFTKEY.DAT");
    std::string line, script;
    // Only lines that are typed lower count, so skipped ones do not use up the request. A file
    // that cannot be opened leaves typed empty, which the caller asserts against.
    while (count > 0 && std::getline(file, line)) {
        // getline on the host removes only the line feed, so a carriage return before it must go
        // here or it would be typed as part of the text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Blank lines and those starting with a semicolon are not typed. This choice has to agree
        // with the loader's, or the script would type lines that the practice does not show.
        if (line.empty() || line[0] == ';') continue;
        *typed += line;
        script += "type \"";
        for (char ch : line)
            script += (ch == '"' || ch == '\\') ? std::string("\\") + ch : std::string(1, ch);
        // Quotes and backslashes were escaped to survive the script's quoted string; the Enter is
        // added as an escape too, and is left out of typed because it is not echoed.
        script += "\\r\"\n";
        --count;
    }
    return script;
}

TEST(GuidedPractice, PlaysTheBundledPracticeFileOnEveryDisplay) {
    std::string typed;
    // Escape follows the two typed lines and ends the practice there, however many more lines the
    // file holds.
    const std::string script = "wait 1s\n" + bundled_lines_typed(2, &typed) + "key Esc\n";
    ASSERT_FALSE(typed.empty());
    for (const auto& display : every_screen) {
        SCOPED_TRACE(display.title);
        static practice_line text[practice_slot_count];
        std::int16_t lines = 0;
        // The practice and the loader share text and lines by reference. The loader has to run
        // first, with the data folder as current directory, since the practice would otherwise get
        // a count of 0.
        const auto result = run_on_display(
            display, script,
            [&] {
                pc::setwritemode(pc::COPY_PUT);
                guided_practice(text, lines, star_count);
            },
            std::string(DRIFTKEY_SOURCE_DIR) + "/data",
            [&] { ASSERT_EQ(load_practice_file(text, &lines, "DRIFTKEY.DAT"), practice_file_loaded); });
        ASSERT_EQ(result.status, 0);
        const keyboard_style style = keyboard_screen_style(display.driver);
        std::string echoed;
        for (const auto& t : game_test::drawn_texts(result.trace)) {
            // The key colour is taken from each display's style. Row, colour and size together
            // keep other texts out of the echo.
            if (t.y == text_row_y && t.colour == style.key_text_colour && t.size == 1) echoed += t.text;
        }
        // Echoes and typed text are both joined without separators, so the two lines compare as
        // one string.
        EXPECT_EQ(echoed, typed);
        EXPECT_EQ(erased_lines(result.trace), 2);
        EXPECT_EQ(game_test::tones_of(result.trace, 150), 0);
    }
}

}  // namespace

}  // namespace driftkey
