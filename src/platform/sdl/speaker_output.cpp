// The PC speaker on the host's sound (see speaker_output.h).
#include "platform/sdl/speaker_output.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "platform/host/host_clock.h"

namespace pc::sdl {

namespace {

// Standard error pointed at /dev/null for as long as it lives: the audio
// libraries report every device they fail to find there, in many lines.
class quiet_stderr {
public:
    quiet_stderr() {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null_fd >= 0) dup2(null_fd, STDERR_FILENO);
        if (null_fd >= 0) close(null_fd);
    }
    ~quiet_stderr() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    quiet_stderr(const quiet_stderr&) = delete;
    quiet_stderr& operator=(const quiet_stderr&) = delete;

private:
    int saved_ = -1;
};

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Whether the host shows any sign of sound: a driver asked for by name, a
// sound server's socket, an ALSA configuration of its own, or a sound card's
// device. Where there is none, SDL's search would load the libraries of every
// sound system it knows (some 3 MB) and wait on each, only to find nothing.
bool host_has_sound() {
    const char* asked = std::getenv("SDL_AUDIODRIVER");
    if (asked != nullptr && *asked != '\0') return true;
    const char* pulse_server = std::getenv("PULSE_SERVER");
    if (pulse_server != nullptr && *pulse_server != '\0') return true;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
        const std::string dir = runtime;
        if (exists(dir + "/pulse/native") || exists(dir + "/pipewire-0")) return true;
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && exists(std::string(home) + "/.asoundrc")) {
        return true;
    }
    if (exists("/etc/asound.conf") || exists("/run/pulse/native") || exists("/dev/dsp")) return true;
    DIR* cards = opendir("/dev/snd");
    if (cards == nullptr) return false;
    bool pcm = false;
    while (const dirent* entry = readdir(cards)) {
        if (std::strncmp(entry->d_name, "pcm", 3) == 0) {
            pcm = true;
            break;
        }
    }
    closedir(cards);
    return pcm;
}

}  // namespace

std::unique_ptr<speaker_output> speaker_output::open(std::string* error, realtime::observer* watcher) {
    if (!host_has_sound()) {
        *error = "no sound card or sound server was found";
        return nullptr;
    }
    auto out = std::unique_ptr<speaker_output>(new speaker_output());
    out->watcher_ = watcher;
    {
        quiet_stderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            *error = SDL_GetError();
            return nullptr;
        }
        SDL_AudioSpec want{};
        want.freq = 48'000;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 512;
        want.callback = &speaker_output::fill;
        want.userdata = out.get();
        SDL_AudioSpec have{};
        // The device may keep its own rate (44.1 kHz is common); the
        // synthesiser works at whatever rate it gets.
        out->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        if (out->device_ == 0) {
            *error = SDL_GetError();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return nullptr;
        }
        out->rate_hz_ = have.freq;
        out->buffer_samples_ = have.samples;
    }
    speaker_synth::settings s;
    s.rate_hz = out->rate_hz_;
    s.ramp_samples = out->rate_hz_ / 1000;  // 1 ms
    out->synth_ = std::make_unique<speaker_synth>(s);
    SDL_PauseAudioDevice(out->device_, 0);
    return out;
}

speaker_output::~speaker_output() {
    {
        const std::lock_guard<std::mutex> hold(wake_mutex_);
        closing_ = true;
    }
    wake_.notify_one();
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void SDLCALL speaker_output::fill(void* self, Uint8* stream, int len) {
    auto* out = static_cast<speaker_output*>(self);
    if (!out->synth_->sounding()) {
        // Nothing left to hear: sleep until the speaker changes.
        std::unique_lock<std::mutex> hold(out->wake_mutex_);
        out->wake_.wait(hold, [out] { return out->woken_ || out->closing_; });
        out->woken_ = false;
    }
    out->render_sample_ = out->synth_->rendered_samples();
    out->render_wall_us_ = realtime::wall_now_us();
    if (out->watcher_ != nullptr) {
        out->watcher_->audio_rendered(out->render_sample_, out->render_wall_us_, out->rate_hz_);
    }
    out->synth_->render(reinterpret_cast<std::int16_t*>(stream), static_cast<std::size_t>(len) / 2);
}

void speaker_output::lock_device() {
    {
        const std::lock_guard<std::mutex> hold(wake_mutex_);
        woken_ = true;
    }
    wake_.notify_one();
    SDL_LockAudioDevice(device_);
}

void speaker_output::change(std::uint64_t at_us, int freq_hz, std::uint64_t due_wall_us) {
    lock_device();
    // The device plays on between its calls for samples: the sample it is
    // at now is about as far past the last render's first one as the time
    // since then (at most two buffers, should the calls stop). The change is
    // heard from the sample the device will be at when its moment comes.
    const std::uint64_t wall_us = realtime::wall_now_us();
    const std::uint64_t since_us = std::min(
        wall_us - render_wall_us_, 2 * static_cast<std::uint64_t>(buffer_samples_) * 1'000'000 / rate_hz_);
    const std::uint64_t ahead_us = due_wall_us > wall_us ? due_wall_us - wall_us : 0;
    const std::uint64_t heard =
        render_sample_ + (since_us + ahead_us) * static_cast<std::uint64_t>(rate_hz_) / 1'000'000;
    synth_->change(at_us, freq_hz, heard);
    SDL_UnlockAudioDevice(device_);
}

void speaker_output::finish() {
    if (device_ == 0) return;
    // The stop is scheduled one lead ahead; give it that long and a little
    // more to be heard, so the program's end does not click.
    const std::uint64_t give_up_us = realtime::wall_now_us() + 60'000;
    for (;;) {
        lock_device();
        const bool sounding = synth_->sounding();
        SDL_UnlockAudioDevice(device_);
        if (!sounding || realtime::wall_now_us() >= give_up_us) break;
        realtime::sleep_until_wall_us(realtime::wall_now_us() + 5'000);
    }
    {
        const std::lock_guard<std::mutex> hold(wake_mutex_);
        closing_ = true;  // no more sleeps: the pause takes the device's lock
    }
    wake_.notify_one();
    SDL_PauseAudioDevice(device_, 1);
}

}  // namespace pc::sdl
