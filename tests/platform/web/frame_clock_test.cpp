// The page's frame clock: what it reads in and between animation frames,
// and how the page waits for a moment on it.
#include "platform/web/frame_clock.h"

#include <gtest/gtest.h>

namespace {

using pc::web::frame_clock;

constexpr std::uint64_t period_us = 16'666;

TEST(FrameClock, ReadsAFramePastTheFramesStartThenTheHostsOwn) {
    frame_clock clock(period_us);
    EXPECT_EQ(clock.now_us(5'000), 5'000u);  // no frame yet
    clock.frame_began(100'000);
    EXPECT_EQ(clock.now_us(100'400), 116'666u);
    EXPECT_EQ(clock.now_us(116'666), 116'666u);
    EXPECT_EQ(clock.now_us(120'000), 120'000u);
    // A frame whose start the page hears late never takes the clock back.
    clock.frame_began(90'000);
    EXPECT_EQ(clock.now_us(100'000), 116'666u);
}

TEST(FrameClock, WaitsForTheNextFrameUpToAFrameAheadElseOnATimer) {
    frame_clock clock(period_us);
    clock.frame_began(100'000);  // the clock reads 116'666 until the host gets there
    struct case_ {
        std::uint64_t until_us, host_us;
        bool for_frame;
        std::uint64_t timer_us;
    };
    const case_ cases[] = {
        {116'666, 100'500, false, 0},        // come: no wait
        {110'000, 100'500, false, 0},        // passed
        {116'667, 100'500, true, 1},         // just ahead: the next frame
        {133'332, 100'500, true, 16'666},    // a frame ahead: still the next frame
        {133'333, 100'500, false, 1},        // further: a timer to a frame short of it
        {500'000, 100'500, false, 366'668},  // a long wait
        {150'000, 140'000, true, 10'000},    // between frames, on the host's clock
    };
    for (const case_& c : cases) {
        const frame_clock::wait wait = clock.wait_until(c.until_us, c.host_us);
        EXPECT_EQ(wait.for_frame, c.for_frame) << c.until_us << " at " << c.host_us;
        EXPECT_EQ(wait.timer_us, c.timer_us) << c.until_us << " at " << c.host_us;
    }
}

TEST(FrameClock, AFramesWaitBringsTheNextBoundaryDueOnASteadyDisplay) {
    // The machine's boundaries a period apart, the display's frames too, at
    // another phase: each frame finds one boundary due, and the next one a
    // frame wait away.
    frame_clock clock(period_us);
    std::uint64_t boundary_us = 107'000;
    for (std::uint64_t frame_us = 100'000; frame_us < 1'000'000; frame_us += period_us) {
        clock.frame_began(frame_us);
        const std::uint64_t host_us = frame_us + 300;
        ASSERT_LE(boundary_us, clock.now_us(host_us)) << frame_us;
        boundary_us += period_us;
        const frame_clock::wait wait = clock.wait_until(boundary_us, host_us);
        ASSERT_TRUE(wait.for_frame) << frame_us;
    }
}

}  // namespace
