// How fast the headless machine runs the game's pacing unit, star twinkles
// (two rand calls and a putpixel) in a key-wait loop that polls kbhit; and how
// long, in machine time, an untouched line takes to fall at levels 3 and 4.
#include <cstdint>

#include <benchmark/benchmark.h>

#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/headless/simulation.h"
#include "platform/machine.h"
#include "platform/runtime.h"

namespace {

std::int16_t star_x[300];
std::int16_t star_y[300];

void twinkle_loop(int twinkles) {
    pc::registerbgidriver(pc::EGAVGA_driver);
    int driver = pc::VGA, mode = pc::VGAHI;
    pc::initgraph(&driver, &mode, "");
    for (int i = 0; i < 300; ++i) {
        star_x[i] = static_cast<std::int16_t>(pc::rand() % 639);
        star_y[i] = static_cast<std::int16_t>(pc::rand() % 427 + 32);
    }
    for (int i = 0; i < twinkles && pc::kbhit() == 0; ++i) {
        const int star = pc::rand() % 300;
        pc::putpixel(star_x[star], star_y[star], pc::rand() % 16);
    }
}

// One run of 300,000 twinkles on a fresh machine: 150 s of machine time.
void BM_Simulate300kTwinkles(benchmark::State& state) {
    pc::sim::options opts;
    opts.machine.capture_stdout = true;
    opts.idle_s = 1e6;
    for (auto _ : state) {
        pc::sim::run(opts, [] {
            twinkle_loop(300'000);
            return 0;
        });
    }
    state.counters["twinkles_per_s"] =
        benchmark::Counter(300'000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Simulate300kTwinkles)->Unit(benchmark::kMillisecond);

// The machine time an untouched practice line takes to fall on VGA: 439
// turns, each a pace wait of pace_count twinkles that polls kbhit after every
// one, then a wiping line and the image one row lower.
void BM_UntouchedFall(benchmark::State& state) {
    const int pace_count = static_cast<int>(state.range(0));
    pc::sim::options opts;
    opts.machine.capture_stdout = true;
    opts.idle_s = 1e6;
    double machine_s = 0;
    for (auto _ : state) {
        pc::sim::run(opts, [&] {
            twinkle_loop(0);
            static unsigned char image[4 + 642 * 9];
            pc::getimage(8, 8, 8 + 632, 16, image);
            const std::uint64_t start_us = pc::the_machine().now_us;
            for (int line_top = 8; line_top < 479 - 32;) {
                for (int i = 0; i < pace_count; ++i) {
                    const int star = pc::rand() % 300;
                    pc::putpixel(star_x[star], star_y[star], pc::rand() % 16);
                    if (pc::kbhit() != 0) break;
                }
                pc::line(8, line_top, 639, line_top);
                ++line_top;
                pc::putimage(8, line_top, image, pc::COPY_PUT);
            }
            machine_s = static_cast<double>(pc::the_machine().now_us - start_us) / 1e6;
            return 0;
        });
    }
    state.counters["machine_s"] = machine_s;
}
BENCHMARK(BM_UntouchedFall)->Arg(160)->Arg(80)->ArgName("pace_count")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
