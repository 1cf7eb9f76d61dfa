// driftkey-bench: workloads on the real-time machine in a window, for the
// figures of `make bench` (bench/run drives it under Xvfb):
//   wait-text            the text screen waiting in a key read (cursor blinking)
//   wait-stars           the VGA screen waiting for a key as the game does,
//                        polling the keyboard and twinkling a star per turn
//   wait-stars-muted     the same without sound (the --mute of driftkey)
//   drift SECONDS        the same twinkling for SECONDS of host time; prints
//                        the machine clock's drift against the host's
//   latency COUNT        twinkling, and each key typed drawn on the screen;
//                        prints the time from each key's host event to the
//                        present that first shows it, median and 99th percentile
//   speaker SECONDS RAW  cues of two 40 ms tones (1000 Hz, then 500 Hz) at
//                        uneven gaps while the stars twinkle, for SECONDS of
//                        host time; then reads RAW, what SDL's disk audio
//                        driver wrote of them (48 kHz, 16-bit mono), and
//                        prints how long each tone lasted in it and how long
//                        after its call each cue began
//   game COUNTERS TOP BOTTOM [ARGS...]
//                        the whole game (ARGS its command line); keeps the
//                        count of presents in the file COUNTERS as it goes, and
//                        at the end prints the time from each key's arrival
//                        to the first present whose picture differs from the
//                        one at the key in rows TOP to BOTTOM (the echo row,
//                        the keyboard), median and 95th percentile
// The wait modes and the game run until SIGTERM or the window is closed.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "app/startup.h"
#include "effects/star_field.h"
#include "platform/bios.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "platform/realtime/realtime.h"
#include "platform/record.h"
#include "platform/speaker.h"
#include "progress/keeper.h"
#include "state/program_state.h"

// The harness drives the game's own functions and state.
using namespace driftkey;

namespace {

constexpr std::int16_t vga_stars = 300;

// Opens VGA graphics and scatters the stars, as start-up does.
void open_star_screen() {
    pc::registerbgidriver(pc::EGAVGA_driver);
    pc::registerbgifont(pc::triplex_font);
    int driver = pc::VGA, mode = pc::VGAHI;
    pc::initgraph(&driver, &mode, "");
    if (pc::graphresult() != pc::grOk) pc::fatal("driftkey-bench: graphics did not open", 3);
    max_x = static_cast<std::int16_t>(pc::getmaxx());
    max_y = static_cast<std::int16_t>(pc::getmaxy());
    max_color = static_cast<std::int16_t>(pc::getmaxcolor());
    scatter_stars(vga_stars);
}

// Keys' host event times in buffer order, and the presents that show them.
class latency_watch final : public pc::realtime::observer {
public:
    void key_pushed(std::uint16_t, bool accepted, std::uint64_t event_wall_us) override {
        if (accepted) queued_.push_back(event_wall_us);
    }
    void presented(std::uint64_t wall_us) override {
        ++presents;
        if (drawn_event_us_ == 0) return;
        samples_ms.push_back((static_cast<double>(wall_us) - static_cast<double>(drawn_event_us_)) / 1000.0);
        drawn_event_us_ = 0;
    }
    // The key taken from the buffer has been drawn: the next present shows it.
    void key_drawn() {
        if (queued_.empty()) return;
        drawn_event_us_ = queued_.front();
        queued_.pop_front();
    }
    std::vector<double> samples_ms;
    long presents = 0;

private:
    std::deque<std::uint64_t> queued_;
    std::uint64_t drawn_event_us_ = 0;
};

// The whole game watched from outside: presents counted in a shared file
// (bench/run reads it while the game runs, at no cost to the game), and each
// key's effect found by comparing the picture in a band of rows with the one
// when the key was taken in, timed from that moment (the X server's delivery
// of the key before it is not in the figure). A star's twinkle changes one pixel, a drawn character or
// a lit key many: fewer than min_changed_px changed pixels is not the effect.
class game_watch final : public pc::realtime::observer {
public:
    static constexpr int min_changed_px = 6;

