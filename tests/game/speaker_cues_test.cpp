// The speaker cues as the machine's trace records them: the tones, their
// lengths, and the silence each cue leaves behind.
#include "effects/speaker_cues.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/startup.h"
#include "effects/star_field.h"
#include "game_test_support.h"
#include "platform/graphics.h"
#include "state/program_state.h"

namespace driftkey {

namespace {

using game_test::tone_change;

// Plays cue on a VGA screen with 300 stars and returns the speaker changes.
std::vector<tone_change> changes_of(const std::function<void()>& cue) {
    game_test::scratch_dir dir;
    const pc::sim::result run = game_test::run_inside(game_test::machine_options(pc::adapter::vga, dir), [&] {
        game_test::open_screen(game_test::vga_screen);
        cue();
    });
    EXPECT_EQ(run.status, 0);
    return game_test::speaker_changes(run.trace);
}

// Each sound or nosound call costs the machine 20 us on top of the delay.
constexpr std::uint64_t speaker_call_us = 20;

struct warble_case {
    const char* cue_name;
    std::function<void()> cue;
    int times;
    int high_hz;
    int low_hz;
};

TEST(SpeakerCues, WarblesAlternateTenMillisecondTonesThenFallSilent) {
    const warble_case cases[] = {
        {"sound_line_lost", sound_line_lost, 15, 900, 810},
        {"sound_wrong_key", sound_wrong_key, 5, 300, 150},
    };
    for (const warble_case& c : cases) {
        SCOPED_TRACE(c.cue_name);
        const std::vector<tone_change> changes = changes_of(c.cue);
        EXPECT_EQ(changes.size(), static_cast<std::size_t>(2 * c.times + 1));
        if (changes.size() != static_cast<std::size_t>(2 * c.times + 1)) continue;
        for (int i = 0; i < 2 * c.times; ++i) {
            EXPECT_EQ(changes[i].freq_hz, i % 2 == 0 ? c.high_hz : c.low_hz) << "tone " << i;
            // No twinkle between the tones: each lasts exactly its 10 ms.
            EXPECT_EQ(changes[i + 1].at_us - changes[i].at_us, 10000 + speaker_call_us) << "tone " << i;
        }
        EXPECT_EQ(changes.back().freq_hz, 0) << "the cue ends silent";
    }
}

TEST(SpeakerCues, ClickHoldsItsFirstToneForFifteenTwinkles) {
    const std::vector<tone_change> changes = changes_of([] { sound_key_click(star_count); });
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].freq_hz, 300);
    EXPECT_EQ(changes[1].freq_hz, 250);
    EXPECT_EQ(changes[2].freq_hz, 0);
    // A twinkle costs 500 us of machine time: 5 ms and 15 twinkles.
    EXPECT_EQ(changes[1].at_us - changes[0].at_us, 5000 + 15 * 500 + speaker_call_us);
    EXPECT_EQ(changes[2].at_us - changes[1].at_us, 5000 + speaker_call_us);
}

TEST(SpeakerCues, EveryCueEndsSilentWhenAnotherFollowsAtOnce) {
    const std::vector<tone_change> changes = changes_of([] {
        sound_wrong_key();
        sound_key_click(star_count);
        sound_line_lost();
    });
    int silences = 0;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        if (changes[i].freq_hz == 0) {
            ++silences;
            // A silence is followed by a new cue's first tone or by nothing.
            if (i + 1 < changes.size()) {
                EXPECT_TRUE(changes[i + 1].freq_hz == 300 || changes[i + 1].freq_hz == 900) << i;
            }
        }
    }
    EXPECT_EQ(silences, 3);
    EXPECT_EQ(changes.back().freq_hz, 0);
}

}  // namespace

}  // namespace driftkey
