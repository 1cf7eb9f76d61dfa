// The record of the machine's input (see record.h): its head, and one line
// for each key, Shift change and end, stamped with the machine clock.
#include "platform/record.h"

#include <cinttypes>
#include <cstdarg>

#include "platform/internal.h"

namespace pc {

namespace {
const char* adapter_name(adapter a) {
    switch (a) {
        case adapter::cga: return "cga";
        case adapter::ega: return "ega";
        case adapter::vga: return "vga";
        case adapter::herc: return "herc";
        case adapter::mcga: return "mcga";
        case adapter::none: return "none";
    }
    return "none";
}
}  // namespace

void write_record_header(std::FILE* out, const machine_config& config,
                         const std::vector<std::string>& game_args, const char* made_by) {
    std::fprintf(out, "# A game of DRIFT-KEY 2, recorded by %s; driftkey-sim --script FILE replays it.\n",
                 made_by);
    std::fprintf(out, "record %d\n", record_version);
    std::fprintf(out, "time %" PRId32 "\nticks %" PRId32 "\nadapter %s\n", config.start_time_s,
                 config.start_ticks, adapter_name(config.detected));
    std::fputs("game", out);
    for (const std::string& arg : game_args) std::fprintf(out, " %s", detail::quoted(arg.c_str()).c_str());
    // Every key stands at its own moment: typing moves the clock on by nothing.
    std::fputs("\nevery 0us\n", out);
}

namespace detail {

void record_line(const char* format, ...) {
    std::FILE* out = the_machine().config.record;
    if (out == nullptr) return;
    const std::uint64_t now_us = the_machine().now_us;
    std::fprintf(out, "at %" PRIu64 ".%06" PRIu64 "s ", now_us / 1'000'000, now_us % 1'000'000);
    va_list args;
    va_start(args, format);
    std::vfprintf(out, format, args);
    va_end(args);
    std::fputc('\n', out);
}

}  // namespace detail

}  // namespace pc
