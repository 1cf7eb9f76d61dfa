// The virtual PC's run-time services that the game takes from its C library:
// random numbers, calendar time, the formatter's DOS-era rules and exit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

// The heap. Blocks come from the host's allocator; a machine configured to
// refuse an allocation (by its number, counting from 1 at program start) gives
// nullptr for it, as a DOS heap gives when it is full.
void* malloc(std::size_t bytes);
void* realloc(void* block, std::size_t bytes);
void free(void* block);
// Gives a block back outside any program (a reset between two runs): no
// machine time passes. The game never reaches the host's heap itself.
void release_block(void* block);

// An evenly spread value from 0 to 32767.
int rand();
void srand(unsigned seed);
// Seconds of calendar time; stores them in *t too when t is not null.
std::int32_t time(std::int32_t* t);

// Formats into buffer like snprintf (never more than size bytes, terminator
// included). A format whose last character is a lone '%' prints that '%'.
int sprintf(char* buffer, std::size_t size, const char* format, ...);

// Upper-cases the letters a to z in place; other bytes stay. Returns text.
char* strupr(char* text);

// Ends the program with status: the speaker is silenced, the host terminal
// restored, and control goes back to the machine that ran the program.
[[noreturn]] void exit(int status);

}  // namespace pc
