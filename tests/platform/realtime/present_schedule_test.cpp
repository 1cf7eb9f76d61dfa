// When a real-time backend presents and takes keys in: the schedule on the
// machine clock that the window and the page follow alike.
#include "platform/host/present_schedule.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace {

using pc::realtime::present_schedule;

constexpr std::uint64_t period_us = 16'666;

// The deadlines at which the schedule presents, asked at every deadline it
// names from from_us until to_us.
std::vector<std::uint64_t> presents(present_schedule& s, std::uint64_t from_us, std::uint64_t to_us) {
    std::vector<std::uint64_t> at;
    for (std::uint64_t now_us = from_us; now_us < to_us; now_us = s.next_deadline_us(now_us, false)) {
        if (s.on_deadline(now_us)) at.push_back(now_us);
    }
    return at;
}

TEST(PresentSchedule, AKeysWholeEffectIsPresentedWhenTheProgramNextLooksForInput) {
    present_schedule s(period_us);
    ASSERT_TRUE(s.on_deadline(0));     // the first frame
    EXPECT_FALSE(s.drawing_paused());  // no key: a poll presents nothing
    EXPECT_EQ(s.key_entered(2'000), 2'000 + present_schedule::key_effect_limit_us);
    // A second key before that present is shown by it: no deadline of its own.
    EXPECT_EQ(s.key_entered(3'000), 0u);
    EXPECT_TRUE(s.effect_pending());
    // A frame boundary while the effect is drawn shows none of it, however
    // long the drawing takes.
    EXPECT_FALSE(s.on_deadline(period_us));
    EXPECT_TRUE(s.effect_pending());
    // The program looks for the next key: the effect is drawn, shown once.
    EXPECT_TRUE(s.drawing_paused());
    EXPECT_FALSE(s.effect_pending());
    EXPECT_FALSE(s.drawing_paused());
    EXPECT_EQ(presents(s, period_us + 1, 3 * period_us), (std::vector<std::uint64_t>{2 * period_us}));
    // After the present, the next key has its own again.
    EXPECT_EQ(s.key_entered(40'000), 40'000 + present_schedule::key_effect_limit_us);
}

TEST(PresentSchedule, AProgramThatLooksForNoInputHasTheEffectShownAtTheLimit) {
    present_schedule s(period_us);
    s.on_deadline(0);
    const std::uint64_t due_us = s.key_entered(1'000);
    const std::vector<std::uint64_t> shown = presents(s, 1'000, due_us + 2 * period_us);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), due_us);  // no frame before it
    EXPECT_FALSE(s.effect_pending());
    EXPECT_EQ(shown.size(), 3u);  // then the frames again
}

TEST(PresentSchedule, APresentInTheKeyWaitShowsThePendingKey) {
    present_schedule s(period_us);
    s.on_deadline(0);
    s.key_entered(1'000);
    s.presented_in_key_wait();
    EXPECT_EQ(s.next_deadline_us(1'500, false), period_us);
    EXPECT_EQ(presents(s, 1'500, 20'000), (std::vector<std::uint64_t>{period_us}));
}

TEST(PresentSchedule, OneKeyboardChangeAMillisecond) {
    present_schedule s(period_us);
    s.on_deadline(0);
    EXPECT_EQ(s.change_taken(4'000, true), 4'000 + present_schedule::key_spacing_us);
    EXPECT_TRUE(s.keys_held());
    // The next change's millisecond is a deadline only while more wait.
    EXPECT_EQ(s.next_deadline_us(4'200, true), 5'000u);
    EXPECT_EQ(s.next_deadline_us(4'200, false), period_us);
    s.on_deadline(4'900);
    EXPECT_TRUE(s.keys_held());
    s.on_deadline(5'000);
    EXPECT_FALSE(s.keys_held());
    EXPECT_EQ(s.change_taken(5'000, false), 0u);
    s.release_keys();  // a key read: the program sees nothing meanwhile
    EXPECT_FALSE(s.keys_held());
}

TEST(PresentSchedule, DeadlinesMoveOn) {
    present_schedule s(period_us);
    s.on_deadline(0);
    // A deadline asked at or past the next boundary is still after now.
    EXPECT_GT(s.next_deadline_us(period_us * 3, false), period_us * 3);
    EXPECT_EQ(s.frame_period_us(), period_us);
}

}  // namespace
