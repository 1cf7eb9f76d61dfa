// The PC speaker on the host's sound: SDL audio, 16-bit mono, buffers of
// about 512 samples, fed by the square-wave synthesiser.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <SDL.h>

#include "platform/host/observer.h"
#include "platform/sdl/speaker_synth.h"

namespace pc::sdl {

class speaker_output {
public:
    // Opens the host's default audio device and starts it (silent). Returns
    // null and sets *error when the host has no usable device, at once when
    // it shows no sign of sound at all (SDL_AUDIODRIVER set counts as one). Whatever the
    // audio libraries print while they search is kept off standard error.
    // watcher, when given, is told of each time the device takes samples.
    static std::unique_ptr<speaker_output> open(std::string* error, realtime::observer* watcher = nullptr);
    ~speaker_output();
    speaker_output(const speaker_output&) = delete;
    speaker_output& operator=(const speaker_output&) = delete;

    // The speaker turned to freq_hz (0: silent) at machine time at_us, which
    // falls on host time due_wall_us: the machine runs up to a frame ahead of
    // the host's clock, and a sound starts a lead after its host time, not
    // after the moment the machine happened to get there.
    void change(std::uint64_t at_us, int freq_hz, std::uint64_t due_wall_us);
    // Lets what is already scheduled play out (a stop and its fade, at most
    // a few tens of milliseconds), then stops the device.
    void finish();

    int rate_hz() const { return rate_hz_; }

private:
    speaker_output() = default;
    static void SDLCALL fill(void* self, Uint8* stream, int len);
    // Wakes the device's thread should it sleep in fill, and takes the
    // device's lock (which that sleep holds).
    void lock_device();

    SDL_AudioDeviceID device_ = 0;
    int rate_hz_ = 0;
    int buffer_samples_ = 512;
    std::unique_ptr<speaker_synth> synth_;
    // The audio clock between renders: the first sample of the last render
    // and the host time of that render (both under the device's lock).
    std::uint64_t render_sample_ = 0;
    std::uint64_t render_wall_us_ = 0;
    realtime::observer* watcher_ = nullptr;
    // While the speaker is silent and its last sound has been rendered, the
    // device's thread sleeps in fill until the machine changes the speaker
    // again (or the device closes): a silent device costs no wake-ups. Its
    // samples then stop, and the audio clock with them: the first change
    // after the sleep is placed from the render it wakes for.
    std::mutex wake_mutex_;
    std::condition_variable wake_;
    bool woken_ = false;    // under wake_mutex_
    bool closing_ = false;  // under wake_mutex_
};

}  // namespace pc::sdl
