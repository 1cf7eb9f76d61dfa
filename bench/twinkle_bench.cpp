// How fast the headless machine runs the game's pacing unit: star twinkles
// (two rand calls and a putpixel) in a key-wait loop that polls kbhit.
#include <cstdint>

#include <benchmark/benchmark.h>

#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/headless/simulation.h"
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

}  // namespace

BENCHMARK_MAIN();
