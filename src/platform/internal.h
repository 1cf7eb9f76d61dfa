// What the pieces of the virtual PC share among themselves: the cost table,
// the trace, the reset hooks and the program-exit unwinding. Not for game code.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

#include "platform/code_page.h"  // the conversions the pieces share
#include "platform/machine.h"

namespace pc::detail {

// What each platform call costs on the machine clock, in microseconds. One
// star twinkle (two rand calls and one putpixel) comes to 0.5 ms, which sets
// the pace of every wait the game counts in twinkles.
namespace cost_us {
constexpr std::uint64_t rand = 150;
constexpr std::uint64_t putpixel = 200;
constexpr std::uint64_t query = 5;  // metrics, settings, getpixel
constexpr std::uint64_t kbhit = 10;
constexpr std::uint64_t bios_call = 10;   // bioskey, biostime, time, srand
constexpr std::uint64_t take_key = 20;    // bioskey(0), getch
constexpr std::uint64_t speaker = 20;     // sound, nosound
constexpr std::uint64_t line_base = 30;   // plus one per pixel drawn
constexpr std::uint64_t fill_base = 50;   // bar, getimage, putimage: plus per 16 pixels
constexpr std::uint64_t text_base = 100;  // outtextxy: plus per character
constexpr std::uint64_t text_char = 20;
constexpr std::uint64_t cleardevice = 2000;
constexpr std::uint64_t mode_switch = 50000;  // initgraph, closegraph, restorecrtmode
constexpr std::uint64_t console_base = 50;    // printf, puts: plus per byte
constexpr std::uint64_t console_byte = 10;
constexpr std::uint64_t clrscr = 500;
constexpr std::uint64_t file_open = 1000;  // fopen, findfirst
constexpr std::uint64_t file_call = 100;   // fgets, fclose, findnext
constexpr std::uint64_t heap_call = 50;    // malloc, realloc, free
// The reads of one open file that cost file_call each, 0.5 s in all; the
// rest cost nothing. A usable practice file takes a few dozen.
constexpr std::uint64_t file_reads_charged = 5000;
}  // namespace cost_us

// Thrown by exit (and fatal) and caught by run_program only.
struct program_exit {
    int status;
};

// Writes one trace line, stamped with the machine clock, when tracing is on.
void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool tracing();
// A text quoted with C escapes, as the trace shows strings.
std::string quoted(const char* text);

// Writes one line of the record, "at SECONDS" and the machine's input in the
// script's words, when recording is on.
void record_line(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Each piece clears its own state when the machine is reset.
void reset_graphics();
void reset_files();

// Takes the next key word from the BIOS buffer, waiting for one; line_read
// marks the waits of gets. Returns -1 when no key will ever come (only line
// reads see this; a key read then ends the program).
int take_key(bool line_read);
// A program polls the keyboard: with no key waiting, the backend hears of it.
void poll_keys();
// A program starts a delay: the backend hears of it.
void start_delay();

// Formats like vsnprintf, with the DOS-era formatter's one difference: a
// lone '%' at the end of the format prints itself.
std::string format_text(const char* format, va_list args);

// Ends an unfinished line on the standard-output mirror.
void end_stdout_line();

// Stops the speaker without a trace line: the machine's own silencing at the end.
void silence_speaker();

// Switches the screen between text and graphics and tells the backend.
void set_screen_mode(screen_mode mode);
void clear_text_screen();

}  // namespace pc::detail
