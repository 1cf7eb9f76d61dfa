// The on-screen keyboard: where every key lies on the four displays, and how
// a key stroke is read and lit.
#include "keyboard/keyboard_layout.h"

#include <string>

#include <gtest/gtest.h>

#include "keyboard_test_support.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "state/program_state.h"

namespace driftkey {

namespace {

using game_test::every_screen;
using game_test::screen_case;
using keyboard_test::run_on_display;

// Draws the board of display in its style, as the keyboard screens do, then
// runs then.
pc::sim::result draw_board_on(
    const screen_case& display, const std::function<void()>& then = [] {}, const std::string& script = "") {
    // The style is looked up inside the run because graph_driver has to belong to the display just
    // opened. The text settings come before draw_keyboard, since its labels are drawn with
    // whatever font, size and justification are current. The callback runs last, on the finished
    // board with graphics still open, so it can read pixels and light keys.
    return run_on_display(display, script, [&] {
        const keyboard_style style = keyboard_screen_style(graph_driver);
        pc::settextjustify(pc::LEFT_TEXT, pc::TOP_TEXT);
        pc::settextstyle(pc::DEFAULT_FONT, pc::HORIZ_DIR, style.key_char_size);
        draw_keyboard(style.key_text_colour, style.key_fill_colour);
        then();
    });
}

// Reads the machine's stored pixel directly, so it gives the value as the display holds it: on a
// two-colour screen 1, whatever colour was asked for.
int pixel(int x, int y) { return pc::the_machine().fb.at(x, y); }

// Expected positions in pixels of one display. The board is centred by its width and its five
// rows: 472 wide on a 640 by 480 screen gives left (639 - 472) / 2 = 83, and 5 * 24 = 120 high
// gives top (479 - 120) / 2 = 179. The Shift width is its seven-character label, blanks included:
// 7 * 8 * 2 = 112 at size 2, 56 at size 1.
struct placement_case {
    const screen_case& display;
    int key_char_size, key_pitch, row_pitch, shift_width, board_width, left, top;
};

TEST(KeyboardLayout, BoardIsCentredWithThePitchesOfItsFont) {
    const placement_case cases[] = {
        {every_screen[0], 1, 16, 16, 56, 280, 179, 59},
        {every_screen[1], 2, 24, 24, 112, 472, 83, 114},
        {every_screen[2], 2, 24, 24, 112, 472, 83, 179},
        {every_screen[3], 2, 24, 24, 112, 472, 123, 113},
    };
    for (const placement_case& c : cases) {
        SCOPED_TRACE(c.display.title);
        // Neither value is a colour, so a run that never reaches the callback cannot pass the
        // pixel checks by chance.
        int outline = -1, beyond = -1;
        // Taken by the case's own driver, because this display has not been opened yet and
        // graph_driver does not speak for it.
        const keyboard_style style = keyboard_screen_style(c.display.driver);
        EXPECT_EQ(style.key_char_size, c.key_char_size);
        EXPECT_EQ(draw_board_on(c.display,
                                [&] {
                                    // The right edge of the right Shift key's box: its label is S wide.
                                    const int right = key_x[7] + c.shift_width + 4;
                                    // Sampled half a row down, where the box's right side is
                                    // crossed clear of its corners. On the 83, 179 board the edge
                                    // is at 443 + 112 + 4 = 559.
                                    outline = pixel(right, key_y[7] + c.row_pitch / 2);
                                    beyond = pixel(right + 1, key_y[7] + c.row_pitch / 2);
                                })
                      .status,
                  0);
        // The key tables are globals that outlive the run, so these checks read what the draw just
        // above left in them. The left Shift key, code 9, is the board's leftmost key.
        EXPECT_EQ(key_x[9], c.left);
        EXPECT_EQ(key_y['1'], c.top);
        EXPECT_EQ(key_y['q'] - key_y['1'], c.row_pitch);
        EXPECT_EQ(key_x['w'] - key_x['q'], c.key_pitch);
        // Rows are indented in steps of half a key pitch. The digit row starts four steps in: 83 +
        // 4 * 12 = 131.
        EXPECT_EQ(key_x['1'], c.left + 4 * (c.key_pitch / 2));
        EXPECT_EQ(key_x[7] - c.left + c.shift_width, c.board_width);
        EXPECT_EQ(key_y[32], c.top + 4 * c.row_pitch);
        // Two-colour screens store every colour but black as 1.
        EXPECT_EQ(outline, max_color == 1 ? 1 : style.key_text_colour);
        EXPECT_EQ(beyond, pc::BLACK);
    }
}

// Absolute positions for one display, where the test above checks mostly distances. Each row lies
// 24 below the last, and the indent grows: 1 at 131, q half a key further at 143, a at 167, z at
// 203.
TEST(KeyboardLayout, VgaKeysStandWhereTheLayoutPutsThem) {
    struct key_case {
        const char* name;
        int code, x, y;
    };
    const key_case cases[] = {
        {"1", '1', 131, 179},
        {"q", 'q', 143, 203},
        {"a", 'a', 167, 227},
        {"Enter", 13, 431, 227},
        {"left Shift", 9, 83, 251},
        {"z", 'z', 203, 251},
        {"right Shift", 7, 443, 251},
        {"space bar", ' ', 191, 275},
        {"backslash", '\\', 431, 203},
        // Backspace sits at the bottom row's last half-key indent.
        {"Backspace", 8, 83 + 8 * 12, 179 + 4 * 24},
    };
    ASSERT_EQ(draw_board_on(game_test::vga_screen).status, 0);
    for (const key_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(key_x[c.code], c.x);
        EXPECT_EQ(key_y[c.code], c.y);
    }
}

// Both characters of a key must lead to the same place, or a shifted letter would light the wrong
// key. The strings pair up by index: '!' with '1', '{' with '['.
TEST(KeyboardLayout, ShiftedCharactersShareTheirBaseKey) {
    const std::string base = "1234567890-=abcdefghijklmnopqrstuvwxyz,./\\;'[]";
    const std::string shifted = "!@#$%^&*()_+ABCDEFGHIJKLMNOPQRSTUVWXYZ<>?|:\"{}";
    // Equal lengths keep the index pairing valid. The 46 pairs leave out the backquote and tilde,
    // which have no key on this board.
    ASSERT_EQ(base.size(), 46u);
    ASSERT_EQ(shifted.size(), 46u);
    ASSERT_EQ(draw_board_on(game_test::vga_screen).status, 0);
    for (std::size_t i = 0; i < base.size(); ++i) {
        SCOPED_TRACE(std::string(1, shifted[i]));
        const int b = static_cast<unsigned char>(base[i]);
        const int s = static_cast<unsigned char>(shifted[i]);
        // A code without a key stays at 0, so two missing characters would agree with each other.
        // This check keeps such a pair from passing.
        EXPECT_NE(key_x[b], 0);
        EXPECT_EQ(key_x[s], key_x[b]);
        EXPECT_EQ(key_y[s], key_y[b]);
    }
}

TEST(KeyboardLayout, CodesWithoutAKeyStayAtTheOrigin) {
    ASSERT_EQ(draw_board_on(game_test::vga_screen).status, 0);
    for (int code = 0; code < key_code_count; ++code) {
        // Codes 7, 8, 9 and 13 are left out of these ranges because they stand for the right
        // Shift, Backspace, the left Shift and Enter.
        const bool keyless = code <= 6 || (code >= 10 && code <= 12) || (code >= 14 && code <= 31) ||
                             code == '`' || code == '~' || code == 127;
        if (!keyless) continue;
        SCOPED_TRACE(code);
        EXPECT_EQ(key_x[code], 0);
        EXPECT_EQ(key_y[code], 0);
    }
}

TEST(KeyboardLayout, KeyStrokeBringsItsCodeInSevenBitsAndTheShiftFlags) {
    std::int16_t codes[3] = {}, flags[3] = {};
    // The keys come a second in, when graphics are long open.
    const pc::sim::result run =
        run_on_display(game_test::vga_screen, "wait 1s\nhold both\nkey a\nhold left\nkey Up", [&] {
            // Two keys take three reads, because Up arrives as two strokes.
            for (int i = 0; i < 3; ++i) read_key_stroke(star_count, &codes[i], &flags[i]);
        });
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(codes[0], 'a');
    EXPECT_EQ(flags[0], 3);
    // An extended key comes as 0; its scan code is the next stroke, read at
    // once with the flags of that moment.
    EXPECT_EQ(codes[1], 0);
    // The arrays start at zero, so a code of 0 alone would not show that the second read took
    // place; the left Shift's flag of 2 does.
    EXPECT_EQ(flags[1], 2);
    EXPECT_EQ(codes[2], 72);
    EXPECT_EQ(flags[2], 2);
}

// The position of needle in trace at or after from; npos when missing.
std::size_t find_from(const std::string& trace, const std::string& needle, std::size_t from) {
    // A miss is passed on through a chain of searches, so one check of the last position covers
    // every earlier step and their order.
    return from == std::string::npos ? std::string::npos : trace.find(needle, from);
}

// The trace line of a key's label, which starts 2 pixels inside the box's corner. Key (167, 227)
// with label A in colour 8 gives text at 169 229. The size is fixed at 2, so it fits only displays
// with that character size.
std::string traced_key_label(int x, int y, int colour, const std::string& label) {
    return " text " + std::to_string(x + 2) + " " + std::to_string(y + 2) +
           " DEFAULT_FONT 2 LEFT_TEXT TOP_TEXT " + std::to_string(colour) + " \"" + label + "\"\n";
}

TEST(FlashKey, LightsTheKeyAndTheHeldShiftKeysInSwappedColoursWhileItClicks) {
    struct flash_case {
        const char* name;
        int shift_flags;
        bool left_lit, right_lit;
    };
    // Bit 1 of the flags is the right Shift and bit 2 the left, so 3 lights both.
    const flash_case cases[] = {
        {"no Shift", 0, false, false},
        {"right Shift", 1, false, true},
        {"left Shift", 2, true, false},
        {"both", 3, true, true},
    };
    for (const flash_case& c : cases) {
        SCOPED_TRACE(c.name);
        int face = -1, current = -1;
        const pc::sim::result run = draw_board_on(game_test::vga_screen, [&] {
            flash_key('A', static_cast<std::int16_t>(c.shift_flags), keyboard_screen_style(graph_driver),
                      star_count);
            // One pixel in from the corner lies between the outline and the label, so it shows the
            // key's fill after the flash.
            face = pixel(key_x['a'] + 1, key_y['a'] + 1);
            current = pc::getcolor();
        });
        ASSERT_EQ(run.status, 0);
        const std::string& t = run.trace;
        // The search starts at the right Shift label of the board's own drawing, so the flash is
        // looked for after it.
        const std::size_t drawn = t.find(traced_key_label(443, 251, 11, " Shift "));
        const std::size_t lit = find_from(t, traced_key_label(167, 227, 8, "A"), drawn);
        const std::size_t click = find_from(t, " sound 300\n", lit);
        const std::size_t restored = find_from(t, traced_key_label(167, 227, 11, "A"), click);
        EXPECT_NE(restored, std::string::npos) << "lit, clicked, then restored";
        // The lit Shift keys are lit before the click and restored after it.
        for (auto [x, y, expected] : {std::tuple{83, 251, c.left_lit}, std::tuple{443, 251, c.right_lit}}) {
            // A held Shift key is lit after the letter key and restored after it too. For a Shift
            // key not held, the same searches must find nothing.
            const std::size_t shift_lit = find_from(t, traced_key_label(x, y, 8, " Shift "), lit);
            EXPECT_EQ(shift_lit != std::string::npos && shift_lit < click, expected) << x;
            EXPECT_EQ(find_from(t, traced_key_label(x, y, 11, " Shift "), restored) != std::string::npos,
                      expected)
                << x;
        }
        EXPECT_EQ(face, pc::DARKGRAY);
        EXPECT_EQ(current, pc::LIGHTCYAN);
    }
}

TEST(FlashKey, OddCodesFlashWhereTheLayoutPlacesThem) {
    struct odd_case {
        const char* name;
        int code;
        const char* label;
        int x, y;
    };
    // The labels are written as the trace escapes them, so a control code reads as a backslash, x
    // and two digits. Code 9 borrows the Shift label, while 7 and 8 show their own character at
    // the place the layout gives them.
    const odd_case cases[] = {
        {"no key: the top-left corner", 0, "", 0, 0},
        {"a control code without a key", 1, "\\x01", 0, 0},
        {"Tab lights the left Shift", 9, " Shift ", 83, 251},
        {"code 7 over the right Shift", 7, "\\x07", 443, 251},
        {"Backspace at the last indent", 8, "\\x08", 179, 275},
        {"Enter", 13, " Enter ", 431, 227},
        {"space bar", 32, "      Space      ", 191, 275},
        {"shifted symbol on its base", '!', "!", 131, 179},
    };
    for (const odd_case& c : cases) {
        SCOPED_TRACE(c.name);
        const pc::sim::result run = draw_board_on(game_test::vga_screen, [&] {
            flash_key(static_cast<std::int16_t>(c.code), 0, keyboard_screen_style(graph_driver), star_count);
        });
        ASSERT_EQ(run.status, 0);
        const std::size_t lit = run.trace.find(traced_key_label(c.x, c.y, 8, c.label));
        EXPECT_NE(find_from(run.trace, traced_key_label(c.x, c.y, 11, c.label), lit), std::string::npos);
    }
    // Code 0 has an empty label: its restored box is 4 pixels wide and stays.
    int edge = -1, past = -1;
    // The box reaches its label's width plus 4 to the right, as with the right Shift key. An empty
    // label puts that edge at x = 4, and x = 5 must be untouched.
    ASSERT_EQ(draw_board_on(game_test::vga_screen,
                            [&] {
                                flash_key(0, 0, keyboard_screen_style(graph_driver), star_count);
                                edge = pixel(4, 10);
                                past = pixel(5, 10);
                            })
                  .status,
              0);
    EXPECT_EQ(edge, pc::LIGHTCYAN);
    EXPECT_EQ(past, pc::BLACK);
}

}  // namespace

}  // namespace driftkey