    game_watch(const char* counters_path, int top, int bottom) : top_(top), bottom_(bottom) {
        const int fd = open(counters_path, O_RDWR | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0 && ftruncate(fd, sizeof(counters)) == 0) {
            void* at = mmap(nullptr, sizeof(counters), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (at != MAP_FAILED) shared_ = static_cast<counters*>(at);
        }
        if (fd >= 0) close(fd);
        if (shared_ == nullptr) shared_ = &local_;
    }
    void key_pushed(std::uint16_t word, bool accepted, std::uint64_t event_wall_us) override {
        (void)event_wall_us;  // whole milliseconds: too coarse for what is measured here
        // Enter's effect is a new line somewhere else, and a space's only an
        // underline that the game moves when it next looks for a key; a key
        // while one is still unseen is left out, so that the two are not
        // confused.
        const int character = word & 0xFF;
        if (!accepted || character == '\r' || character == ' ' || pending_) return;
        const pc::framebuffer& fb = pc::the_machine().fb;
        const int top = std::clamp(top_, 0, fb.height - 1), bottom = std::clamp(bottom_, top, fb.height - 1);
        band_.assign(fb.pixels + top * fb.width, fb.pixels + (bottom + 1) * fb.width);
        band_top_ = top;
        pending_ = true;
        key_wall_us_ = pc::realtime::wall_now_us();
    }
    void presented(std::uint64_t wall_us) override {
        if (++shared_->presents == 1) first_present_ms = ms_since_start();
        if (!pending_) return;
        if (wall_us - key_wall_us_ > give_up_us) {
            ++unseen;
            pending_ = false;
            return;
        }
        const pc::framebuffer& fb = pc::the_machine().fb;
        const std::uint8_t* now = fb.pixels + band_top_ * fb.width;
        const std::size_t n = std::min(band_.size(), static_cast<std::size_t>(fb.width) * fb.height);
        int changed = 0;
        for (std::size_t i = 0; i < n && changed < min_changed_px; ++i) changed += now[i] != band_[i];
        if (changed < min_changed_px) return;
        samples_ms.push_back((static_cast<double>(wall_us) - static_cast<double>(key_wall_us_)) / 1000.0);
        pending_ = false;
    }
    std::vector<double> samples_ms;
    int unseen = 0;  // keys whose effect did not show within give_up_us
    // From the start, as DRIFTKEY_BENCH_START_NS gives it (calendar time in
    // nanoseconds, taken just before the program was started), to the first
    // present; negative without it.
    double first_present_ms = -1;

private:
    static constexpr std::uint64_t give_up_us = 500'000;
    static double ms_since_start() {
        const char* start = std::getenv("DRIFTKEY_BENCH_START_NS");
        if (start == nullptr) return -1;
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        const double now_ns = static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
        return (now_ns - std::atof(start)) / 1e6;
    }
    struct counters {
        std::uint64_t presents;
    };
    counters local_{};
    counters* shared_ = nullptr;
    int top_, bottom_;
    std::vector<std::uint8_t> band_;
    int band_top_ = 0;
    bool pending_ = false;
    std::uint64_t key_wall_us_ = 0;
};

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const std::size_t i =
        std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

int wait_text() {
    pc::clrscr();
    pc::printf("driftkey-bench: the text screen waits for a key.\n");
    for (;;) pc::bioskey(0);
}

int wait_stars() {
    open_star_screen();
    for (;;) {
        while (pc::kbhit() == 0) twinkle_star(vga_stars);
        pc::bioskey(0);
    }
}

int drift(double seconds) {
    open_star_screen();
    const pc::machine& m = pc::the_machine();
    const std::uint64_t wall0 = pc::realtime::wall_now_us();
    const std::uint64_t virtual0 = m.now_us;
    double worst_ahead_ms = 0, worst_behind_ms = 0;
    std::uint64_t next_sample_us = virtual0;
    long twinkles = 0;
    for (;;) {
        twinkle_star(vga_stars);
        ++twinkles;
        if (m.now_us < next_sample_us) continue;
        next_sample_us += 100'000;
        const std::uint64_t wall = pc::realtime::wall_now_us();
        const double lead_ms =
            (static_cast<double>(m.now_us - virtual0) - static_cast<double>(wall - wall0)) / 1000.0;
        worst_ahead_ms = std::max(worst_ahead_ms, lead_ms);
        worst_behind_ms = std::max(worst_behind_ms, -lead_ms);
        if (static_cast<double>(wall - wall0) >= seconds * 1e6) break;
    }
    const double wall_s = static_cast<double>(pc::realtime::wall_now_us() - wall0) / 1e6;
    const double virtual_s = static_cast<double>(m.now_us - virtual0) / 1e6;
    std::fprintf(stderr,
                 "drift: %.3f s of machine time in %.3f s of host time: %+.4f %%; "
                 "at most %.2f ms ahead, %.2f ms behind; %.0f twinkles a second\n",
                 virtual_s, wall_s, (virtual_s - wall_s) / wall_s * 100, worst_ahead_ms, worst_behind_ms,
                 static_cast<double>(twinkles) / wall_s);
    return 0;
}

int latency(latency_watch& watch, std::size_t count) {
    open_star_screen();
    pc::printf("ready\n");
    watch.presents = 0;
    char shown[2] = {0, 0};
    const std::uint64_t wall0 = pc::realtime::wall_now_us();
    while (watch.samples_ms.size() < count) {
        while (pc::kbhit() == 0) twinkle_star(vga_stars);
        const int word = pc::bioskey(0);
        // The typed character, large, in the top left corner.
        pc::setfillstyle(pc::SOLID_FILL, pc::BLACK);
        pc::bar(0, 0, 63, 31);
        pc::setcolor(pc::WHITE);
        pc::settextstyle(pc::DEFAULT_FONT, pc::HORIZ_DIR, 4);
        shown[0] = static_cast<char>(word & 0x7F);
        pc::outtextxy(0, 0, shown);
        watch.key_drawn();
    }
    const double wall_s = static_cast<double>(pc::realtime::wall_now_us() - wall0) / 1e6;
    std::fprintf(
        stderr,
        "latency: %zu keys: median %.2f ms, 99th percentile %.2f ms, worst %.2f ms; %.1f presents a second\n",
        watch.samples_ms.size(), percentile(watch.samples_ms, 0.5), percentile(watch.samples_ms, 0.99),
        percentile(watch.samples_ms, 1.0), static_cast<double>(watch.presents) / wall_s);
    return 0;
}

// When the audio device took which samples, told on its thread: a slot is
// filled before the count that publishes it.
class speaker_watch : public pc::realtime::observer {
public:
    struct fill {
        std::uint64_t first_sample, wall_us;
    };
    void audio_rendered(std::uint64_t first_sample, std::uint64_t wall_us, int rate_hz) override {
        const std::size_t n = count_.load(std::memory_order_relaxed);
        if (n == fills_.size()) return;
        fills_[n] = {first_sample, wall_us};
        rate_hz_.store(rate_hz, std::memory_order_relaxed);
        count_.store(n + 1, std::memory_order_release);
    }
    // The host time at which the device took sample n; 0 when unknown.
    std::uint64_t taken_wall_us(std::uint64_t n) const {
        const std::size_t count = count_.load(std::memory_order_acquire);
        const int rate = rate_hz_.load(std::memory_order_relaxed);
        for (std::size_t i = count; i-- > 0;) {
            if (fills_[i].first_sample > n) continue;
            return fills_[i].wall_us +
                   (n - fills_[i].first_sample) * 1'000'000 / static_cast<std::uint64_t>(rate);
        }
        return 0;
    }

private:
    std::vector<fill> fills_ = std::vector<fill>(1 << 17);  // 20 minutes of fills
    std::atomic<std::size_t> count_{0};
    std::atomic<int> rate_hz_{1};
};

// The host time of each cue's first sound() call.
std::vector<std::uint64_t> cue_call_wall_us;

// From each cue's call to the first sample of its burst. Bursts and calls
// pair up in order; a cue called as the run ended may have no burst.
void report_onsets(const std::vector<std::size_t>& burst_starts, const speaker_watch& watch) {
    std::vector<double> onset_ms;
    for (std::size_t i = 0; i < burst_starts.size() && i < cue_call_wall_us.size(); ++i) {
        const std::uint64_t taken_us = watch.taken_wall_us(burst_starts[i]);
        if (taken_us == 0) continue;
        onset_ms.push_back((static_cast<double>(taken_us) - static_cast<double>(cue_call_wall_us[i])) /
                           1000.0);
    }
    if (onset_ms.empty()) {
        std::fprintf(stderr, "speaker: no cue's onset was seen\n");
        return;
    }
    std::fprintf(stderr, "speaker: onset after the call: %zu cues: median %.2f ms, from %.2f to %.2f ms\n",
                 onset_ms.size(), percentile(onset_ms, 0.5), percentile(onset_ms, 0.0),
                 percentile(onset_ms, 1.0));
}

// The tones' lengths in what the audio device was given: each burst of sound
// and the edge in it where the half-period doubles (1000 Hz to 500 Hz); and
// each burst's onset after its cue's call: the time the device took its
// first sample.
void report_tones(const char* raw_path, int rate_hz, const speaker_watch& watch) {
    std::FILE* raw = std::fopen(raw_path, "rb");
    if (raw == nullptr) {
        std::fprintf(stderr, "speaker: %s cannot be read\n", raw_path);
        return;
    }
    std::vector<std::int16_t> samples;
    std::int16_t buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 2, std::size(buffer), raw)) > 0;) {
        samples.insert(samples.end(), buffer, buffer + got);
    }
    std::fclose(raw);
    const double ms_per_sample = 1000.0 / rate_hz;
    std::vector<double> high_ms, low_ms;
    std::vector<std::size_t> burst_starts;
    const std::size_t quiet = static_cast<std::size_t>(rate_hz / 200);  // 5 ms of silence ends a burst
    for (std::size_t i = 0; i < samples.size();) {
        if (samples[i] == 0) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        std::size_t last = i, edge = 0, last_crossing = i;
        for (std::size_t zeros = 0; i < samples.size() && zeros < quiet; ++i) {
            zeros = samples[i] == 0 ? zeros + 1 : 0;
            if (samples[i] != 0) last = i;
            if (i > start && (samples[i] >= 0) != (samples[i - 1] >= 0) && samples[i] != 0) {
                // A half-period half as long again as 1000 Hz's: the low tone began.
                const double half_ms = static_cast<double>(i - last_crossing) * ms_per_sample;
                if (edge == 0 && half_ms > 0.75) edge = last_crossing;
                last_crossing = i;
            }
        }
        if (edge == 0) continue;
        burst_starts.push_back(start);
        high_ms.push_back(static_cast<double>(edge - start) * ms_per_sample);
        low_ms.push_back(static_cast<double>(last + 1 - edge) * ms_per_sample);
    }
    if (high_ms.empty()) {
        std::fprintf(stderr, "speaker: no cue found in %s (%zu samples)\n", raw_path, samples.size());
        return;
    }
    std::fprintf(
        stderr,
        "speaker: %zu cues; the 40 ms high tone lasted %.2f to %.2f ms, the 40 ms low tone %.2f to "
        "%.2f ms (median %.2f and %.2f; edges found to half a period, 0.5 ms)\n",
        high_ms.size(), *std::min_element(high_ms.begin(), high_ms.end()),
        *std::max_element(high_ms.begin(), high_ms.end()), *std::min_element(low_ms.begin(), low_ms.end()),
        *std::max_element(low_ms.begin(), low_ms.end()), percentile(high_ms, 0.5), percentile(low_ms, 0.5));
    report_onsets(burst_starts, watch);
}

