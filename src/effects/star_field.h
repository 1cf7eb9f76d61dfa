// The star field: a fixed set of star positions chosen once per run, painted
// one random star at a time. One painting, a twinkle, is also the program's
// unit of waiting on the graphics screen.
#pragma once

#include <cstdint>

namespace driftkey {

constexpr int star_capacity = 400;

// Star i lies at (star_x[i], star_y[i]); slots from star_count on are unused.
extern std::int16_t star_x[star_capacity];
extern std::int16_t star_y[star_capacity];

// Fills star slots 0 to count - 1 (count 1 to 400) with distinct random
// positions of the star band. Draws nothing. Needs the screen metrics, so
// graphics must be open.
void scatter_stars(std::int16_t count);

// Stores one random position of the star band in *x and *y: x from 0 to
// max_x - 1, y from 32 to max_y - 21, clear of the falling line's start at the
// top and of the guide line and the typed echo at the bottom.
void random_star_position(std::int16_t* x, std::int16_t* y);

// Paints one random star among the first count (at least 1) in a random colour
// from 0 to max_color; colour 0 hides it. Two random draws and one pixel.
void twinkle_star(std::int16_t count);

// Empties the star tables, as at program load.
void reset_star_field();

}  // namespace driftkey
