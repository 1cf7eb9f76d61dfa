// The run-time services of the virtual PC: random numbers, calendar time,
// formatting with the DOS-era formatter's rules, and exit.
#include "platform/runtime.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/internal.h"

namespace pc {

namespace {

// Counts the allocation and tells whether the machine refuses it.
bool allocation_refused(const char* call, std::size_t bytes) {
    machine& m = the_machine();
    const int number = ++m.allocation_count;
    spend(detail::cost_us::heap_call);
    const auto& refused = m.config.refused_allocations;
    const bool refuse = std::find(refused.begin(), refused.end(), number) != refused.end();
    detail::trace("%s %d %zu%s", call, number, bytes, refuse ? " refused" : "");
    return refuse;
}

}  // namespace

void* malloc(std::size_t bytes) {
    if (allocation_refused("malloc", bytes)) return nullptr;
    return std::malloc(bytes > 0 ? bytes : 1);
}

void* realloc(void* block, std::size_t bytes) {
    if (allocation_refused("realloc", bytes)) return nullptr;
    return std::realloc(block, bytes > 0 ? bytes : 1);
}

void free(void* block) {
    spend(detail::cost_us::heap_call);
    std::free(block);
}

void release_block(void* block) { std::free(block); }

// A linear congruential generator; the upper bits of its state are the most
// evenly spread, so the result is taken from them.
int rand() {
    machine& m = the_machine();
    const std::uint32_t state = m.rand_state * 1'103'515'245u + 12'345u;
    m.rand_state = state;
    spend(detail::cost_us::rand);
    return static_cast<int>((state >> 16) & 0x7FFF);
}

void srand(unsigned seed) {
    the_machine().rand_state = seed;
    spend(detail::cost_us::bios_call);
}

std::int32_t time(std::int32_t* t) {
    spend(detail::cost_us::bios_call);
    const machine& m = the_machine();
    const auto now = static_cast<std::int32_t>(m.config.start_time_s + m.now_us / 1'000'000);
    if (t != nullptr) *t = now;
    return now;
}

int sprintf(char* buffer, std::size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = detail::format_text(format, args);
    va_end(args);
    if (size > 0) {
        const std::size_t kept = std::min(text.size(), size - 1);
        std::memcpy(buffer, text.data(), kept);
        buffer[kept] = '\0';
    }
    return static_cast<int>(text.size());
}

namespace detail {

std::string format_text(const char* format, va_list args) {
    // C leaves a lone '%' at the end of a format undefined; this formatter
    // prints it. A run of '%' at the end is lone when its length is odd.
    std::string fmt = format;
    std::size_t run = 0;
    while (run < fmt.size() && fmt[fmt.size() - 1 - run] == '%') ++run;
    if (run % 2 == 1) fmt += '%';
    va_list copy;
    va_copy(copy, args);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int length = std::vsnprintf(nullptr, 0, fmt.c_str(), copy);
    va_end(copy);
    std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, fmt.c_str(), args);
#pragma GCC diagnostic pop
    return text;
}

}  // namespace detail

char* strupr(char* text) {
    for (char* p = text; *p != 0; ++p) {
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    }
    return text;
}

void exit(int status) { throw detail::program_exit{status}; }

}  // namespace pc
