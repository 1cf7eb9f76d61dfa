// The picture on the window: the 4:3 fit, nearest-pixel scaling of changed
// rectangles, and the text screen's raster.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fonts/fonts.h"
#include "platform/host/text_raster.h"
#include "platform/sdl/picture_scaler.h"

namespace {

using pc::rect;
using pc::sdl::picture_scaler;
using pc::sdl::window_rect;

TEST(Fit43, LetterboxesEitherWay) {
    struct fit_case {
        int w, h;
        window_rect expected;
    };
    // The tighter side sets the size and the rest is split evenly. For 1920x1080 the height gives
    // a width of 1080 * 4 / 3 = 1440, leaving (1920 - 1440) / 2 = 240 on each side. For 800x1000
    // the width gives a height of 600, leaving 200 above and below. A window with no width gives
    // an all-zero rectangle.
    const fit_case cases[] = {
        {1280, 960, {0, 0, 1280, 960}},
        {1920, 1080, {240, 0, 1440, 1080}},  // bars left and right
        {800, 1000, {0, 200, 800, 600}},     // bars top and bottom
        {0, 480, {0, 0, 0, 0}},
    };
    for (const fit_case& c : cases) {
        const window_rect r = pc::sdl::fit_4_3(c.w, c.h);
        EXPECT_EQ(r.x, c.expected.x) << c.w << "x" << c.h;
        EXPECT_EQ(r.y, c.expected.y) << c.w << "x" << c.h;
        EXPECT_EQ(r.w, c.expected.w) << c.w << "x" << c.h;
        EXPECT_EQ(r.h, c.expected.h) << c.w << "x" << c.h;
    }
}

TEST(OpeningSize, TwiceVgaWhereItFits) {
    // The 1040 rows available still hold 960, so twice 640x480 fits.
    const window_rect big = pc::sdl::opening_size(1920, 1080 - 40);
    EXPECT_EQ(big.w, 1280);
    EXPECT_EQ(big.h, 960);
    // Too low for 960 rows: nine tenths of the height, at 4:3.
    const window_rect laptop = pc::sdl::opening_size(1366, 740);
    // 740 * 9 / 10 = 666 rows, and 666 * 4 / 3 = 888 columns.
    EXPECT_EQ(laptop.w, 888);
    EXPECT_EQ(laptop.h, 666);
    // The size has a floor of 320x240, which applies even when the space given is smaller than
    // that.
    const window_rect tiny = pc::sdl::opening_size(300, 200);
    EXPECT_EQ(tiny.w, 320);
    EXPECT_EQ(tiny.h, 240);
}

// A window buffer with a sentinel colour, to see what paint touched.
struct window_buffer {
    // Must differ from each palette entry, or a painted pixel would count as untouched.
    static constexpr std::uint32_t untouched = 0xDEADBEEF;
    int w, h;
    std::vector<std::uint32_t> px;
    window_buffer(int width, int height)
        : w(width), h(height), px(static_cast<std::size_t>(width) * height, untouched) {}
    // Rows are stored one after another with no padding, so w is also the row stride the tests
    // pass to paint. There is no range check.
    std::uint32_t at(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x]; }
};

std::uint32_t palette[16];
// The global object below runs this constructor during static initialisation, so the palette is
// filled before GoogleTest starts a test.
struct palette_init {
    palette_init() {
        // Sixteen distinct values, 0x1000 to 0x100F, so that a wrong picture index shows up as a
        // wrong colour.
        for (int i = 0; i < 16; ++i) palette[i] = 0x1000u + static_cast<std::uint32_t>(i);
    }
} init_palette;

TEST(PictureScaler, OnePixelAtTwiceIsFourWindowPixels) {
    std::vector<std::uint8_t> picture(640 * 480, 0);
    picture[10 * 640 + 10] = 9;
    picture_scaler scaler;
    scaler.configure(640, 480, {0, 0, 1280, 960});
    window_buffer win(1280, 960);
    // Picture rectangles include their right and bottom edges, so {10, 10, 10, 10} is one pixel
    // and not an empty rectangle.
    scaler.paint(picture.data(), {10, 10, 10, 10}, palette, win.px.data(), win.w);
    // Window rectangles hold a position and a size instead. At a scale of 1280 / 640 = 2, picture
    // column 10 covers window columns 20 and 21.
    const window_rect area = scaler.window_area({10, 10, 10, 10});
    EXPECT_EQ(area.x, 20);
    EXPECT_EQ(area.y, 20);
    EXPECT_EQ(area.w, 2);
    EXPECT_EQ(area.h, 2);
    int touched = 0;
    // Counting over the whole window catches stray writes anywhere, not just next to the block.
    for (std::uint32_t p : win.px) touched += p != window_buffer::untouched;
    EXPECT_EQ(touched, 4);
    EXPECT_EQ(win.at(21, 21), palette[9]);
}

