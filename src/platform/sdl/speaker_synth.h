// The PC speaker's square wave, synthesised from the speaker changes stamped
// on the machine clock. Pure: it knows no audio device and reads no clock;
// the audio callback pulls samples from it and the machine pushes changes in
// (the caller keeps the two apart with a lock).
//
// Changes are placed on the audio clock relative to an anchor: the first
// change after a silence that the audio has already played is anchored a
// fixed lead ahead of the samples rendered so far, and every later change
// keeps its distance on the machine clock from that one. So a 5 ms tone lasts
// 5 ms to within a sample and a warble keeps its steps, while each new sound
// after a silence re-anchors and the two clocks never drift apart. A change
// that the anchor would place where the audio has already been (the machine
// stalled) re-anchors as well, sounding or not.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc::sdl {

class speaker_synth {
public:
    struct settings {
        int rate_hz = 48'000;
        // How far ahead of the samples already rendered a sound starts.
        std::uint64_t lead_us = 20'000;
        // Samples over which the wave fades in at a start and out at a stop.
        int ramp_samples = 48;
        std::int16_t amplitude = 6'000;
    };

    explicit speaker_synth(const settings& s);

    // The speaker turned to freq_hz (0: silent) at machine time at_us. Times
    // never go backwards. A change whose place has already been rendered is
    // played one lead ahead of the audio clock, as a start is, and the changes
    // after it keep their distance from it. heard_sample is the audio clock
    // now: the sample the device is about at, which moves on smoothly between
    // two renders (the device's owner estimates it); without it, the samples
    // rendered so far.
    void change(std::uint64_t at_us, int freq_hz, std::uint64_t heard_sample);
    void change(std::uint64_t at_us, int freq_hz) { change(at_us, freq_hz, position_); }

    // Renders the next count samples (mono, signed 16-bit).
    void render(std::int16_t* out, std::size_t count);

    // Samples rendered so far: the audio clock.
    std::uint64_t rendered_samples() const { return position_; }
    // Whether anything can still be heard: a tone plays or a change waits.
    bool sounding() const { return playing_hz_ > 0 || count_ > 0; }
    int rate_hz() const { return settings_.rate_hz; }

    // The tone a PC speaker makes for sound(freq_hz): the timer divides its
    // 1193182 Hz clock by a 16-bit whole number.
    static double pit_frequency_hz(int freq_hz);

private:
    struct event {
        std::uint64_t at_sample;
        double freq_hz;  // 0: silence
    };
    static constexpr std::size_t capacity = 1024;

    std::uint64_t to_sample(std::uint64_t at_us) const;
    void push(const event& e);
    const event& queued(std::size_t i) const { return queue_[(head_ + i) % capacity]; }
    double gain_at(std::uint64_t sample) const;

    settings settings_;
    std::uint64_t lead_samples_;

    // The anchor: machine time anchor_us falls on audio sample anchor_sample_.
    bool anchored_ = false;
    std::uint64_t anchor_us_ = 0;
    std::uint64_t anchor_sample_ = 0;
    int last_hz_ = 0;  // the latest change pushed in

    event queue_[capacity] = {};
    std::size_t head_ = 0;
    std::size_t count_ = 0;

    std::uint64_t position_ = 0;
    double playing_hz_ = 0;
    std::uint64_t tone_start_ = 0;  // sample at which the sounding tone began
    double phase_ = 0;              // in periods, 0 to 1; high for the first half
};

}  // namespace pc::sdl
