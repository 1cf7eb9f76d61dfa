// The one home of the program-wide variables that every screen reads.
#include "state/program_state.h"

#include <cstring>

#include "platform/graphics.h"
#include "platform/runtime.h"

namespace driftkey {

std::int16_t display_kind = 0;
int graph_driver = 0;
int graph_mode = 0;
std::int16_t star_count = 0;

std::int16_t max_x = 0;
std::int16_t max_y = 0;
std::int16_t max_color = 0;
std::int16_t text_row_y = 0;

std::int16_t pace_count = 0;

char practice_file_name[line_buffer_bytes] = "DRIFTKEY.DAT";
practice_line* practice_text = nullptr;
std::int16_t line_count = 0;
char scratch_line[line_buffer_bytes] = "";

void open_graphics() {
    // The metrics below describe the mode that is open, so this call has to come before them; it
    // takes both globals by address and can change them.
    pc::initgraph(&graph_driver, &graph_mode, "");
    pc::setcolor(pc::WHITE);
    pc::setfillstyle(pc::SOLID_FILL, pc::BLACK);
    max_x = static_cast<std::int16_t>(pc::getmaxx());
    max_y = static_cast<std::int16_t>(pc::getmaxy());
    // Needs max_y from the line above: with max_y at 199 and a font 8 pixels high, the row is 191.
    text_row_y = static_cast<std::int16_t>(max_y - pc::textheight("W"));
    max_color = static_cast<std::int16_t>(pc::getmaxcolor());
}

// The values repeat the initialisers above by hand, so a changed initialiser or a new variable
// needs the same change here.
void reset_program_state() {
    display_kind = 0;
    graph_driver = 0;
    graph_mode = 0;
    star_count = 0;
    max_x = 0;
    max_y = 0;
    max_color = 0;
    text_row_y = 0;
    pace_count = 0;
    // The default name fills only 13 of the 80 bytes with its terminator; clearing first removes
    // the tail of a longer earlier name.
    std::memset(practice_file_name, 0, sizeof practice_file_name);
    std::strcpy(practice_file_name, "DRIFTKEY.DAT");
    // A reset runs outside any program.
    pc::release_block(practice_text);
    // Otherwise the pointer would still name the released block, and a second reset would release
    // it again.
    practice_text = nullptr;
    line_count = 0;
    std::memset(scratch_line, 0, sizeof scratch_line);
}

}  // namespace driftkey