// Every mode fills its 4:3 area exactly once, with the nearest picture pixel,
// and leaves the letterbox alone.
TEST(PictureScaler, EveryModeFillsItsAreaWithNearestPixels) {
    struct mode {
        int w, h;
    };
    const mode modes[] = {{640, 200}, {640, 350}, {640, 480}, {720, 348}, {640, 400}};
    // An exact 4:3 window, one with bars at the sides, and one narrower than every mode, where
    // some picture columns have to be skipped.
    const int window_sizes[][2] = {{1280, 960}, {1000, 700}, {333, 250}};
    for (const mode& m : modes) {
        std::vector<std::uint8_t> picture(static_cast<std::size_t>(m.w) * m.h);
        // Neighbours differ by 7 along a row and by 3 down a column, modulo 16, so sampling one
        // pixel off in either direction gives another index.
        for (int y = 0; y < m.h; ++y) {
            for (int x = 0; x < m.w; ++x)
                picture[static_cast<std::size_t>(y) * m.w + x] =
                    static_cast<std::uint8_t>((x * 7 + y * 3) % 16);
        }
        for (const auto& size : window_sizes) {
            const window_rect area = pc::sdl::fit_4_3(size[0], size[1]);
            picture_scaler scaler;
            scaler.configure(m.w, m.h, area);
            window_buffer win(size[0], size[1]);
            scaler.paint(picture.data(), {0, 0, m.w - 1, m.h - 1}, palette, win.px.data(), win.w);
            // Mismatches are counted so that a failure prints one line per mode and window instead
            // of one per pixel.
            int wrong = 0;
            for (int y = 0; y < win.h; ++y) {
                for (int x = 0; x < win.w; ++x) {
                    const bool inside =
                        x >= area.x && x < area.x + area.w && y >= area.y && y < area.y + area.h;
                    std::uint32_t expected = window_buffer::untouched;
                    if (inside) {
                        // Integer division rounds down. For a 640-wide mode in an area 333 wide, x
                        // offset 332 gives 332 * 640 / 333 = 638. The offset stays below area.w,
                        // so sx stays below m.w.
                        const int sx = (x - area.x) * m.w / area.w;
                        const int sy = (y - area.y) * m.h / area.h;
                        expected = palette[picture[static_cast<std::size_t>(sy) * m.w + sx]];
                    }
                    wrong += win.at(x, y) != expected;
                }
            }
            EXPECT_EQ(wrong, 0) << m.w << "x" << m.h << " in " << size[0] << "x" << size[1];
        }
    }
}

// Painting rectangle by rectangle gives the same window as painting the
// whole picture, and each rectangle's window area covers what it painted.
TEST(PictureScaler, ChangedRectanglesMatchAWholePaint) {
    std::vector<std::uint8_t> picture(720 * 348);
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<std::uint8_t>(i * 2654435761u >> 28);
    // Neither direction scales by a whole number here, so picture pixels cover uneven runs of
    // window pixels and the rectangles' seams are a real test of rounding.
    const window_rect area = pc::sdl::fit_4_3(1111, 777);
    picture_scaler scaler;
    scaler.configure(720, 348, area);
    window_buffer whole(1111, 777), pieces(1111, 777);
    scaler.paint(picture.data(), {0, 0, 719, 347}, palette, whole.px.data(), whole.w);
    // The first three rectangles tile the picture without overlap. The next two reach past its
    // edges and must be clipped, and the last three repaint columns already drawn, which must
    // change nothing.
    const rect rects[] = {{0, 0, 359, 173},
                          {360, 0, 719, 173},
                          {0, 174, 719, 347},
                          {-5, -5, 3, 3},
                          {700, 340, 800, 400},
                          // One column: single pixels (a twinkle), a whole column, the last one.
                          {5, 7, 5, 7},
                          {361, 0, 361, 347},
                          {719, 100, 719, 102}};
    for (const rect& r : rects) {
        // A fresh buffer shows what this rectangle alone painted, while pieces gathers all of them
        // for the final comparison.
        window_buffer one(1111, 777);
        scaler.paint(picture.data(), r, palette, one.px.data(), one.w);
        scaler.paint(picture.data(), r, palette, pieces.px.data(), pieces.w);
        const window_rect a = scaler.window_area(r);
        for (int y = 0; y < one.h; ++y) {
            for (int x = 0; x < one.w; ++x) {
                const bool in = x >= a.x && x < a.x + a.w && y >= a.y && y < a.y + a.h;
                // Checks both directions: a painted pixel outside the reported area fails, and so
                // does an unpainted one inside it. ASSERT stops at the first bad pixel.
                ASSERT_EQ(one.at(x, y) != window_buffer::untouched, in) << "at " << x << "," << y;
            }
        }
    }
    // The bars are compared too, and must still hold the sentinel in both buffers.
    EXPECT_EQ(pieces.px, whole.px);
}

