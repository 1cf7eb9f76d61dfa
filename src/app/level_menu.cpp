// The level menu: its items, their texts and what each key does.
#include "app/level_menu.h"

#include <cstring>

#include "effects/speaker_cues.h"
#include "effects/star_field.h"
#include "keyboard/guided_practice.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/keys.h"
#include "state/game_observer.h"
#include "state/settings.h"
#include "text/practice_file_chooser.h"

namespace driftkey {

namespace {

constexpr int menu_left_x = 30;
constexpr int menu_top_y = 20;
constexpr int leaving_twinkles = 50;

constexpr const char* menu_items[] = {
    "[1] Select new practice file",
    "[2] Hunt & Peck beginner",
    "[3] Good touch typist",
    "[4] Blazing fingers expert",
    "[5] Simple practice with keyboard display",
    "[6] EXIT Drift-Key NOW",
};

// The starting pace of each level: twice as many twinkles on CGA, whose
// screen has fewer rows to fall through.
std::int16_t level_pace(int key) {
    const bool cga = graph_driver == pc::CGA;
    switch (key) {
        case '2': return 640;
        case '3': return cga ? 320 : 160;
        default: return cga ? 160 : 80;
    }
}

// "Practice file: " and the name, cut where the line would run past the
// right edge of the screen or past its 79 characters.
void build_menu_line(char* menu_line, const char* file_name) {
    static constexpr char label[] = "Practice file: ";
    const int cell_width = pc::textwidth("W");
    int fits = (max_x + 1 - menu_left_x) / cell_width;
    if (fits > line_buffer_bytes - 1) fits = line_buffer_bytes - 1;
    std::strcpy(menu_line, label);
    std::strncat(menu_line, file_name, static_cast<std::size_t>(fits) - (sizeof label - 1));
}

// Draws the whole menu on a cleared screen in the default font.
void draw_menu(const char* file_name) {
    pc::cleardevice();
    pc::setcolor(pc::WHITE);
    pc::settextstyle(pc::DEFAULT_FONT, pc::HORIZ_DIR, 1);
    pc::setwritemode(pc::COPY_PUT);
    const int line_step = pc::textheight("W") + 1;
    char menu_line[line_buffer_bytes];
    build_menu_line(menu_line, file_name);

    int y = menu_top_y;
    pc::outtextxy(menu_left_x, y, program_banner);
    y += line_step;
    pc::outtextxy(menu_left_x, y, copyright_line);
    y += 2 * line_step;
    pc::outtextxy(menu_left_x, y, menu_line);
    y += line_step;
    pc::outtextxy(menu_left_x, y, "Select typing level:");
    y += 2 * line_step;
    for (const char* item : menu_items) {
        pc::outtextxy(menu_left_x, y, item);
        y += line_step;
    }
    y += line_step;
    pc::outtextxy(menu_left_x, y, "(Press [ESCAPE] DURING GAME PLAY to quit early.)");
}

// Twinkles until a key is waiting, then takes it: its low 7 bits.
int wait_for_menu_key(std::int16_t count) {
    while (pc::kbhit() == 0) {
        twinkle_star(count);
    }
    return pc::getch() & 0x7F;
}

}  // namespace

level_menu_result level_menu(practice_line* text, std::int16_t* text_lines, char* file_name,
                             std::int16_t count) {
    bool key_acted = false;
    bool menu_done = false;
    level_menu_result result = level_menu_quit;
    while (!menu_done) {
        draw_menu(file_name);
        // The screen stays as it is until a key has been acted on; from then on
        // in this call, every key redraws the menu.
        do {
            const int key = wait_for_menu_key(count);
            if (key == pc::key_words::escape_char || key == '6') {
                result = level_menu_quit;
                key_acted = menu_done = true;
            } else if (key >= '2' && key <= '4') {
                pace_count = level_pace(key);
                observer_of_games().game_started(game_kind::drill, key - '0');
                result = level_menu_play;
                key_acted = menu_done = true;
            } else if (key == '1') {
                choose_practice_file(text, text_lines, file_name);
                key_acted = true;
            } else if (key == '5') {
                guided_practice(text, *text_lines, count);
                key_acted = true;
            } else {
                sound_line_lost();
            }
        } while (!key_acted);
    }
    pc::cleardevice();
    for (int i = 0; i < leaving_twinkles; ++i) {
        twinkle_star(count);
    }
    return result;
}

}  // namespace driftkey
