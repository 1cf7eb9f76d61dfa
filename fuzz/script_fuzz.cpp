// The simulator's script parser on arbitrary text: a script it takes has its
// events in time order within the script's clock, which stays within a year;
// one it refuses says why in printable ASCII, naming the line.
#include <string>

#include "fuzz_support.h"
#include "platform/record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    pc::script parsed;
    std::string error;
    if (!pc::parse_script(text, &parsed, &error)) {
        fuzz::require(error.rfind("line ", 0) == 0, "a refusal names the line");
        for (const char c : error) fuzz::require(c >= 0x20 && c <= 0x7E, "a refusal is printable ASCII");
        return 0;
    }
    constexpr std::uint64_t year_us = 366ull * 24 * 3600 * 1'000'000;
    fuzz::require(parsed.end_us <= year_us, "the script's clock stays within a year");
    std::uint64_t last_us = 0;
    for (const pc::script_event& event : parsed.events) {
        fuzz::require(event.at_us >= last_us, "events come in time order");
        fuzz::require(event.at_us <= parsed.end_us, "events lie within the script's clock");
        last_us = event.at_us;
    }
    std::uint64_t duration_us = 0;
    if (pc::parse_duration(text, &duration_us)) {
        fuzz::require(duration_us <= 24ull * 3600 * 1'000'000, "a duration is at most a day");
    }
    return 0;
}
