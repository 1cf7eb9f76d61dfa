// The pacing arithmetic: keeping the machine clock in step with the host's,
// and the frame boundaries the window presents at.
#include "platform/host/pacing.h"

#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace pc::realtime;

TEST(Pacing, SleepsWhileTheMachineIsAhead) {
    const clock_anchor anchor{1'000, 50'000};
    const pace_decision d = pace(anchor, 6'000, 52'000, 100'000);
    EXPECT_EQ(d.sleep_until_wall_us, 55'000u);  // machine time 6 ms is due at host 55 ms
    EXPECT_FALSE(d.reanchored);
}

TEST(Pacing, GoesOnWhileBehindWithinTheLag) {
    const clock_anchor anchor{0, 0};
    const pace_decision d = pace(anchor, 10'000, 90'000, 100'000);
    EXPECT_EQ(d.sleep_until_wall_us, 90'000u);
    EXPECT_FALSE(d.reanchored);
    EXPECT_EQ(d.anchor.virtual_us, 0u);
}

TEST(Pacing, ForgivesALargeLagByReanchoring) {
    const clock_anchor anchor{0, 0};
    const pace_decision d = pace(anchor, 10'000, 500'000, 100'000);
    EXPECT_TRUE(d.reanchored);
    EXPECT_EQ(d.forgiven_us, 490'000u);  // machine time 10 ms was due at host 10 ms
    EXPECT_EQ(d.sleep_until_wall_us, 500'000u);
    EXPECT_EQ(wall_due_us(d.anchor, 11'000), 501'000u);  // from here the clocks run together again

    // The pacer tells of the lag it let off at that call only.
    clock_pacer pacer;
    pacer.sleep_until_wall_us(0, 0, 100'000);
    pacer.sleep_until_wall_us(10'000, 500'000, 100'000);
    EXPECT_EQ(pacer.forgiven_us(), 490'000u);
    pacer.sleep_until_wall_us(11'000, 501'000, 100'000);
    EXPECT_EQ(pacer.forgiven_us(), 0u);
}

// Right under the allowed lag, at it and just over: only a lag beyond the
// limit is forgiven; up to it the machine runs on to make it up.
TEST(Pacing, OnlyALagBeyondTheLimitIsForgiven) {
    struct lag_case {
        std::uint64_t lag_us;
        bool reanchored;
    };
    const lag_case cases[] = {{99'999, false}, {100'000, false}, {100'001, true}};
    const clock_anchor anchor{2'000, 30'000};
    for (const lag_case& c : cases) {
        SCOPED_TRACE(c.lag_us);
        const pace_decision d = pace(anchor, 5'000, 33'000 + c.lag_us, 100'000);
        EXPECT_EQ(d.reanchored, c.reanchored);
        EXPECT_EQ(d.forgiven_us, c.reanchored ? c.lag_us : 0);
        EXPECT_EQ(d.sleep_until_wall_us, 33'000 + c.lag_us);
        EXPECT_EQ(d.anchor.virtual_us, c.reanchored ? 5'000u : 2'000u);
    }
}

TEST(Pacing, DueAndReachedAreInverse) {
    const clock_anchor anchor{7'000, 1'000'000};
    for (std::uint64_t v : {7'000ull, 8'500ull, 10'000'000ull})
        EXPECT_EQ(virtual_reached_us(anchor, wall_due_us(anchor, v)), v);
    EXPECT_EQ(wall_due_us(anchor, 0), 1'000'000u);  // before the anchor: due at once
    EXPECT_EQ(virtual_reached_us(anchor, 0), 7'000u);
}

// Sleeps overshoot by up to 200 us each, yet over a minute of 1 ms steps the
// machine clock stays within one step of the host's: each sleep aims at an
// absolute moment, so the overshoots do not add up.
TEST(Pacing, OversleepingDoesNotAccumulateDrift) {
    std::mt19937 random(42);
    std::uniform_int_distribution<std::uint64_t> overshoot_us(0, 200);
    clock_anchor anchor{0, 0};
    std::uint64_t wall_us = 0;
    std::uint64_t virtual_us = 0;
    bool reanchored = false;
    for (int step = 0; step < 60'000; ++step) {
        virtual_us += 1'000;
        wall_us += 30;  // the machine's own work in the step
        const pace_decision d = pace(anchor, virtual_us, wall_us, 100'000);
        anchor = d.anchor;
        reanchored = reanchored || d.reanchored;
        if (d.sleep_until_wall_us > wall_us) wall_us = d.sleep_until_wall_us + overshoot_us(random);
    }
    EXPECT_FALSE(reanchored);
    EXPECT_LE(wall_us - virtual_us, 1'000u);
}

TEST(Pacing, FramePeriodFromRefreshRate) {
    EXPECT_EQ(frame_period_us(60), 16'666u);
    EXPECT_EQ(frame_period_us(144), 6'944u);
    EXPECT_EQ(frame_period_us(0), 16'666u);  // unknown
    EXPECT_EQ(frame_period_us(5), 16'666u);  // implausible
    EXPECT_EQ(frame_period_us(1000), 16'666u);
}

// Asked at every step of a machine whose steps vary, the grid reaches one
// boundary a period, on the grid, whatever the steps' lengths.
TEST(Pacing, FrameBoundariesKeepToTheGrid) {
    frame_grid grid(frame_period_us(60));
    std::vector<std::uint64_t> reached_at;
    std::uint64_t now_us = 0;
    for (int step = 0; now_us < 1'010'000; ++step) {
        if (grid.reached(now_us)) reached_at.push_back(now_us);
        now_us += 300 + static_cast<std::uint64_t>(step % 7) * 450;
    }
    ASSERT_EQ(reached_at.size(), 61u);  // at 0, then one in each of the 60 periods
    for (std::size_t i = 1; i < reached_at.size(); ++i) {
        EXPECT_GE(reached_at[i], i * 16'666) << i;
        EXPECT_LT(reached_at[i], i * 16'666 + 3'000) << i;  // within one step of its boundary
    }
}

// A step of the clock across many boundaries (a mode switch, a stall) counts
// once: the next boundary is the first after it, still on the grid.
TEST(Pacing, ALongStepCostsOneFrame) {
    frame_grid grid(10'000);
    EXPECT_TRUE(grid.reached(0));
    EXPECT_EQ(grid.next_us(), 10'000u);
    EXPECT_FALSE(grid.reached(9'999));
    EXPECT_TRUE(grid.reached(75'000));
    EXPECT_EQ(grid.next_us(), 80'000u);
    EXPECT_FALSE(grid.reached(79'999));
    EXPECT_TRUE(grid.reached(80'000));
    EXPECT_EQ(grid.next_us(), 90'000u);
}

}  // namespace