int speaker(double seconds) {
    open_star_screen();
    const std::uint64_t wall0 = pc::realtime::wall_now_us();
    int cue = 0;
    while (static_cast<double>(pc::realtime::wall_now_us() - wall0) < seconds * 1e6) {
        // Gaps of 150 to 450 ms of twinkling, so that cues start on every
        // phase of a frame and of the audio's buffers.
        const std::uint64_t next_us =
            pc::the_machine().now_us + 150'000 + static_cast<std::uint64_t>(cue % 7) * 43'000;
        while (pc::the_machine().now_us < next_us) twinkle_star(vga_stars);
        cue_call_wall_us.push_back(pc::realtime::wall_now_us());
        pc::sound(1000);
        pc::delay(40);
        pc::sound(500);
        pc::delay(40);
        pc::nosound();
        ++cue;
    }
    return 0;
}

// The real-time machine in a window, watched by watcher; null (with a line
// saying why) when no window opens.
std::unique_ptr<pc::backend> open_machine(pc::realtime::observer* watcher,
                                          progress::history_keeper* keeper = nullptr, bool mute = false) {
    std::string why;
    pc::realtime::options opts;
    opts.require_window = true;
    opts.mute = mute;
    opts.why_no_window = &why;
    opts.watcher = watcher;
    std::unique_ptr<pc::backend> host = pc::realtime::open_backend(opts);
    if (host == nullptr) {
        std::fprintf(stderr, "driftkey-bench: no window: %s\n", why.c_str());
        return nullptr;
    }
    pc::machine_config config = pc::realtime::host_config();
    if (keeper != nullptr) {
        config.record = keeper->open_record();
        if (config.record != nullptr) pc::write_record_header(*config.record, config, {}, "driftkey-bench");
        keeper->watch(&config);
    }
    pc::reset_machine(config, host.get());
    return host;
}

