// The star field on the virtual PC's screens: where stars may lie, and what a
// twinkle paints.
#include "effects/star_field.h"

#include <algorithm>
#include <set>
#include <utility>

#include <gtest/gtest.h>

#include "app/startup.h"
#include "game_test_support.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "state/program_state.h"

namespace driftkey {

namespace {

using game_test::machine_options;
using game_test::run_inside;
using game_test::scratch_dir;

using game_test::screen_case;

// Opens graphics on screen and scatters count stars, then runs body.
pc::sim::result run_on_screen(
    const screen_case& screen, std::int16_t count, const std::function<void()>& body = [] {}) {
    scratch_dir dir;
    // The display is set and opened before the stars are scattered, because the band they must
    // fall in is measured from max_y, which holds the screen's size only once graphics are open.
    // The body runs last, inside the same machine, so it sees an open screen and a ready field.
    return run_inside(machine_options(screen.detected, dir), [&] {
        game_test::register_linked_drivers();
        graph_driver = screen.driver;
        graph_mode = screen.mode;
        open_graphics();
        scatter_stars(count);
        body();
    });
}

// Counts the pixels of the whole frame buffer that are not colour 0. It reads the buffer directly,
// so it also works after a run has ended, as the first test below uses it.
int lit_pixels() {
    const pc::framebuffer& fb = pc::the_machine().fb;
    return static_cast<int>(
        std::count_if(fb.pixels, fb.pixels + fb.width * fb.height, [](std::uint8_t p) { return p != 0; }));
}

TEST(StarField, FourHundredDistinctStarsInTheBandOfEveryScreen) {
    for (const screen_case& screen : game_test::every_screen) {
        SCOPED_TRACE(screen.title);
        EXPECT_EQ(run_on_screen(screen, star_capacity).status, 0);
        const int band_top = 32;
        // Read after the run, since opening the screen sets max_y. With max_y at 479 the band runs
        // from row 32 to row 458, both included.
        const int band_bottom = max_y - 21;
        std::set<std::pair<int, int>> positions;
        for (int i = 0; i < star_capacity; ++i) {
            EXPECT_GE(star_x[i], 0);
            EXPECT_LT(star_x[i], max_x) << "x never reaches max_x";
            EXPECT_GE(star_y[i], band_top);
            EXPECT_LE(star_y[i], band_bottom);
            positions.insert({star_x[i], star_y[i]});
        }
        // The set drops duplicates, so its size equals the capacity only if no two stars share a
        // position.
        EXPECT_EQ(positions.size(), static_cast<std::size_t>(star_capacity));
        // The stars spread over the whole band, not a corner of it.
        const auto [min_y, max_star_y] = std::minmax_element(star_y, star_y + star_capacity);
        // For a band of 32 to 458 a tenth is 42 rows, so the highest star must lie above row 74
        // and the lowest below row 416.
        const int tenth = (band_bottom - band_top) / 10;
        EXPECT_LT(*min_y, band_top + tenth);
        EXPECT_GT(*max_star_y, band_bottom - tenth);
        EXPECT_GT(*std::max_element(star_x, star_x + star_capacity), max_x - max_x / 10);
        // Scattering draws nothing: no star shows before its first twinkle.
        EXPECT_EQ(lit_pixels(), 0);
    }
}

TEST(StarField, TwinkleOfOneAlwaysRepaintsStarZero) {
    std::set<int> colours;
    int others_lit = 0;
    run_on_screen(game_test::vga_screen, 300, [&] {
        for (int i = 0; i < 200; ++i) {
            // With a count of 1 the random pick has index 0 as its sole choice, so whatever is
            // painted must be star zero.
            twinkle_star(1);
            const int colour = pc::getpixel(star_x[0], star_y[0]);
            colours.insert(colour);
            // Star zero's own pixel is taken off when it is lit. The maximum over all passes keeps
            // a stray pixel on record even if a later twinkle turns it dark again.
            others_lit = std::max(others_lit, lit_pixels() - (colour != 0 ? 1 : 0));
        }
    });
    EXPECT_EQ(others_lit, 0);
    EXPECT_GE(colours.size(), 8u) << "colours 0 to 15 on VGA";
    // The set is ordered, so its last element is the highest colour seen.
    EXPECT_LE(*colours.rbegin(), 15);
}

TEST(StarField, TwoColourScreenHidesAboutHalfTheTwinkles) {
    int hidden = 0;
    int wrong_colour = 0;
    run_on_screen(game_test::cga_screen, 100, [&] {
        for (int i = 0; i < 200; ++i) {
            twinkle_star(1);
            const int colour = pc::getpixel(star_x[0], star_y[0]);
            // A twinkle in colour 0 cannot be told from the background, so it counts as hidden.
            hidden += colour == 0 ? 1 : 0;
            wrong_colour += colour > 1 ? 1 : 0;
        }
    });
    EXPECT_EQ(wrong_colour, 0);
    // An even chance gives about 100 hidden out of 200. The margin of 40 on either side lets a
    // random run pass while a clear bias still fails.
    EXPECT_GT(hidden, 60);
    EXPECT_LT(hidden, 140);
}

TEST(StarField, TwinklesPaintOnlyTheFirstCountStars) {
    std::set<std::pair<int, int>> first_hundred;
    run_on_screen(game_test::vga_screen, star_capacity, [&] {
        for (int i = 0; i < 5000; ++i) {
            // All the stars are scattered but just 100 are offered, so a pick beyond the count
            // would light a pixel outside the first hundred positions.
            twinkle_star(100);
        }
    });
    for (int i = 0; i < 100; ++i) {
        first_hundred.insert({star_x[i], star_y[i]});
    }
    const pc::framebuffer& fb = pc::the_machine().fb;
    int lit = 0;
    for (int y = 0; y < fb.height; ++y) {
        for (int x = 0; x < fb.width; ++x) {
            if (fb.at(x, y) != 0) {
                ++lit;
                EXPECT_TRUE(first_hundred.count({x, y}))
                    << "pixel lit off the first 100 stars at " << x << "," << y;
            }
        }
    }
    // 5000 twinkles pick every one of the 100 stars; about one in 16 is dark.
    EXPECT_GT(lit, 80);
}

}  // namespace

}  // namespace driftkey
