// driftkey-bench: workloads on the real-time machine in a window, for the
// figures of `make bench` (bench/run drives it under Xvfb):
//   wait-text            the text screen waiting in a key read (cursor blinking)
//   wait-stars           the VGA screen waiting for a key as the game does,
//                        polling the keyboard and twinkling a star per turn
//   drift SECONDS        the same twinkling for SECONDS of host time; prints
//                        the machine clock's drift against the host's
//   latency COUNT        twinkling, and each key typed drawn on the screen;
//                        prints the time from each key's host event to the
//                        present that first shows it, median and 99th percentile
// The wait modes run until SIGTERM or the window is closed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "effects/star_field.h"
#include "platform/bios.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "platform/realtime/realtime.h"
#include "state/program_state.h"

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

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const double amount = argc > 2 ? std::atof(argv[2]) : 0;
    latency_watch watch;
    std::string why;
    pc::realtime::options opts;
    opts.require_window = true;
    opts.why_no_window = &why;
    opts.watcher = &watch;
    std::unique_ptr<pc::backend> host = pc::realtime::open_backend(opts);
    if (host == nullptr) {
        std::fprintf(stderr, "driftkey-bench: no window: %s\n", why.c_str());
        return 3;
    }
    pc::reset_machine(pc::realtime::host_config(), host.get());
    return pc::run_program([&]() -> int {
        if (mode == "wait-text") return wait_text();
        if (mode == "wait-stars") return wait_stars();
        if (mode == "drift" && amount > 0) return drift(amount);
        if (mode == "latency" && amount > 0) return latency(watch, static_cast<std::size_t>(amount));
        std::fprintf(stderr,
                     "usage: driftkey-bench wait-text | wait-stars | drift SECONDS | latency COUNT\n");
        return 2;
    });
}
