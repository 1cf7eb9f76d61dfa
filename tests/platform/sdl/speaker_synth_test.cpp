// The speaker synthesiser, driven directly with timelines of speaker changes:
// its output is measured by its sound span, silent samples and zero crossings.
#include "platform/sdl/speaker_synth.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

namespace {

using pc::sdl::speaker_synth;

constexpr int rate_hz = 48'000;
constexpr std::uint64_t lead_samples = 960;  // the default 20 ms lead at 48 kHz

speaker_synth make_synth() {
    speaker_synth::settings s;
    s.rate_hz = rate_hz;
    return speaker_synth(s);
}

std::vector<std::int16_t> render(speaker_synth& synth, std::size_t count) {
    std::vector<std::int16_t> out(count);
    synth.render(out.data(), count);
    return out;
}

// The first and one past the last sample that sound, in [from, to).
struct span {
    std::size_t first = 0, end = 0;
    std::size_t length() const { return end - first; }
};
span sounding(const std::vector<std::int16_t>& s, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    span r;
    to = std::min(to, s.size());
    bool found = false;
    for (std::size_t i = from; i < to; ++i) {
        if (s[i] == 0) continue;
        if (!found) r.first = i;
        found = true;
        r.end = i + 1;
    }
    return r;
}

// Sign changes between successive non-zero samples in [from, to).
int zero_crossings(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
    int crossings = 0;
    int last_sign = 0;
    for (std::size_t i = from; i < to && i < s.size(); ++i) {
        const int sign = s[i] > 0 ? 1 : s[i] < 0 ? -1 : 0;
        if (sign == 0) continue;
        if (last_sign != 0 && sign != last_sign) ++crossings;
        last_sign = sign;
    }
    return crossings;
}

TEST(SpeakerSynth, FiveMillisecondToneLastsFiveMillisecondsToASample) {
    speaker_synth synth = make_synth();
    synth.change(1'000'000, 1000);
    synth.change(1'005'000, 0);
    const auto out = render(synth, 4800);
    const span tone = sounding(out);
    EXPECT_EQ(tone.first, lead_samples);  // placed one lead ahead of the audio clock
    EXPECT_NEAR(static_cast<double>(tone.length()), 240.0, 1.0);
    // 5 periods of 1000 Hz: two crossings each, less the one before the first.
    EXPECT_NEAR(zero_crossings(out, tone.first, tone.end), 9, 1);
    // Nothing but silence after the stop.
    EXPECT_EQ(sounding(out, tone.end).length(), 0u);
}

TEST(SpeakerSynth, WarbleKeepsItsStepsAndFrequencies) {
    speaker_synth synth = make_synth();
    // Four 20 ms steps alternating 500 Hz and 2000 Hz, stamped on the machine clock.
    const int steps[] = {500, 2000, 500, 2000};
    std::uint64_t at_us = 3'000'000;
    for (int hz : steps) {
        synth.change(at_us, hz);
        at_us += 20'000;
    }
    synth.change(at_us, 0);
    const auto out = render(synth, 9600);
    const span tone = sounding(out);
    EXPECT_EQ(tone.first, lead_samples);
    EXPECT_NEAR(static_cast<double>(tone.length()), 4 * 960.0, 1.0);
    for (int i = 0; i < 4; ++i) {
        const std::size_t from = tone.first + static_cast<std::size_t>(i) * 960;
        // 20 ms of 500 Hz is 10 periods, of 2000 Hz 40: two crossings each.
        EXPECT_NEAR(zero_crossings(out, from + 2, from + 958), steps[i] / 25, 2) << "step " << i;
    }
}

TEST(SpeakerSynth, RampsInAndOutWithoutClicks) {
    speaker_synth synth = make_synth();
    synth.change(0, 440);
    synth.change(50'000, 0);
    const auto out = render(synth, 4800);
    const span tone = sounding(out);
    // The first and last samples are small; the full level is reached inside.
    EXPECT_LT(std::abs(out[tone.first]), 500);
    EXPECT_LT(std::abs(out[tone.end - 1]), 500);
    int peak = 0;
    for (std::size_t i = tone.first; i < tone.end; ++i)
        peak = std::max(peak, std::abs(static_cast<int>(out[i])));
    EXPECT_GT(peak, 5'000);
}

// A stop stamped at 10 ms comes in only when the audio has run on to 62.5 ms
// (the machine stalled): it is played one lead after the audio clock, as any
// late change is.
TEST(SpeakerSynth, LateChangeIsPlayedOneLeadAhead) {
    speaker_synth synth = make_synth();
    synth.change(0, 1000);
    auto out = render(synth, 3000);
    synth.change(10'000, 0);
    const auto rest = render(synth, 2000);
    out.insert(out.end(), rest.begin(), rest.end());
    EXPECT_EQ(sounding(out).end, 3000 + lead_samples);
}

// A warble of 5 ms steps on a device that renders 512 samples (over 10 ms)
// at a time, as the wall clock reaches them. The machine stalls for 200 ms
// and its clock is let off; the steps after that keep their 5 ms, each with
// its own pitch, rather than crowding onto the next render.
TEST(SpeakerSynth, WarbleKeepsItsStepsAfterAStall) {
    speaker_synth synth = make_synth();
    std::vector<std::int16_t> out;
    const auto render_due = [&](std::uint64_t wall_us) {
        while (synth.rendered_samples() * 1'000'000 <= wall_us * rate_hz) {
            const auto buffer = render(synth, 512);
            out.insert(out.end(), buffer.begin(), buffer.end());
        }
    };
    constexpr int steps = 40;
    constexpr std::uint64_t step_us = 5'000, step_samples = 240;
    const auto step_hz = [](int k) { return k % 2 == 0 ? 500 : 2000; };
    std::uint64_t first_sample[2] = {};
    for (int phase = 0; phase < 2; ++phase) {
        const std::uint64_t stall_us = phase * 200'000;
        for (int k = phase * steps; k < (phase + 1) * steps; ++k) {
            const std::uint64_t at_us = static_cast<std::uint64_t>(k) * step_us;
            render_due(at_us + stall_us);
            if (k == phase * steps) first_sample[phase] = synth.rendered_samples() + lead_samples;
            synth.change(at_us, step_hz(k));
        }
    }
    render_due(2 * steps * step_us + 300'000);
    for (int phase = 0; phase < 2; ++phase) {
        for (int i = 0; i < steps; ++i) {
            const std::size_t from = first_sample[phase] + static_cast<std::size_t>(i) * step_samples;
            const int hz = step_hz(phase * steps + i);
            // 5 ms of 500 Hz is 2.5 periods, of 2000 Hz 10: two crossings each.
            EXPECT_NEAR(zero_crossings(out, from + 2, from + step_samples - 2), hz / 100, 2)
                << "phase " << phase << ", step " << i;
        }
    }
}

// The audio device's clock runs 1 % fast against the machine's: each beep
// after a silence re-anchors, so every one starts one lead after the machine
// asked for it instead of drifting away.
TEST(SpeakerSynth, ReanchorsAfterEachSilence) {
    speaker_synth synth = make_synth();
    const std::size_t samples_per_cycle = 101 * rate_hz / 1000;  // 101 ms of audio per 100 ms of machine time
    for (int i = 0; i < 30; ++i) {
        const std::uint64_t at_us = static_cast<std::uint64_t>(i) * 100'000;
        synth.change(at_us, 1000);
        synth.change(at_us + 5'000, 0);
        const auto out = render(synth, samples_per_cycle);
        const span beep = sounding(out);
        ASSERT_EQ(beep.first, lead_samples) << "beep " << i;
        EXPECT_NEAR(static_cast<double>(beep.length()), 240.0, 1.0) << "beep " << i;
    }
}

// The device's owner tells the audio clock between renders: a beep after a
// silence then starts one lead after the sample the device is at, not after
// the end of the last buffer rendered.
TEST(SpeakerSynth, AnchorsOnTheAudioClockBetweenRenders) {
    speaker_synth synth = make_synth();
    auto out = render(synth, 4096);  // rendered up to 4096; the device is still at 3700
    synth.change(0, 1000, 3700);
    synth.change(5'000, 0, 3700);
    const auto rest = render(synth, 4800);
    EXPECT_EQ(4096 + sounding(rest).first, 3700 + lead_samples);
    // Never earlier than what is rendered already, whatever the clock says.
    speaker_synth other = make_synth();
    render(other, 4096);
    other.change(0, 1000, 0);
    EXPECT_EQ(sounding(render(other, 4800)).first, 0u);
}

// A beep that follows another before the first one's stop has been played
// keeps its distance on the machine clock, to the sample.
TEST(SpeakerSynth, CloseBeepsKeepTheirSpacing) {
    speaker_synth synth = make_synth();
    synth.change(0, 1000);
    synth.change(5'000, 0);
    synth.change(8'000, 2000);  // 3 ms of silence, still ahead of the audio
    synth.change(13'000, 0);
    const auto out = render(synth, 4800);
    const span first = sounding(out, 0, lead_samples + 300);
    const span second = sounding(out, lead_samples + 300);
    EXPECT_EQ(second.first - first.first, 384u);  // 8 ms at 48 kHz
    EXPECT_NEAR(static_cast<double>(second.length()), 240.0, 1.0);
}

TEST(SpeakerSynth, SilentWithoutChangesAndForRepeatedSilence) {
    speaker_synth synth = make_synth();
    synth.change(0, 0);
    EXPECT_EQ(sounding(render(synth, 4800)).length(), 0u);
    EXPECT_FALSE(synth.sounding());
}

TEST(SpeakerSynth, TimerDivisorSetsThePitch) {
    EXPECT_NEAR(speaker_synth::pit_frequency_hz(1000), 1193182.0 / 1193, 1e-9);
    EXPECT_NEAR(speaker_synth::pit_frequency_hz(440), 1193182.0 / 2711, 1e-9);
    // Below 19 Hz the divisor no longer fits 16 bits and wraps, as on a PC.
    EXPECT_NEAR(speaker_synth::pit_frequency_hz(18), 1193182.0 / (66287 & 0xFFFF), 1e-9);
    EXPECT_EQ(speaker_synth::pit_frequency_hz(0), 0.0);
}

}  // namespace
