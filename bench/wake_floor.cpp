// wake-floor: wakes 60 times a second on the monotonic clock and does nothing
// else. A screen that changes every frame costs at least this much; bench/run
// measures it beside the window, over the same seconds, as the floor.
#include <ctime>

int main() {
    constexpr long frame_ns = 1'000'000'000L / 60;
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (;;) {
        next.tv_nsec += frame_ns;
        if (next.tv_nsec >= 1'000'000'000L) {
            next.tv_nsec -= 1'000'000'000L;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
}
