// The game loop: the title and warm-up once, then games until the player
// quits, each one a level menu, a drill pass and its closing lines.
#include "app/game_loop.h"

#include "app/drill_pass.h"
#include "app/game_counters.h"
#include "app/level_menu.h"
#include "drill/error_tally.h"
#include "keyboard/title_sequence.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/runtime.h"
#include "state/game_observer.h"
#include "state/program_state.h"

namespace driftkey {

namespace {

constexpr char play_again_question[] = "Play it again? (Y/N)";
constexpr int top_burst_y = 30;
constexpr int question_y = 40;

// Shows the game's best burst speed and the error report, asks whether to
// play again, then erases the two lines of the question; the report stays.
// True unless the answer was "n" or "N".
bool play_again() {
    pc::setcolor(pc::WHITE);
    pc::sprintf(scratch_line, sizeof scratch_line, "Top BURST WPM = %3.0d", best_burst);
    // The report clears the counters it lists: the observer sees them first.
    observer_of_games().report_shown({best_burst, chars_typed_total, error_tally});
    report_errors();
    pc::outtextxy(0, top_burst_y, scratch_line);
    observer_of_games().game_ended();
    pc::outtextxy(0, question_y, play_again_question);
    // A plain key read: the stars rest while the player decides.
    const int answer = pc::getch() & 0x7F;
    pc::setcolor(pc::BLACK);
    pc::outtextxy(0, question_y, play_again_question);
    pc::outtextxy(0, top_burst_y, scratch_line);
    pc::setcolor(pc::WHITE);
    return answer != 'n' && answer != 'N';
}

}  // namespace

int game_loop() {
    title_and_warmup(star_count);
    for (;;) {
        // Every game starts from nothing: no scores, no wrong keys.
        reset_game_counters();
        reset_error_tally();
        if (level_menu(practice_text, &line_count, practice_file_name, star_count) == level_menu_quit) break;
        drill_pass();
        if (!play_again()) break;
    }
    pc::free(practice_text);
    practice_text = nullptr;
    pc::closegraph();
    return 0;
}

}  // namespace driftkey
