// The error tally's counters and the report drawn from them.
#include "drill/error_tally.h"

#include <cstring>

#include "platform/graphics.h"
#include "platform/runtime.h"
#include "state/program_state.h"

namespace driftkey {

std::int16_t error_tally[error_tally_size] = {};
std::int16_t chars_typed_total = 0;

namespace {

constexpr int report_x = 8;
constexpr int summary_y = 56;
constexpr int entry_step_y = 10;
constexpr int most_entries = 10;

// "errors" for any count but 1, which gets "error" and a blank: the word keeps
// its six characters so that the columns after it stay put.
void choose_error_word(char (&word)[7], std::int16_t count) {
    std::strcpy(word, "errors");
    if (count == 1) {
        word[5] = ' ';
    }
}

std::int16_t error_total() {
    std::int16_t total = 0;
    for (const std::int16_t count : error_tally) {
        total = static_cast<std::int16_t>(total + count);
    }
    return total;
}

// The index of the greatest counter, the lowest index among equals; -1 when
// every counter is 0.
int worst_character() {
    int worst = -1;
    std::int16_t best_count = 0;
    for (int code = 0; code < error_tally_size; ++code) {
        if (error_tally[code] > best_count) {
            best_count = error_tally[code];
            worst = code;
        }
    }
    return worst;
}

void draw_summary() {
    const std::int16_t total = error_total();
    char word[7];
    choose_error_word(word, total);
    char text_line[line_buffer_bytes];
    // The format's final lone "%" prints a percent sign.
    pc::sprintf(text_line, sizeof text_line, "%d typed with %d %s, Typing quality = %d %", chars_typed_total,
                total, word, typing_quality(chars_typed_total, total));
    pc::outtextxy(report_x, summary_y, text_line);
}

}  // namespace

void tally_wrong_key(char expected) {
    const int index = static_cast<unsigned char>(expected) & 0x7F;
    error_tally[index] = static_cast<std::int16_t>(error_tally[index] + 1);
}

std::int16_t typing_quality(std::int16_t typed, std::int16_t error_total) {
    if (error_total == 0) {
        return 100;
    }
    if (error_total > typed) {
        return 0;
    }
    // 32 bits: the product passes 16 bits once typed exceeds 327.
    const std::int32_t quality = (static_cast<std::int32_t>(typed) - error_total) * 100 / typed;
    return static_cast<std::int16_t>(quality);
}

void report_errors() {
    draw_summary();
    for (std::int16_t rank = 1; rank <= most_entries; ++rank) {
        const int code = worst_character();
        if (code < 0) {
            return;
        }
        const std::int16_t count = error_tally[code];
        error_tally[code] = 0;
        char word[7];
        choose_error_word(word, count);
        char text_line[line_buffer_bytes];
        pc::sprintf(text_line, sizeof text_line, "Error %2.0d: %3.0d typing %s on the key [%c]", rank, count,
                    word, code);
        pc::outtextxy(report_x, summary_y + entry_step_y * rank, text_line);
    }
}

void reset_error_tally() {
    std::memset(error_tally, 0, sizeof error_tally);
    chars_typed_total = 0;
}

}  // namespace driftkey
