// The one list of every subsystem's reset, kept with the game control that
// knows all of them.
#include "app/game_reset.h"

#include "app/drill_pass.h"
#include "app/game_counters.h"
#include "drill/error_tally.h"
#include "drill/falling_line.h"
#include "effects/star_field.h"
#include "keyboard/guided_practice.h"
#include "keyboard/keyboard_layout.h"
#include "keyboard/title_sequence.h"
#include "state/program_state.h"
#include "text/practice_file_chooser.h"

namespace driftkey {

void reset_game_state() {
    reset_program_state();
    reset_star_field();
    reset_error_tally();
    reset_falling_line();
    reset_game_counters();
    reset_drill_pass();
    reset_keyboard_layout();
    reset_guided_practice();
    reset_title_sequence();
    reset_file_list();
}

}  // namespace driftkey
