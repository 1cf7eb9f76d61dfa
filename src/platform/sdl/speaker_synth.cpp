// The PC speaker's square wave (see speaker_synth.h).
#include "platform/sdl/speaker_synth.h"

#include <algorithm>
#include <cmath>

namespace pc::sdl {

namespace {
constexpr double pit_clock_hz = 1'193'182.0;

// The share of [0, x) periods in which the square wave is high.
double high_time(double x) {
    const double whole = std::floor(x);
    return whole * 0.5 + std::min(x - whole, 0.5);
}
}  // namespace

double speaker_synth::pit_frequency_hz(int freq_hz) {
    if (freq_hz <= 0) return 0;
    // The divisor goes to the timer as 16 bits; 0 stands for 65536.
    std::uint32_t divisor = static_cast<std::uint32_t>(pit_clock_hz) / static_cast<std::uint32_t>(freq_hz);
    divisor &= 0xFFFF;
    if (divisor == 0) divisor = 0x10000;
    return pit_clock_hz / divisor;
}

speaker_synth::speaker_synth(const settings& s)
    : settings_(s), lead_samples_(s.lead_us * static_cast<std::uint64_t>(s.rate_hz) / 1'000'000) {
    settings_.ramp_samples = std::max(1, settings_.ramp_samples);
}

std::uint64_t speaker_synth::to_sample(std::uint64_t at_us) const {
    const std::uint64_t since_us = at_us > anchor_us_ ? at_us - anchor_us_ : 0;
    // Rounded to the nearest sample; 128-bit-free: since_us * rate fits 64 bits
    // for about 12 years of machine time past the anchor at 48 kHz.
    return anchor_sample_ + (since_us * static_cast<std::uint64_t>(settings_.rate_hz) + 500'000) / 1'000'000;
}

void speaker_synth::push(const event& e) {
    if (count_ == capacity) {
        // A flood of changes that the audio cannot keep up with: the newest
        // state wins over the one before it.
        queue_[(head_ + count_ - 1) % capacity] = e;
        return;
    }
    queue_[(head_ + count_) % capacity] = e;
    ++count_;
}

void speaker_synth::change(std::uint64_t at_us, int freq_hz, std::uint64_t heard_sample) {
    freq_hz = std::max(freq_hz, 0);
    if (freq_hz == last_hz_) return;
    const bool starting = last_hz_ == 0;
    last_hz_ = freq_hz;

    const std::uint64_t earliest = count_ > 0 ? std::max(position_, queued(count_ - 1).at_sample) : position_;
    const bool heard_silence = count_ == 0 && playing_hz_ == 0;
    // The lead is counted from the audio clock, but never from a sample
    // behind what is rendered already.
    const std::uint64_t anchor_at = std::max(heard_sample + lead_samples_, position_);
    std::uint64_t at_sample = anchored_ ? to_sample(at_us) : 0;
    // A sound after a silence re-anchors when the audio has played that
    // silence out, or when the old anchor would put it far beyond the lead
    // (the clocks drifted). Any change re-anchors when the old anchor puts it
    // where the audio has already been (the machine stalled and its clock
    // was let off): left as it was, every later change of the sound would
    // land late too and be played at the next render, losing its spacing.
    if (!anchored_ || heard_silence || at_sample < position_ ||
        (starting && at_sample > anchor_at + lead_samples_)) {
        anchored_ = true;
        anchor_us_ = at_us;
        anchor_sample_ = std::max(anchor_at, earliest);
        at_sample = anchor_sample_;
    }
    push({std::max(at_sample, earliest), pit_frequency_hz(freq_hz)});
}

double speaker_synth::gain_at(std::uint64_t sample) const {
    const double ramp = settings_.ramp_samples;
    double gain = std::min(1.0, static_cast<double>(sample - tone_start_ + 1) / ramp);
    // Fade out so that the last sound sample is the one before the stop.
    for (std::size_t i = 0; i < count_; ++i) {
        const event& e = queued(i);
        if (e.at_sample >= sample + static_cast<std::uint64_t>(settings_.ramp_samples)) break;
        if (e.freq_hz == 0) {
            gain = std::min(gain, static_cast<double>(e.at_sample - sample) / ramp);
            break;
        }
    }
    return gain;
}

void speaker_synth::render(std::int16_t* out, std::size_t count) {
    const double rate = settings_.rate_hz;
    for (std::size_t i = 0; i < count; ++i, ++position_) {
        while (count_ > 0 && queued(0).at_sample <= position_) {
            const double next_hz = queued(0).freq_hz;
            if (playing_hz_ == 0 && next_hz > 0) {
                tone_start_ = position_;
                phase_ = 0;
            }
            playing_hz_ = next_hz;
            head_ = (head_ + 1) % capacity;
            --count_;
        }
        if (playing_hz_ == 0) {
            out[i] = 0;
            continue;
        }
        // The wave averaged over the sample's span: edges that fall inside a
        // sample give it a value between the two levels, which keeps the
        // tone's pitch steady and aliasing low.
        const double step = playing_hz_ / rate;
        const double high = (high_time(phase_ + step) - high_time(phase_)) / step;
        const double value = (2 * high - 1) * gain_at(position_) * settings_.amplitude;
        out[i] = static_cast<std::int16_t>(std::lround(value));
        phase_ += step;
        phase_ -= std::floor(phase_);
    }
}

}  // namespace pc::sdl
