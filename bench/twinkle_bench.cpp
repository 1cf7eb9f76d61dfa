// How fast the headless machine runs the game's pacing unit, the star twinkle
// (the game's own twinkle_star) in a key-wait loop that polls kbhit; and how
// much machine time the pace waits of an untouched falling line take at
// levels 3 and 4.
#include <cstdint>

#include <benchmark/benchmark.h>

#include "effects/star_field.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/headless/simulation.h"
#include "platform/machine.h"
#include "state/program_state.h"

// The harness drives the game's own functions and state.
using namespace driftkey;

namespace {

// Opens VGA graphics through the game's open_graphics and scatters the VGA
// display's 300 stars, as start-up does.
void open_vga_star_field() {
    reset_program_state();
    reset_star_field();
    pc::registerbgidriver(pc::EGAVGA_driver);
    graph_driver = pc::VGA;
    graph_mode = pc::VGAHI;
    star_count = 300;
    open_graphics();
    scatter_stars(star_count);
}

// One wait of the game: up to count twinkles, stopping at once when a key is
// waiting; at least one twinkle runs.
void pace_wait(int count) {
    for (int i = 0; i < count; ++i) {
        twinkle_star(star_count);
        if (pc::kbhit() != 0) return;
    }
}

pc::sim::options bench_options() {
    pc::sim::options opts;
    opts.machine.capture_stdout = true;
    opts.idle_s = 1e6;
    return opts;
}

// One run of 300,000 twinkles on a fresh machine: 150 s of machine time.
void BM_Simulate300kTwinkles(benchmark::State& state) {
    const pc::sim::options opts = bench_options();
    for (auto _ : state) {
        pc::sim::run(opts, [] {
            open_vga_star_field();
            pace_wait(300'000);
            return 0;
        });
    }
    state.counters["twinkles_per_s"] =
        benchmark::Counter(300'000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Simulate300kTwinkles)->Unit(benchmark::kMillisecond);

// The machine time of the pace waits while an untouched line falls on VGA:
// one wait of pace_count twinkles for each row from the line's start at 8 to
// its limit at max_y - 32. Only the waits are measured: each step's own
// drawing (a wiping line and the image one row lower, about 1 ms) comes with
// the falling line itself, so a whole fall takes a little longer.
void BM_PaceWaitsOfAnUntouchedFall(benchmark::State& state) {
    const int pace = static_cast<int>(state.range(0));
    const pc::sim::options opts = bench_options();
    double machine_s = 0;
    for (auto _ : state) {
        pc::sim::run(opts, [&] {
            open_vga_star_field();
            const std::uint64_t start_us = pc::the_machine().now_us;
            for (int line_top = 8; line_top < max_y - 32; ++line_top) pace_wait(pace);
            machine_s = static_cast<double>(pc::the_machine().now_us - start_us) / 1e6;
            return 0;
        });
    }
    state.counters["machine_s"] = machine_s;
}
BENCHMARK(BM_PaceWaitsOfAnUntouchedFall)
    ->Arg(160)
    ->Arg(80)
    ->ArgName("pace_count")
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
