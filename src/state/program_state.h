// The program-wide state that every screen reads: the display chosen and its
// screen metrics, the pace of the fall, and the practice text with the name of
// its file. Start-up sets them; the level menu, the drill pass and the chooser
// change some of them.
#pragma once

#include <cstdint>

namespace driftkey {

// Texts the program builds or reads live in 80-byte buffers: 79 characters and
// a terminator.
constexpr int line_buffer_bytes = 80;

// The practice text buffer holds 40 slots of 80 bytes. Each held slot is a
// practice line of 1 to 78 characters, a carriage return (the Enter that ends
// the line when it is typed) and a terminator.
constexpr int practice_slot_count = 40;
constexpr int practice_slot_bytes = 80;
using practice_line = char[practice_slot_bytes];

// The display chosen: 0 none, 1 CGA, 2 EGA, 3 Hercules monochrome, 4 VGA.
extern std::int16_t display_kind;
// Graphics driver and mode, handed by address to detectgraph and initgraph.
extern int graph_driver;
extern int graph_mode;
// Stars of the display kind's star field (at most 400).
extern std::int16_t star_count;

// Screen metrics taken when graphics open. text_row_y is the row where typed
// characters are echoed: max_y less the height of the default font.
extern std::int16_t max_x;
extern std::int16_t max_y;
extern std::int16_t max_color;
extern std::int16_t text_row_y;

// Star twinkles a falling line waits between two steps of its fall.
extern std::int16_t pace_count;

// Name of the practice file in use, upper-cased.
extern char practice_file_name[line_buffer_bytes];
// The practice text buffer (40 slots), allocated by start-up and freed when
// the game ends; null while none is held.
extern practice_line* practice_text;
extern std::int16_t line_count;
// Scratch line: the display switch being examined, the reply to a prompt, the
// game loop's closing line.
extern char scratch_line[line_buffer_bytes];

// Opens graphics in graph_driver and graph_mode, makes white the drawing colour
// and black the fill, and takes the screen metrics (max_x, max_y, max_color,
// text_row_y). Does not test whether graphics opened.
// Start-up opens graphics with it, and the chooser reopens them.
void open_graphics();

// Puts every variable above back to its value at program load and releases a
// practice text buffer still held, so that each test starts a fresh program.
void reset_program_state();

}  // namespace driftkey
