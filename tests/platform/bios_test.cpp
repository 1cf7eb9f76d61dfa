// The BIOS keyboard buffer and clock, the speaker record, the machine clock's
// costs and the run-time's random numbers and formatter.
#include "platform/bios.h"

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine_fixture.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/runtime.h"
#include "platform/speaker.h"

namespace pc::testing {
namespace {

TEST(Bios, TheBufferHoldsFifteenKeysAndDropsTheRest) {
    std::vector<int> taken;
    run(
        [&] {
            delay(5000);  // all twenty keys arrive before the first is taken
            while (bioskey(1) != 0) taken.push_back(bioskey(0));
            return 0;
        },
        "every 10ms\ntype \"abcdefghijklmnopqrst\"");
    ASSERT_EQ(taken.size(), 15u);
    EXPECT_EQ(taken.front(), 0x1E61);  // 'a' with its scan code
    EXPECT_EQ(taken.back() & 0xFF, 'o');
}

TEST(Bios, ShiftFlagsFollowTheScript) {
    int flags[3] = {};
    run(
        [&] {
            flags[0] = bioskey(2);
            delay(150);
            flags[1] = bioskey(2);
            delay(100);
            flags[2] = bioskey(2);
            return 0;
        },
        "wait 100ms\nhold left\nwait 100ms\nhold both");
    EXPECT_EQ(flags[0], 0);
    EXPECT_EQ(flags[1], 2);
    EXPECT_EQ(flags[2], 3);
}

TEST(Bios, TheClockTicksAtTheBiosRateAndWrapsAtMidnight) {
    std::int32_t start = 0, after_minute = 0, wrapped = 0;
    machine_config config;
    config.start_ticks = ticks_per_day - 10;
    run(
        [&] {
            start = biostime(0, 0);
            delay(1000);  // about 18.2 ticks
            wrapped = biostime(0, 0);
            delay(60'000);
            after_minute = biostime(0, 0);
            return 0;
        },
        "", config, 120.0);
    EXPECT_EQ(start, ticks_per_day - 10);
    EXPECT_EQ(wrapped, 8);
    EXPECT_EQ(after_minute, 1100);  // 61 s at 18.2065 ticks a second, less the 10 before midnight
}

// The count at each side of a tick's edge, the first and one an hour on: a
// tick is 65,536 periods of the 1,193,182 Hz timer, 54,925.4 us. Each
// reading is 10 us after its delay (the call's own cost).
TEST(Bios, TheClockCountsWholeTicksOfTheTimersRate) {
    struct tick_case {
        unsigned delay_ms;
        std::int32_t ticks;
    };
    const tick_case cases[] = {
        {54, 0},
        {55, 1},
        {1000, 18},
        {3'600'000, 65543},
        {3'600'030, 65543},
        {3'600'031, 65544},  // tick 65,544 at 3,600.0305 s
    };
    for (const tick_case& c : cases) {
        SCOPED_TRACE(c.delay_ms);
        std::int32_t ticks = -1;
        run(
            [&] {
                delay(c.delay_ms);
                ticks = biostime(0, 0);
                return 0;
            },
            "", {}, 4000.0);
        EXPECT_EQ(ticks, c.ticks);
    }
}

TEST(Bios, SpeakerChangesAreTracedAtTheirMoments) {
    const auto r = run([] {
        sound(900);
        delay(10);
        sound(810);
        delay(10);
        nosound();
        return 0;
    });
    // Each change is a trace line stamped with the machine clock.
    std::vector<std::pair<std::uint64_t, std::string>> changes;
    std::istringstream lines(r.trace);
    std::uint64_t at_us = 0;
    std::string what;
    while (lines >> at_us && std::getline(lines >> std::ws, what)) {
        if (what.rfind("sound", 0) == 0 || what == "nosound") changes.emplace_back(at_us, what);
    }
    ASSERT_EQ(changes.size(), 3u) << r.trace;
    EXPECT_EQ(changes[0].second, "sound 900");
    EXPECT_EQ(changes[1].second, "sound 810");
    EXPECT_EQ(changes[1].first - changes[0].first, 10'020u);  // the delay and the call's own cost
    EXPECT_EQ(changes[2].second, "nosound");
    EXPECT_EQ(changes[2].first - changes[1].first, 10'020u);
}

TEST(Bios, TheSpeakerIsSilencedWhenTheProgramEnds) {
    run([]() -> int {
        sound(440);
        exit(3);
    });
    EXPECT_EQ(the_machine().speaker_hz, 0);
}

TEST(Runtime, ATwinkleCostsHalfAMillisecond) {
    std::uint64_t cost_us = 0;
    run([&] {
        open_vga();
        const std::uint64_t before = the_machine().now_us;
        for (int i = 0; i < 1000; ++i) putpixel(rand() % 640, 100, rand() % 16);
        cost_us = the_machine().now_us - before;
        return 0;
    });
    EXPECT_EQ(cost_us, 500'000u);
}

// The machine is made afresh in place: a reset from the running machine's own
// settings keeps them, and nothing else of the run before.
TEST(Runtime, AResetFromTheRunningMachinesOwnSettingsKeepsThemAndNothingElse) {
    machine_config config;
    config.start_time_s = 1'000'000;
    config.refused_allocations = {3, 5};
    run(
        [] {
            open_vga();
            srand(9);
            putpixel(10, 10, 14);
            return 0;
        },
        "", config);
    reset_machine(the_machine().config, nullptr);
    const machine& m = the_machine();
    EXPECT_EQ(m.config.start_time_s, 1'000'000);
    EXPECT_EQ(m.config.refused_allocations, (std::vector<int>{3, 5}));
    EXPECT_EQ(m.now_us, 0u);
    EXPECT_EQ(m.rand_state, 1u);
    EXPECT_EQ(m.mode, screen_mode::text);
    EXPECT_EQ(m.fb.at(10, 10), 0);
    reset_machine({}, nullptr);
}

TEST(Runtime, RandIsDeterministicPerSeedAndSpreadOverItsRange) {
    std::vector<int> first, second;
    int low = 32767, high = 0;
    std::set<int> seen;
    run([&] {
        srand(7);
        for (int i = 0; i < 5; ++i) first.push_back(rand());
        srand(7);
        for (int i = 0; i < 5; ++i) second.push_back(rand());
        for (int i = 0; i < 20000; ++i) {
            const int value = rand();
            low = std::min(low, value);
            high = std::max(high, value);
            seen.insert(value / 1024);
        }
        return 0;
    });
    EXPECT_EQ(first, second);
    EXPECT_GE(low, 0);
    EXPECT_LE(high, 32767);
    EXPECT_GT(high, 32000);
    EXPECT_EQ(seen.size(), 32u);
}

TEST(Runtime, TimeStartsFromTheConfiguredCalendarTime) {
    std::int32_t at_start = 0, later = 0;
    machine_config config;
    config.start_time_s = 1000;
    run(
        [&] {
            at_start = time(nullptr);
            delay(2500);
            time(&later);
            return 0;
        },
        "", config);
    EXPECT_EQ(at_start, 1000);
    EXPECT_EQ(later, 1002);
}

TEST(Runtime, TheFormatterPrintsALoneFinalPercentAndBlanksAZeroOfPrecisionZero) {
    char text[80];
    pc::sprintf(text, sizeof text, "quality = %d %", 95);
    EXPECT_STREQ(text, "quality = 95 %");
    pc::sprintf(text, sizeof text, "100%%");
    EXPECT_STREQ(text, "100%");
    pc::sprintf(text, sizeof text, "[%3.0d][%2.0d][%15s]", 0, 0, "DRIFTKEY.DAT");
    EXPECT_STREQ(text, "[   ][  ][   DRIFTKEY.DAT]");
    pc::sprintf(text, 8, "%s", "longer than eight");
    EXPECT_STREQ(text, "longer ");
}

TEST(Runtime, StruprChangesOnlyTheLettersAToZ) {
    char text[] = "lesson.dat \x84x";
    EXPECT_STREQ(strupr(text), "LESSON.DAT \x84X");
}

}  // namespace
}  // namespace pc::testing
