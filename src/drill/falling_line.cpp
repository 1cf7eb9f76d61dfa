// The falling line: its set-up, the turns of its fall (key, pace wait, fall
// step) and the scoring when it ends.
#include "drill/falling_line.h"

#include <cstring>

#include "drill/error_tally.h"
#include "effects/speaker_cues.h"
#include "effects/star_field.h"
#include "platform/bios.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/keys.h"
#include "platform/runtime.h"
#include "state/game_observer.h"
#include "state/program_state.h"

namespace driftkey {

namespace {

constexpr int line_x = 8;
constexpr int first_line_top = 8;
constexpr int cell_width = 8;

// The working state of the line being played.
struct falling_line_state {
    const char* line = nullptr;
    // The line's text without its carriage return: what is drawn. A copy, so
    // that the caller's line stays whole whenever a platform call ends the
    // program.
    char shown[practice_slot_bytes] = {};
    std::int16_t line_length = 0;
    std::int16_t position = 0;
    char expected = 0;
    // The last key as a one-character string: what is echoed and wiped.
    char typed[2] = {};
    std::int16_t line_top = 0;
    // The saved picture of the drawn line; null when the heap refused it, and
    // the line is then drawn from its text at every step.
    void* line_image = nullptr;
    bool cursor_shown = false;
    line_result result = line_running;
    std::int32_t start_ticks = 0;
    std::int32_t seconds = 0;
    // The caller's counters.
    std::int16_t* correct = nullptr;
    std::int16_t* errors = nullptr;
};

falling_line_state the_line;

int column_x(std::int16_t position) { return line_x + cell_width * position; }

void discard_waiting_keys() {
    while (pc::kbhit() != 0) {
        pc::getch();
    }
}

// Draws the line's text, without its carriage return, with its top at top in
// the current colour.
void draw_line_text(int top) { pc::outtextxy(line_x, top, the_line.shown); }

void draw_underline(int x) { pc::line(x, max_y, x + cell_width, max_y); }

void wipe_underline(int x) {
    pc::setcolor(pc::BLACK);
    draw_underline(x);
    pc::setcolor(pc::WHITE);
}

// Draws the line at the top and saves the rectangle that holds it: the text,
// the blank cell of its carriage return and one more column, and one blank
// row below, which clears the row the line enters at each step.
void set_up_line(const char* line) {
    the_line = falling_line_state{};
    the_line.line = line;
    the_line.line_length = static_cast<std::int16_t>(std::strlen(line));
    if (the_line.line_length > 0)
        std::memcpy(the_line.shown, line, static_cast<std::size_t>(the_line.line_length - 1));
    the_line.expected = line[0];
    the_line.line_top = first_line_top;
    pc::line(0, max_y - 20, max_x, max_y - 20);
    draw_line_text(first_line_top);
    const int height = pc::textheight(line);
    const int width = pc::textwidth(line);
    const int right = line_x + width;
    const int bottom = first_line_top + height;
    the_line.line_image = pc::malloc(pc::imagesize(line_x, first_line_top, right, bottom));
    if (the_line.line_image != nullptr) {
        pc::getimage(line_x, first_line_top, right, bottom, the_line.line_image);
    }
    the_line.start_ticks = pc::biostime(0, 0);
    observer_of_games().line_started();
}

void take_correct_key(int x) {
    *the_line.correct = static_cast<std::int16_t>(*the_line.correct + 1);
    if (the_line.cursor_shown) {
        wipe_underline(x);
        the_line.cursor_shown = false;
    }
    ++the_line.position;
    if (the_line.position >= the_line.line_length) {
        the_line.result = line_typed;
    } else {
        the_line.expected = the_line.line[the_line.position];
    }
}

// The echo stays up while the cue sounds; keys typed meanwhile are thrown
// away, and the same character is awaited again.
void take_wrong_key(int x) {
    *the_line.errors = static_cast<std::int16_t>(*the_line.errors + 1);
    tally_wrong_key(the_line.expected);
    sound_wrong_key();
    pc::setcolor(pc::BLACK);
    pc::outtextxy(x, text_row_y, the_line.typed);
    draw_underline(x);
    the_line.cursor_shown = false;
    pc::setcolor(pc::WHITE);
    discard_waiting_keys();
}

// Shows the underline when no key is waiting, or takes one key and judges it
// against the expected character, case and all.
void handle_key() {
    const int x = column_x(the_line.position);
    if (pc::kbhit() == 0) {
        if (!the_line.cursor_shown) {
            draw_underline(x);
            the_line.cursor_shown = true;
        }
        return;
    }
    const int character = pc::bioskey(0) & 0xFF;
    if (character == pc::key_words::escape_char) {
        the_line.result = line_escaped;
        return;
    }
    the_line.typed[0] = static_cast<char>(character & 0x7F);
    if (the_line.typed[0] != pc::key_words::enter_char) {
        pc::outtextxy(x, text_row_y, the_line.typed);
    }
    const bool right = the_line.typed[0] == the_line.expected;
    observer_of_games().key_judged(the_line.expected, the_line.typed[0], right);
    if (right) {
        take_correct_key(x);
    } else {
        take_wrong_key(x);
    }
}

// Up to pace_count twinkles, cut short by a waiting key; at least one.
void pace_wait() {
    std::int16_t twinkles = 0;
    do {
        twinkle_star(star_count);
        ++twinkles;
    } while (twinkles < pace_count && pc::kbhit() == 0);
}

// Puts the line at its row: its saved picture, or its text when there is none.
void show_line() {
    if (the_line.line_image != nullptr) {
        pc::putimage(line_x, the_line.line_top, the_line.line_image, pc::COPY_PUT);
    } else {
        draw_line_text(the_line.line_top);
    }
}

// Moves the line one row down, wiping the row it leaves (and every star on it
// right of the line's start); at the limit the line is lost and rests there
// while the cue sounds.
void fall_step() {
    pc::setcolor(pc::BLACK);
    if (the_line.line_image == nullptr) {
        // Without the picture's blank bottom row nothing clears the text's
        // old pixels, so it is erased where it stands.
        draw_line_text(the_line.line_top);
    }
    pc::line(line_x, the_line.line_top, max_x, the_line.line_top);
    pc::setcolor(pc::WHITE);
    ++the_line.line_top;
    if (the_line.line_top >= max_y - 32) {
        show_line();
        wipe_underline(column_x(the_line.position));
        the_line.result = line_lost;
        sound_line_lost();
    }
    show_line();
}

// Times and scores the line, erases it and its echo, and frees its picture.
void finish_line(std::int16_t* line_burst_wpm, std::int16_t* game_wpm_sum) {
    the_line.seconds = line_seconds(the_line.start_ticks, pc::biostime(0, 0));
    discard_waiting_keys();
    if (the_line.position < the_line.line_length) {
        *the_line.errors =
            static_cast<std::int16_t>(*the_line.errors + the_line.line_length - the_line.position);
    }
    // The echo row holds only correct keys, each under its own column of the
    // line, so the line drawn over it in colour 0 wipes them all.
    pc::setcolor(pc::BLACK);
    pc::outtextxy(line_x, the_line.line_top, the_line.line);
    pc::outtextxy(line_x, max_y - 8, the_line.line);
    pc::setcolor(pc::WHITE);
    const auto seconds = static_cast<std::int16_t>(the_line.seconds);
    if (seconds != 0) {
        *line_burst_wpm = burst_speed(*the_line.correct, seconds);
        *game_wpm_sum = static_cast<std::int16_t>(*game_wpm_sum + *line_burst_wpm);
    } else {
        *line_burst_wpm = 0;
    }
    pc::free(the_line.line_image);
    the_line.line_image = nullptr;
    discard_waiting_keys();
}

}  // namespace

line_result play_falling_line(const char* line, std::int16_t* line_correct, std::int16_t* line_burst_wpm,
                              std::int16_t* game_wpm_sum, std::int16_t* line_errors) {
    *line_errors = 0;
    *line_burst_wpm = 0;
    *line_correct = 0;
    set_up_line(line);
    the_line.correct = line_correct;
    the_line.errors = line_errors;
    // The key is judged before the fall step checks the limit, so the limit's
    // line_lost replaces a line_escaped or line_typed of the same turn.
    while (the_line.result == line_running) {
        handle_key();
        if (the_line.result == line_running || the_line.result == line_escaped) {
            pace_wait();
        }
        fall_step();
    }
    finish_line(line_burst_wpm, game_wpm_sum);
    return the_line.result;
}

void reset_falling_line() {
    // A reset runs outside any program.
    pc::release_block(the_line.line_image);
    the_line = falling_line_state{};
}

}  // namespace driftkey