// ---------------------------------------------------------------------------
// Text raster.

struct screen_fixture : testing::Test {
    pc::text_screen screen{};
    pc::realtime::text_raster raster;
    // The tests empty this between updates whose reports they check, so that older rectangles are
    // not counted again.
    std::vector<rect> changed;

    screen_fixture() {
        std::memset(screen.chars, ' ', sizeof screen.chars);
        std::memset(screen.attrs, 0x07, sizeof screen.attrs);
        // Parks the cursor in the last cell of the 80x25 screen, away from the cells the tests
        // draw in.
        screen.cursor_x = 79;
        screen.cursor_y = 24;
    }
    std::uint8_t pixel(int x, int y) const {
        return raster.pixels()[y * pc::realtime::text_raster::width + x];
    }
    // Machine times in the cursor's lit and dark phases.
    static constexpr std::uint64_t lit_us = 0;
    // Time 0 is in the lit phase, so one half period later the cursor is dark.
    static constexpr std::uint64_t dark_us = pc::realtime::text_raster::cursor_half_period_us;
};

TEST_F(screen_fixture, DrawsGlyphsInTheirAttributes) {
    screen.chars[2][3] = 'A';
    // The high nibble is the background (1) and the low nibble the foreground (0x0E).
    screen.attrs[2][3] = 0x1E;  // yellow on blue
    raster.update(screen, lit_us, changed);
    const std::uint8_t* glyph = pc::fonts::glyph_8x16('A');
    for (int line = 0; line < 16; ++line) {
        for (int x = 0; x < 8; ++x) {
            // A glyph has one byte per line with the leftmost dot in bit 0x80. Cells are 8 by 16,
            // so row 2, column 3 starts at pixel (24, 32).
            const bool dot = (glyph[line] & (0x80 >> x)) != 0;
            ASSERT_EQ(pixel(3 * 8 + x, 2 * 16 + line), dot ? 0x0E : 0x01) << line << "," << x;
        }
    }
}

TEST_F(screen_fixture, ReportsOnlyTheCellsThatChanged) {
    raster.update(screen, lit_us, changed);
    ASSERT_EQ(changed.size(), 25u);  // the first update draws every row
    changed.clear();
    // One microsecond on, the cursor is in the same phase and the text is the same, so there is
    // nothing to report.
    raster.update(screen, lit_us + 1, changed);
    EXPECT_TRUE(changed.empty());
    screen.chars[5][10] = 'x';
    // Column 11 between the two is unchanged, yet the row is reported as one rectangle spanning
    // columns 10 to 12: pixels 80 to 103 across and, for row 5, 80 to 95 down.
    screen.chars[5][12] = 'y';
    raster.update(screen, lit_us + 2, changed);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].left, 80);
    EXPECT_EQ(changed[0].right, 12 * 8 + 7);
    EXPECT_EQ(changed[0].top, 80);
    EXPECT_EQ(changed[0].bottom, 95);
}

TEST_F(screen_fixture, CursorBlinksAsAnUnderline) {
    screen.cursor_x = 4;
    screen.cursor_y = 1;
    raster.update(screen, lit_us, changed);
    EXPECT_EQ(pixel(4 * 8, 16 + 13), 0x07);
    EXPECT_EQ(pixel(4 * 8 + 7, 16 + 14), 0x07);
    EXPECT_EQ(pixel(4 * 8, 16 + 12), 0x00);
    changed.clear();
    raster.update(screen, dark_us, changed);
    ASSERT_EQ(changed.size(), 1u);  // only the cursor's cell
    EXPECT_EQ(changed[0].left, 32);
    EXPECT_EQ(pixel(4 * 8, 16 + 13), 0x00);
    // The given time lies exactly on a phase change, and the answer must still be later than it; a
    // caller waiting until the next blink would otherwise not wait at all.
    EXPECT_GT(raster.next_cursor_blink_us(dark_us), dark_us);
}

}  // namespace