// The game itself, as driftkey runs it, with the watch on its keys and presents.
int game(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: driftkey-bench game COUNTERS TOP BOTTOM [ARGS...]\n");
        return 2;
    }
    game_watch watch(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    // DRIFTKEY_BENCH_HISTORY=DIR keeps the games as driftkey does by default.
    std::unique_ptr<progress::history_keeper> keeper;
    if (const char* dir = std::getenv("DRIFTKEY_BENCH_HISTORY"); dir != nullptr && dir[0] != '\0')
        keeper = std::make_unique<progress::history_keeper>(progress::history_place{dir}, "window", "bench");
    std::unique_ptr<pc::backend> host = open_machine(&watch, keeper.get());
    if (host == nullptr) return 3;
    std::vector<char*> game_argv{const_cast<char*>("DRIFTKEY")};
    for (int i = 5; i < argc; ++i) game_argv.push_back(argv[i]);
    game_argv.push_back(nullptr);
    const int status = pc::run_program(
        [&] { return driftkey::driftkey_main(static_cast<int>(game_argv.size()) - 1, game_argv.data()); });
    pc::detach_backend();
    if (keeper != nullptr) {
        pc::the_machine().config.record = nullptr;
        const std::string problem = keeper->finish();
        if (!problem.empty()) std::fprintf(stderr, "driftkey-bench: %s\n", problem.c_str());
        std::fprintf(stderr, "games kept: %d\n", keeper->games_kept());
    }
    if (watch.first_present_ms >= 0) std::fprintf(stderr, "first present: %.1f ms\n", watch.first_present_ms);
    if (!watch.samples_ms.empty()) {
        std::fprintf(stderr,
                     "key to picture: %zu keys: median %.2f ms, 95th percentile %.2f ms, worst %.2f ms; "
                     "%d not seen within half a second\n",
                     watch.samples_ms.size(), percentile(watch.samples_ms, 0.5),
                     percentile(watch.samples_ms, 0.95), percentile(watch.samples_ms, 1.0), watch.unseen);
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "game") return game(argc, argv);
    if (mode == "speaker" && argc > 3) {
        speaker_watch watch;
        std::unique_ptr<pc::backend> host = open_machine(&watch);
        if (host == nullptr) return 3;
        const int status = pc::run_program([&] { return speaker(std::atof(argv[2])); });
        pc::detach_backend();
        host.reset();  // the audio device closed: its file is complete
        report_tones(argv[3], 48'000, watch);
        return status;
    }
    const double amount = argc > 2 ? std::atof(argv[2]) : 0;
    latency_watch watch;
    std::unique_ptr<pc::backend> host = open_machine(&watch, nullptr, mode == "wait-stars-muted");
    if (host == nullptr) return 3;
    return pc::run_program([&]() -> int {
        if (mode == "wait-text") return wait_text();
        if (mode == "wait-stars" || mode == "wait-stars-muted") return wait_stars();
        if (mode == "drift" && amount > 0) return drift(amount);
        if (mode == "latency" && amount > 0) return latency(watch, static_cast<std::size_t>(amount));
        std::fprintf(stderr,
                     "usage: driftkey-bench wait-text | wait-stars | wait-stars-muted | drift SECONDS | "
                     "latency COUNT | "
                     "speaker SECONDS RAW | game COUNTERS TOP BOTTOM [ARGS...]\n");
        return 2;
    });
}
