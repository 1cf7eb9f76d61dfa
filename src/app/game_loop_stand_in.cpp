// STAND-IN for the game loop, until the real one replaces this file: it lets
// the stars twinkle until Escape, then ends the program as the game loop does.
#include "app/game_loop.h"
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

}  // namespace

int game_loop() {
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
