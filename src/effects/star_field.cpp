// The star field's tables and the drawing of single stars.
#include "effects/star_field.h"

#include <cassert>
#include <cstring>

#include "platform/graphics.h"
#include "platform/runtime.h"
#include "state/program_state.h"

namespace driftkey {

std::int16_t star_x[star_capacity] = {};
std::int16_t star_y[star_capacity] = {};

namespace {

// The band starts below the 32 rows where a falling line starts and ends 21
// rows above the bottom (the guide line and the typed echo), so it is
// max_y - 52 rows high (max_y is the last row, not the row count).
constexpr std::int16_t band_top_y = 32;
constexpr std::int16_t rows_outside_band = 52;

// True when one of stars 0 to filled - 1 already lies at (x, y).
bool star_taken(std::int16_t filled, std::int16_t x, std::int16_t y) {
    for (std::int16_t i = 0; i < filled; ++i) {
        if (star_x[i] == x && star_y[i] == y) {
            return true;
        }
    }
    return false;
}

}  // namespace

void random_star_position(std::int16_t* x, std::int16_t* y) {
    // x is drawn first: the order of the draws fixes the field a seed gives.
    *x = static_cast<std::int16_t>(pc::rand() % max_x);
    *y = static_cast<std::int16_t>(pc::rand() % (max_y - rows_outside_band) + band_top_y);
}

void scatter_stars(std::int16_t count) {
    assert(count >= 1 && count <= star_capacity);
    for (std::int16_t i = 0; i < count; ++i) {
        std::int16_t x = 0;
        std::int16_t y = 0;
        do {
            random_star_position(&x, &y);
        } while (star_taken(i, x, y));
        star_x[i] = x;
        star_y[i] = y;
    }
}

void twinkle_star(std::int16_t count) {
    assert(count >= 1);
    // The star is drawn before the colour, as the seed's sequence expects.
    // Both sides are never negative: the unsigned 16-bit division gives the
    // same remainders as the signed one, and sooner.
    const int star = static_cast<std::uint16_t>(pc::rand()) % static_cast<std::uint16_t>(count);
    const int colour = static_cast<std::uint16_t>(pc::rand()) % static_cast<std::uint16_t>(max_color + 1);
    pc::putpixel(star_x[star], star_y[star], colour);
}

void reset_star_field() {
    std::memset(star_x, 0, sizeof star_x);
    std::memset(star_y, 0, sizeof star_y);
}

}  // namespace driftkey
