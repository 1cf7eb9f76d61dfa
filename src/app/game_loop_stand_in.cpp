// STAND-IN for the game loop, until the real one replaces this file: it plays
// one game of the drill at the middle level, draws the error report, then lets
// the stars twinkle until Escape and ends the program as the game loop does.
#include "app/drill_pass.h"
#include "app/game_counters.h"
#include "app/game_loop.h"
#include "drill/error_tally.h"
#include "effects/star_field.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/runtime.h"
#include "state/program_state.h"

namespace {

constexpr int escape_key = 27;

// Waits for a key, twinkling a star per turn, and returns its low 7 bits (0
// for an extended key, whose scan code is still to be read).
int wait_for_key_twinkling() {
    while (pc::kbhit() == 0) {
        twinkle_star(star_count);
    }
    return pc::getch() & 0x7F;
}

// What the level menu leaves for a game at its middle level: a clear screen,
// the default font at size 1 and the pace of the level.
void start_middle_level_game() {
    reset_game_counters();
    reset_error_tally();
    pc::cleardevice();
    pc::setcolor(pc::WHITE);
    pc::settextstyle(pc::DEFAULT_FONT, pc::HORIZ_DIR, 1);
    pc::setwritemode(pc::COPY_PUT);
    pace_count = graph_driver == pc::CGA ? 320 : 160;
}

}  // namespace

int game_loop() {
    start_middle_level_game();
    drill_pass();
    pc::setcolor(pc::WHITE);
    report_errors();
    for (;;) {
        const int key = wait_for_key_twinkling();
        if (key == 0) {
            // The scan code of an extended key follows; it is never Escape.
            pc::getch();
        } else if (key == escape_key) {
            break;
        }
    }
    pc::free(practice_text);
    practice_text = nullptr;
    pc::closegraph();
    return 0;
}
