// The title sequence: the title and the credit grown in seven steps of 40
// twinkles, the prompt, and the warm-up screen with its key strokes.
#include "keyboard/title_sequence.h"

#include <cstring>

#include "effects/star_field.h"
#include "keyboard/keyboard_layout.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/keys.h"
#include "state/program_state.h"
#include "state/settings.h"

namespace driftkey {

namespace {

constexpr int first_size = 1;
constexpr int grown_size = 8;
constexpr int twinkles_per_step = 40;
// The warm-up title stands 2 rows below the top of its box.
constexpr std::int16_t title_below_top = 2;

constexpr char continue_prompt[] = "Press [ENTER] to continue...";
constexpr char warmup_caption[] = "Typing Warmup";
constexpr char warmup_end_hint[] = "Press [ESC] when done";

// The text being grown: the title, then the credit.
char grown_text[line_buffer_bytes] = "";

void draw_grown_text_at_centre(int colour) {
    pc::setcolor(colour);
    pc::outtextxy(max_x / 2, max_y / 2, grown_text);
}

void show_at_first_size(const char* text) {
    std::strcpy(grown_text, text);
    pc::settextstyle(pc::TRIPLEX_FONT, pc::HORIZ_DIR, first_size);
    draw_grown_text_at_centre(pc::WHITE);
}

// Each step waits its twinkles, erases the text at the size still set and
// draws it one size larger, centred where it was.
void grow_to_full_size(std::int16_t count) {
    for (int size = first_size + 1; size <= grown_size; ++size) {
        for (int i = 0; i < twinkles_per_step; ++i) {
            twinkle_star(count);
        }
        draw_grown_text_at_centre(pc::BLACK);
        pc::settextstyle(pc::TRIPLEX_FONT, pc::HORIZ_DIR, size);
        draw_grown_text_at_centre(pc::WHITE);
    }
}

void move_title_to_top() {
    draw_grown_text_at_centre(pc::BLACK);
    pc::setcolor(pc::WHITE);
    pc::outtextxy(max_x / 2, pc::textheight(program_title) / 2 + 2, program_title);
}

// Any key ends the prompt and is dropped. An extended key leaves its scan
// code waiting, to be the warm-up's first stroke.
void wait_for_any_key(std::int16_t count) {
    pc::settextstyle(pc::DEFAULT_FONT, pc::HORIZ_DIR, 1);
    pc::setcolor(pc::WHITE);
    pc::outtextxy(max_x / 2, max_y - 2 * pc::textheight("W"), continue_prompt);
    while (pc::kbhit() == 0) {
        twinkle_star(count);
    }
    pc::getch();
}

void play_title(std::int16_t count) {
    pc::settextjustify(pc::CENTER_TEXT, pc::CENTER_TEXT);
    show_at_first_size(program_title);
    pc::setwritemode(pc::COPY_PUT);
    grow_to_full_size(count);
    move_title_to_top();
    show_at_first_size(author_credit);
    grow_to_full_size(count);
    wait_for_any_key(count);
}

void draw_warmup_screen(const keyboard_style& style) {
    pc::cleardevice();
    draw_keyboard_screen_title(style, title_below_top);
    pc::settextjustify(pc::LEFT_TEXT, pc::TOP_TEXT);
    pc::settextstyle(pc::DEFAULT_FONT, pc::HORIZ_DIR, style.key_char_size);
    const int h = pc::textheight("W");
    draw_keyboard(style.key_text_colour, style.key_fill_colour);
    pc::setcolor(style.key_text_colour);
    pc::settextjustify(pc::CENTER_TEXT, pc::TOP_TEXT);
    pc::outtextxy(max_x / 2, max_y - 3 * h, warmup_caption);
    pc::outtextxy(max_x / 2, max_y - 2 * h, warmup_end_hint);
    pc::settextjustify(pc::LEFT_TEXT, pc::TOP_TEXT);
}

// Nothing is judged or counted: every stroke but Escape is lit and clicked.
void play_warmup(std::int16_t count) {
    const keyboard_style style = keyboard_screen_style(graph_driver);
    draw_warmup_screen(style);
    for (;;) {
        std::int16_t ch = 0;
        std::int16_t shift_flags = 0;
        read_key_stroke(count, &ch, &shift_flags);
        if (ch == pc::key_words::escape_char) return;
        flash_key(ch, shift_flags, style, count);
    }
}

}  // namespace

void title_and_warmup(std::int16_t count) {
    pc::textsettingstype saved{};
    pc::gettextsettings(&saved);
    play_title(count);
    play_warmup(count);
    leave_keyboard_screen(saved);
}

void reset_title_sequence() { std::memset(grown_text, 0, sizeof grown_text); }

}  // namespace driftkey
