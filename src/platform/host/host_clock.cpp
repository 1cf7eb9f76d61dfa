// The host's monotonic clock and sleep (see host_clock.h).
#include "platform/host/host_clock.h"

#include <cerrno>
#include <ctime>

namespace pc::realtime {

std::uint64_t wall_now_us() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000 +
           static_cast<std::uint64_t>(now.tv_nsec) / 1000;
}

void sleep_until_wall_us(std::uint64_t wall_us) {
    timespec until{};
    until.tv_sec = static_cast<time_t>(wall_us / 1'000'000);
    until.tv_nsec = static_cast<long>(wall_us % 1'000'000) * 1000;
    // An absolute deadline: a sleep resumed after a signal still ends on time.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {}
}

machine_config host_config() {
    machine_config config;
    config.working_dir = ".";
    timespec real{};
    clock_gettime(CLOCK_REALTIME, &real);
    const time_t now = real.tv_sec;
    config.start_time_s = static_cast<std::int32_t>(now);
    // The BIOS counts ticks from local midnight.
    tm local{};
    localtime_r(&now, &local);
    const double since_midnight_s =
        local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + static_cast<double>(real.tv_nsec) / 1e9;
    config.start_ticks = static_cast<std::int32_t>(since_midnight_s * ticks_per_second) % ticks_per_day;
    return config;
}

}  // namespace pc::realtime
