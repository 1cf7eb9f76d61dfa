// The keyboard's rows and key labels, the placement table they fill from the
// machine's keyboard layout, and the key drawing of both keyboard screens.
#include "keyboard/keyboard_layout.h"

#include <cassert>
#include <cstring>

#include "effects/speaker_cues.h"
#include "effects/star_field.h"
#include "platform/bios.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "state/program_state.h"
#include "state/settings.h"

namespace driftkey {

std::int16_t key_x[key_code_count] = {};
std::int16_t key_y[key_code_count] = {};

namespace {

// Steps of a layout row that are not character keys.
constexpr std::int16_t half_indent = 8;
constexpr std::int16_t left_shift = 9;
constexpr std::int16_t right_shift = 7;
constexpr std::int16_t enter_key = pc::key_words::enter_char;
constexpr std::int16_t space_bar = 32;

// The rows, top first: each step one part of a walk from the row's left end,
// a key of the layout (by its PC scan code, above 0xFF) or one of the steps
// above.
constexpr std::int16_t key_step = 0x100;
constexpr std::int16_t key_of(int scan) { return static_cast<std::int16_t>(key_step + scan); }
constexpr int keyboard_row_count = 5;
// Room for the longest row and the 0 that ends each.
constexpr int max_row_steps = 20;
constexpr std::int16_t hb = half_indent;
constexpr std::int16_t keyboard_rows[keyboard_row_count][max_row_steps] = {
    {hb, hb, hb, hb, key_of(0x02), key_of(0x03), key_of(0x04), key_of(0x05), key_of(0x06), key_of(0x07),
     key_of(0x08), key_of(0x09), key_of(0x0A), key_of(0x0B), key_of(0x0C), key_of(0x0D)},
    {hb, hb, hb, hb, hb, key_of(0x10), key_of(0x11), key_of(0x12), key_of(0x13), key_of(0x14), key_of(0x15),
     key_of(0x16), key_of(0x17), key_of(0x18), key_of(0x19), key_of(0x1A), key_of(0x1B), key_of(0x2B)},
    {hb, hb, hb, hb, hb, hb, hb, key_of(0x1E), key_of(0x1F), key_of(0x20), key_of(0x21), key_of(0x22),
     key_of(0x23), key_of(0x24), key_of(0x25), key_of(0x26), key_of(0x27), key_of(0x28), enter_key},
    {left_shift, key_of(0x2C), key_of(0x2D), key_of(0x2E), key_of(0x2F), key_of(0x30), key_of(0x31),
     key_of(0x32), key_of(0x33), key_of(0x34), key_of(0x35), right_shift},
    {hb, hb, hb, hb, hb, hb, hb, hb, hb, space_bar},
};

// Where the walk put each key of the layout, by scan code.
constexpr int scan_code_count = 0x59;
struct key_places {
    std::int16_t x[scan_code_count];
    std::int16_t y[scan_code_count];
    bool placed[scan_code_count];
};

// The label of a key that types nothing plain that the board's font shows: a
// blank of a character's width.
constexpr std::int16_t blank_label = 0xFF;
// The codes the layout places: the printable characters but the space, which
// the space bar's step places.
constexpr std::int16_t first_placed_code = 33;
constexpr std::int16_t last_placed_code = 126;
constexpr int level_count = 4;

// The blanks set the widths of the wide keys.
constexpr char shift_label[] = " Shift ";
constexpr char enter_label[] = " Enter ";
constexpr char space_label[] = "      Space      ";

constexpr std::int16_t left_shift_flag = pc::key_words::left_shift_flag;
constexpr std::int16_t right_shift_flag = pc::key_words::right_shift_flag;
constexpr std::uint8_t shift_flags_mask = left_shift_flag | right_shift_flag;

// The board's measures in the current text style.
struct board_metrics {
    std::int16_t key_pitch;
    std::int16_t row_pitch;
    std::int16_t shift_advance;
    std::int16_t enter_advance;
    std::int16_t space_advance;
    std::int16_t left;
    std::int16_t top;
};

std::int16_t measured_width(const char* text) { return static_cast<std::int16_t>(pc::textwidth(text)); }

// The 16-bit arithmetic of the layout: the board is centred on the nominal
// width of two Shift keys and ten character keys.
board_metrics measure_board() {
    const std::int16_t w = measured_width("W");
    const std::int16_t h = static_cast<std::int16_t>(pc::textheight("W"));
    const std::int16_t s = measured_width(shift_label);
    board_metrics board{};
    board.key_pitch = static_cast<std::int16_t>(w + 8);
    board.row_pitch = static_cast<std::int16_t>(h + 8);
    board.shift_advance = static_cast<std::int16_t>(s + 8);
    board.enter_advance = static_cast<std::int16_t>(measured_width(enter_label) + 8);
    board.space_advance = static_cast<std::int16_t>(measured_width(space_label) + 8);
    const std::int16_t board_width = static_cast<std::int16_t>(2 * s + 10 * board.key_pitch + 8);
    const std::int16_t board_height = static_cast<std::int16_t>(keyboard_row_count * board.row_pitch);
    board.left = static_cast<std::int16_t>((max_x + board_width) / 2 - board_width);
    board.top = static_cast<std::int16_t>((max_y + board_height) / 2 - board_height);
    return board;
}

// Draws the key of one step at x and returns how far the walk moves on. A
// key of the layout is labelled with what it types plain.
std::int16_t draw_step(std::int16_t step, std::int16_t x, std::int16_t y, const board_metrics& board,
                       std::int16_t text_colour, std::int16_t fill_colour) {
    switch (step) {
        case half_indent: return static_cast<std::int16_t>(board.key_pitch / 2);
        case left_shift:
        case right_shift: draw_key(x, y, left_shift, text_colour, fill_colour); return board.shift_advance;
        case enter_key: draw_key(x, y, enter_key, text_colour, fill_colour); return board.enter_advance;
        case space_bar: draw_key(x, y, space_bar, text_colour, fill_colour); return board.space_advance;
        default: break;
    }
    const std::int16_t plain = pc::key_character(step - key_step, 0);
    draw_key(x, y, plain == 0 ? blank_label : plain, text_colour, fill_colour);
    return board.key_pitch;
}

// Every step is placed, indents and wide keys included, so that the codes 8,
// 9 and 7 land where their steps stand; the layout's keys are placed by scan
// code, for place_characters.
void walk_row(const std::int16_t* row, std::int16_t y, const board_metrics& board, std::int16_t text_colour,
              std::int16_t fill_colour, key_places* places) {
    std::int16_t x = board.left;
    for (const std::int16_t* step = row; *step != 0; ++step) {
        if (*step >= key_step) {
            const int scan = *step - key_step;
            places->x[scan] = x;
            places->y[scan] = y;
            places->placed[scan] = true;
        } else {
            key_x[*step] = x;
            key_y[*step] = y;
        }
        x = static_cast<std::int16_t>(x + draw_step(*step, x, y, board, text_colour, fill_colour));
    }
}

// Each printable character goes to the board's key that types it: plain
// first, then with Shift, with AltGr, with both, and last as a dead key's
// accent; within one of these, the key of the lowest scan code. A character
// that no key of the board types stays at (0, 0).
void place_characters(const key_places& places) {
    bool done[key_code_count] = {};
    for (int dead = 0; dead < 2; ++dead) {
        for (int level = 0; level < level_count; ++level) {
            for (int scan = 0; scan < scan_code_count; ++scan) {
                if (!places.placed[scan] || pc::key_is_dead(scan, level) != (dead == 1)) continue;
                const std::int16_t c = pc::key_character(scan, level);
                if (c < first_placed_code || c > last_placed_code || done[c]) continue;
                done[c] = true;
                key_x[c] = places.x[scan];
                key_y[c] = places.y[scan];
            }
        }
    }
}

// Draws the Shift keys that shift_flags holds, left first. The right Shift key
// is drawn with the Shift label at its own place.
void draw_held_shift_keys(std::int16_t shift_flags, std::int16_t text_colour, std::int16_t fill_colour) {
    if ((shift_flags & left_shift_flag) != 0) {
        draw_key(key_x[left_shift], key_y[left_shift], left_shift, text_colour, fill_colour);
    }
    if ((shift_flags & right_shift_flag) != 0) {
        draw_key(key_x[right_shift], key_y[right_shift], left_shift, text_colour, fill_colour);
    }
}

}  // namespace

keyboard_style keyboard_screen_style(int driver) {
    if (driver == pc::CGA) return {pc::WHITE, pc::BLACK, 1, 4};
    if (driver == pc::HERCMONO) return {pc::WHITE, pc::BLACK, 2, 9};
    return {pc::LIGHTCYAN, pc::DARKGRAY, 2, 8};
}

void draw_key(std::int16_t x, std::int16_t y, std::int16_t ch, std::int16_t text_colour,
              std::int16_t fill_colour) {
    pc::setcolor(text_colour);
    pc::setfillstyle(pc::SOLID_FILL, fill_colour);
    char character[2] = {static_cast<char>(ch), '\0'};
    const char* label = character;
    if (ch == left_shift) label = shift_label;
    if (ch == enter_key) label = enter_label;
    if (ch == space_bar) label = space_label;
    pc::bar3d(x, y, x + pc::textwidth(label) + 4, y + pc::textheight(label) + 4, 0, 1);
    pc::outtextxy(x + 2, y + 2, label);
}

void draw_keyboard(std::int16_t text_colour, std::int16_t fill_colour) {
    reset_keyboard_layout();
    const board_metrics board = measure_board();
    key_places places{};
    for (int row = 0; row < keyboard_row_count; ++row) {
        const auto y = static_cast<std::int16_t>(board.top + row * board.row_pitch);
        walk_row(keyboard_rows[row], y, board, text_colour, fill_colour, &places);
    }
    place_characters(places);
}

void read_key_stroke(std::int16_t count, std::int16_t* ch, std::int16_t* shift_flags) {
    while (pc::kbhit() == 0) {
        twinkle_star(count);
    }
    // The flags are taken before the key, as the key was struck with them.
    *shift_flags = static_cast<std::int16_t>(pc::bioskey(2) & shift_flags_mask);
    *ch = static_cast<std::int16_t>(pc::getch() & 0x7F);
}

void flash_key(std::int16_t ch, std::int16_t shift_flags, const keyboard_style& style, std::int16_t count) {
    assert(ch >= 0 && ch < key_code_count);
    const std::int16_t text = style.key_text_colour;
    const std::int16_t fill = style.key_fill_colour;
    draw_key(key_x[ch], key_y[ch], ch, fill, text);
    draw_held_shift_keys(shift_flags, fill, text);
    sound_key_click(count);
    draw_key(key_x[ch], key_y[ch], ch, text, fill);
    draw_held_shift_keys(shift_flags, text, fill);
}

void draw_keyboard_screen_title(const keyboard_style& style, std::int16_t below_top) {
    pc::settextjustify(pc::CENTER_TEXT, pc::CENTER_TEXT);
    pc::settextstyle(pc::TRIPLEX_FONT, pc::HORIZ_DIR, style.title_size);
    pc::setcolor(pc::WHITE);
    pc::outtextxy(max_x / 2, pc::textheight("W") / 2 + below_top, program_title);
}

void leave_keyboard_screen(const pc::textsettingstype& saved) {
    pc::settextstyle(saved.font, saved.direction, saved.charsize);
    pc::settextjustify(saved.horiz, saved.vert);
    pc::setcolor(pc::WHITE);
    pc::setfillstyle(pc::SOLID_FILL, pc::getbkcolor());
}

void reset_keyboard_layout() {
    std::memset(key_x, 0, sizeof key_x);
    std::memset(key_y, 0, sizeof key_y);
}

}  // namespace driftkey
