// The on-screen keyboard in each of the machine's layouts: every printable
// character that a layout types goes to the board's key that types it, as
// the layout database itself says (read here with libxkbcommon, not from the
// machine's converted tables), and the boards of three layouts look as they
// were seen to look.
#include "platform/keyboard_layouts.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <gtest/gtest.h>

#include "keyboard/keyboard_layout.h"
#include "keyboard_test_support.h"
#include "platform/graphics.h"
#include "platform/headless/screenshot.h"
#include "platform/machine.h"
#include "state/program_state.h"

namespace driftkey {
namespace {

// The board's keys by evdev key code (the PC's scan code), row by row.
bool on_board(int scan) {
    return (scan >= 0x02 && scan <= 0x0D) || (scan >= 0x10 && scan <= 0x1B) || scan == 0x2B ||
           (scan >= 0x1E && scan <= 0x28) || (scan >= 0x2C && scan <= 0x35);
}

// What the database's keymap of one layout types, key by key and level by
// level (plain, Shift, AltGr, both), dead keys followed by the space bar.
class database_keymap {
public:
    explicit database_keymap(const std::string& xkb) {
        const auto open = xkb.find('(');
        const std::string layout = xkb.substr(0, open);
        const std::string variant =
            open == std::string::npos ? "" : xkb.substr(open + 1, xkb.size() - open - 2);
        context_ = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
        xkb_rule_names names{"evdev", "pc105", layout.c_str(), variant.c_str(), ""};
        keymap_ = xkb_keymap_new_from_names(context_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        compose_ = xkb_compose_table_new_from_locale(context_, "en_US.UTF-8", XKB_COMPOSE_COMPILE_NO_FLAGS);
    }
    ~database_keymap() {
        if (compose_ != nullptr) xkb_compose_table_unref(compose_);
        if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
        xkb_context_unref(context_);
    }
    database_keymap(const database_keymap&) = delete;
    database_keymap& operator=(const database_keymap&) = delete;
    bool loaded() const { return keymap_ != nullptr; }

    // The character (Unicode) that key scan types at level; dead set when it
    // is a dead key's accent. 0 for nothing.
    char32_t typed(int scan, int level, bool* dead) const {
        *dead = false;
        xkb_state* state = xkb_state_new(keymap_);
        if ((level & 1) != 0) xkb_state_update_key(state, 0x2A + 8, XKB_KEY_DOWN);  // left Shift
        if ((level & 2) != 0) xkb_state_update_key(state, 100 + 8, XKB_KEY_DOWN);   // right Alt
        const auto key = static_cast<xkb_keycode_t>(scan + 8);
        char32_t c = 0;
        if ((level & 2) == 0 || xkb_state_key_get_level(state, key, 0) >= 2) {
            c = xkb_state_key_get_utf32(state, key);
            const xkb_keysym_t sym = xkb_state_key_get_one_sym(state, key);
            if (c == 0 && sym >= XKB_KEY_dead_grave && sym <= XKB_KEY_dead_greek && compose_ != nullptr) {
                xkb_compose_state* composing = xkb_compose_state_new(compose_, XKB_COMPOSE_STATE_NO_FLAGS);
                xkb_compose_state_feed(composing, sym);
                xkb_compose_state_feed(composing, XKB_KEY_space);
                if (xkb_compose_state_get_status(composing) == XKB_COMPOSE_COMPOSED) {
                    c = xkb_keysym_to_utf32(xkb_compose_state_get_one_sym(composing));
                    *dead = c != 0;
                }
                xkb_compose_state_unref(composing);
            }
        }
        xkb_state_unref(state);
        return c;
    }

private:
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_compose_table* compose_ = nullptr;
};

struct place {
    std::int16_t x = 0, y = 0;
};

// The board of layout on VGA: key_x and key_y of every code.
void draw_board(const pc::layouts::table& layout, place (*places)[key_code_count]) {
    const pc::sim::result run = keyboard_test::run_on_display(game_test::vga_screen, "", [&] {
        pc::the_machine().config.keyboard = &layout;
        const keyboard_style style = keyboard_screen_style(graph_driver);
        pc::settextjustify(pc::LEFT_TEXT, pc::TOP_TEXT);
        pc::settextstyle(pc::DEFAULT_FONT, pc::HORIZ_DIR, style.key_char_size);
        draw_keyboard(style.key_text_colour, style.key_fill_colour);
        for (int c = 0; c < key_code_count; ++c) (*places)[c] = {key_x[c], key_y[c]};
    });
    ASSERT_EQ(run.status, 0);
}

TEST(KeyboardLayouts, EveryCharacterALayoutTypesGoesToTheKeyThatTypesIt) {
    // Where each key stands: the US board's place of what it types plain.
    const database_keymap us("us");
    ASSERT_TRUE(us.loaded());
    place us_places[key_code_count];
    draw_board(pc::layouts::us(), &us_places);
    place key_place[0x59];
    for (int scan = 0; scan < 0x59; ++scan) {
        bool dead = false;
        if (on_board(scan)) key_place[scan] = us_places[us.typed(scan, 0, &dead)];
    }

    for (int t = 0; t < pc::layouts::table_count; ++t) {
        const pc::layouts::table& layout = pc::layouts::tables[t];
        SCOPED_TRACE(layout.name);
        const database_keymap keymap(layout.xkb);
        ASSERT_TRUE(keymap.loaded());
        place places[key_code_count];
        draw_board(layout, &places);
        int typed_count = 0;
        for (char32_t c = 33; c < 127; ++c) {
            // The key: plain first, then Shift, AltGr, both; a dead key last.
            int expected = -1;
            for (int pass = 0; pass < 8 && expected < 0; ++pass) {
                for (int scan = 0; scan < 0x59 && expected < 0; ++scan) {
                    bool dead = false;
                    if (on_board(scan) && keymap.typed(scan, pass % 4, &dead) == c && dead == (pass >= 4))
                        expected = scan;
                }
            }
            SCOPED_TRACE(std::string(1, static_cast<char>(c)));
            const place want = expected < 0 ? place{} : key_place[expected];
            if (expected >= 0) ++typed_count;
            EXPECT_EQ(places[c].x, want.x);
            EXPECT_EQ(places[c].y, want.y);
        }
        // Every layout types most of ASCII on the board's keys.
        EXPECT_GT(typed_count, 80);
    }
}

// FNV-1a over the board's part of the screen.
std::uint64_t board_hash() {
    std::uint64_t hash = 14695981039346656037ull;
    for (int y = 170; y < 300; ++y) {
        for (int x = 80; x < 565; ++x) {
            hash = (hash ^ pc::the_machine().fb.at(x, y)) * 1099511628211ull;
        }
    }
    return hash;
}

TEST(KeyboardLayouts, BoardsOfThreeLayoutsLookAsTheyWereSeen) {
    struct picture_case {
        const char* layout;
        std::uint64_t hash;
    };
    const picture_case cases[] = {
        {"de", 0x93352a4ea625ee35},
        {"fr", 0xf3d74201498183e5},
        {"dvorak", 0xea35a06425a27ded},
    };
    for (const picture_case& c : cases) {
        SCOPED_TRACE(c.layout);
        std::uint64_t hash = 0;
        const pc::sim::result run = keyboard_test::run_on_display(game_test::vga_screen, "", [&] {
            pc::the_machine().config.keyboard = pc::layouts::find(c.layout);
            const keyboard_style style = keyboard_screen_style(graph_driver);
            pc::settextjustify(pc::LEFT_TEXT, pc::TOP_TEXT);
            pc::settextstyle(pc::DEFAULT_FONT, pc::HORIZ_DIR, style.key_char_size);
            draw_keyboard(style.key_text_colour, style.key_fill_colour);
            hash = board_hash();
            // To look at a board again: DRIFTKEY_BOARD_SHOTS=folder.
            if (const char* folder = std::getenv("DRIFTKEY_BOARD_SHOTS")) {
                std::string error;
                pc::sim::write_screenshot(std::string(folder) + "/" + c.layout + ".png", &error);
            }
        });
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(hash, c.hash) << std::hex << hash;
    }
}

}  // namespace
}  // namespace driftkey
