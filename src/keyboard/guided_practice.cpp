// Guided practice: the screen, and the typing of one line after another.
#include "keyboard/guided_practice.h"

#include <cstring>

#include "effects/speaker_cues.h"
#include "keyboard/keyboard_layout.h"
#include "platform/graphics.h"
#include "platform/keys.h"
#include "state/game_observer.h"

namespace driftkey {

namespace {

// The title stands 6 rows lower here than on the warm-up screen.
constexpr std::int16_t title_below_top = 6;

constexpr char escape_hint[] = "Press [ESC] to end practice session.";
constexpr char instruction[] = "Carefully type this line of text, and then press the enter key:";

// The running practice.
struct practice_session {
    keyboard_style style;
    // Width and height of a character of the default font at size 1.
    std::int16_t w1;
    std::int16_t h1;
    // Where the awaited character is echoed and underlined.
    std::int16_t cursor_x;
    bool escape_pressed;
};

practice_session session{};

std::int16_t shown_line_y() { return static_cast<std::int16_t>(text_row_y - 4 * session.h1); }

void draw_practice_screen() {
    pc::cleardevice();
    draw_keyboard_screen_title(session.style, title_below_top);
    pc::settextjustify(pc::LEFT_TEXT, pc::TOP_TEXT);
    pc::settextstyle(pc::DEFAULT_FONT, pc::HORIZ_DIR, session.style.key_char_size);
    draw_keyboard(session.style.key_text_colour, session.style.key_fill_colour);
    pc::setcolor(pc::WHITE);
    pc::settextjustify(pc::CENTER_TEXT, pc::CENTER_TEXT);
    pc::outtextxy(max_x / 2, session.h1, escape_hint);
    pc::settextstyle(pc::DEFAULT_FONT, pc::HORIZ_DIR, 1);
    pc::settextjustify(pc::LEFT_TEXT, pc::TOP_TEXT);
    pc::outtextxy(5 * session.w1, text_row_y - 6 * session.h1, instruction);
    pc::line(0, max_y - 20, max_x, max_y - 20);
}

// The cursor underline, in the current colour.
void draw_underline() {
    const int y = text_row_y + session.h1 - 1;
    pc::line(session.cursor_x, y, session.cursor_x + session.w1 - 1, y);
}

// Takes strokes until the character expected is typed or Escape is pressed.
void type_character(unsigned char expected, std::int16_t count) {
    for (;;) {
        draw_underline();
        std::int16_t ch = 0;
        std::int16_t shift_flags = 0;
        read_key_stroke(count, &ch, &shift_flags);
        if (ch == pc::key_words::escape_char) {
            session.escape_pressed = true;
            observer_of_games().game_escaped();
            return;
        }
        pc::settextstyle(pc::DEFAULT_FONT, pc::HORIZ_DIR, session.style.key_char_size);
        flash_key(ch, shift_flags, session.style, count);
        pc::settextstyle(pc::DEFAULT_FONT, pc::HORIZ_DIR, 1);
        observer_of_games().key_judged(static_cast<char>(expected & 0x7F), static_cast<char>(ch & 0x7F),
                                       ch == expected);
        if (ch == expected) {
            pc::setcolor(pc::BLACK);
            draw_underline();
            pc::setcolor(session.style.key_text_colour);
            if (ch != pc::key_words::enter_char) {
                const char echo[2] = {static_cast<char>(ch), '\0'};
                pc::outtextxy(session.cursor_x, text_row_y, echo);
            }
            session.cursor_x = static_cast<std::int16_t>(session.cursor_x + session.w1);
            return;
        }
        sound_wrong_key();
    }
}

// Shows one line, takes it character by character, its final carriage return
// included, and erases it with its echo once it is done.
void practise_line(const char* line, std::int16_t count) {
    const auto length = static_cast<std::int16_t>(std::strlen(line));
    // The line is shown without its carriage return; a copy keeps the practice
    // text untouched.
    char shown[practice_slot_bytes] = {};
    if (length > 0) std::memcpy(shown, line, static_cast<std::size_t>(length - 1));
    pc::outtextxy(session.w1, shown_line_y(), shown);
    observer_of_games().line_started();
    session.cursor_x = session.w1;
    for (std::int16_t p = 0; p < length && !session.escape_pressed; ++p) {
        type_character(static_cast<unsigned char>(line[p]), count);
    }
    if (session.escape_pressed) return;
    observer_of_games().line_ended({});
    pc::setcolor(pc::BLACK);
    pc::outtextxy(session.w1, shown_line_y(), line);
    pc::outtextxy(session.w1, text_row_y, line);
    pc::setcolor(pc::WHITE);
}

}  // namespace

void guided_practice(const practice_line* text, std::int16_t text_lines, std::int16_t count) {
    pc::textsettingstype saved{};
    pc::gettextsettings(&saved);
    reset_guided_practice();
    session.style = keyboard_screen_style(graph_driver);
    pc::settextstyle(pc::DEFAULT_FONT, pc::HORIZ_DIR, 1);
    session.w1 = static_cast<std::int16_t>(pc::textwidth("W"));
    session.h1 = static_cast<std::int16_t>(pc::textheight("H"));
    draw_practice_screen();
    observer_of_games().game_started(game_kind::guided, 0);
    for (std::int16_t i = 0; i < text_lines && !session.escape_pressed; ++i) {
        practise_line(text[i], count);
    }
    observer_of_games().game_ended();
    leave_keyboard_screen(saved);
}

void reset_guided_practice() { session = practice_session{}; }

}  // namespace driftkey
