// The graphics library: modes, drawing with clipping, text, images.
#include "platform/graphics.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine_fixture.h"

namespace pc::testing {

// Small programs run on a fresh headless machine, and the tests then read what each left behind:
// the framebuffer of the_machine(), the trace and standard output in the result, and locals the
// program filled by reference. The expectations stand after run returns, so they see the finished
// picture, and a pixel count starts from a black screen. A program registers its drivers and fonts
// first, then calls initgraph, then draws; open_vga does the first two steps for the tests that
// need a 640x480 screen with 16 colours.
void open_vga() {
    registerbgidriver(CGA_driver);
    registerbgidriver(EGAVGA_driver);
    registerbgidriver(Herc_driver);
    registerbgifont(triplex_font);
    int driver = VGA, mode = VGAHI;
    initgraph(&driver, &mode, "");
}

namespace {

// Scans the whole screen, so an exact count also proves that nothing in this colour was drawn
// anywhere else.
int count_pixels(int colour) {
    const framebuffer& fb = the_machine().fb;
    int n = 0;
    for (int i = 0; i < fb.width * fb.height; ++i) n += fb.pixels[i] == colour;
    return n;
}

// The library ends the program itself: the status is 255, not the 0 the program would return, and
// the message goes to standard output.
TEST(Graphics, DrawingBeforeInitgraphEndsWithTheLibraryError) {
    const auto r = run([] {
        putpixel(1, 1, 15);
        return 0;
    });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.stdout_text, "BGI Error: Graphics not initialized (use 'initgraph')\n");
}

TEST(Graphics, EveryModeOpensWhateverTheAdapter) {
    struct mode_case {
        int driver, mode, max_x, max_y, max_colour;
        const char* trace;
    };
    const mode_case cases[] = {
        {CGA, CGAHI, 639, 199, 1, "mode graphics CGA CGAHI 640x200"},
        {EGA, EGAHI, 639, 349, 15, "mode graphics EGA EGAHI 640x350"},
        {VGA, VGAHI, 639, 479, 15, "mode graphics VGA VGAHI 640x480"},
        {HERCMONO, HERCMONOHI, 719, 347, 1, "mode graphics HERCMONO HERCMONOHI 720x348"},
    };
    for (const mode_case& c : cases) {
        machine_config config;
        // The detected adapter stays CGA for every case, so the EGA, VGA and Hercules rows show
        // that initgraph opens the driver it is asked for, not the one detected.
        config.detected = adapter::cga;
        // The odd start value keeps a program that ends before graphresult from passing as grOk.
        int max_x = 0, max_y = 0, max_colour = 0, result = -99;
        const auto r = run(
            [&] {
                registerbgidriver(CGA_driver);
                registerbgidriver(EGAVGA_driver);
                registerbgidriver(Herc_driver);
                int driver = c.driver, mode = c.mode;
                initgraph(&driver, &mode, "");
                result = graphresult();
                max_x = getmaxx();
                max_y = getmaxy();
                max_colour = getmaxcolor();
                closegraph();
                return 0;
            },
            "", config);
        EXPECT_EQ(result, grOk) << c.trace;
        // getmaxx and getmaxy give the last valid coordinate, one less than the size in the trace:
        // 639 for a width of 640.
        EXPECT_EQ(max_x, c.max_x);
        EXPECT_EQ(max_y, c.max_y);
        EXPECT_EQ(max_colour, c.max_colour);
        EXPECT_NE(r.trace.find(c.trace), std::string::npos) << r.trace;
        EXPECT_NE(r.trace.find("mode text"), std::string::npos);
    }
}

TEST(Graphics, DetectgraphReportsTheConfiguredAdapter) {
    struct detect_case {
        adapter a;
        int driver;
        int mode;
    };
    const detect_case cases[] = {
        {adapter::cga, CGA, CGAHI},    {adapter::ega, EGA, EGAHI},
        {adapter::vga, VGA, VGAHI},    {adapter::herc, HERCMONO, HERCMONOHI},
        {adapter::mcga, MCGA, MCGAHI},
    };
    for (const detect_case& c : cases) {
        machine_config config;
        config.detected = c.a;
        // Neither start value is an expected answer, so both must be written by detectgraph.
        int driver = -1, mode = -1;
        run(
            [&] {
                detectgraph(&driver, &mode);
                return 0;
            },
            "", config);
        EXPECT_EQ(driver, c.driver);
        EXPECT_EQ(mode, c.mode);
    }
    machine_config none;
    none.detected = adapter::none;
    // With no adapter the driver comes back negative. It starts at 0 here, so the negative value
    // has to come from detectgraph.
    int driver = 0, mode = 0;
    run(
        [&] {
            detectgraph(&driver, &mode);
            return 0;
        },
        "", none);
    EXPECT_LT(driver, 0);
}

// Each run sets one of the two failure switches, and the other kind of registration must still
// succeed. A failed driver registration shows as a negative result, a good font registration as
// the font's own number.
TEST(Graphics, RegistrationCanBeMadeToFail) {
    machine_config config;
    config.fail_driver_registration = true;
    int driver_result = 0, font_result = 0;
    run(
        [&] {
            driver_result = registerbgidriver(CGA_driver);
            font_result = registerbgifont(triplex_font);
            return 0;
        },
        "", config);
    EXPECT_LT(driver_result, 0);
    EXPECT_EQ(font_result, TRIPLEX_FONT);
    // Clears the driver switch, which would otherwise still be on in the second run. The result
    // variables keep their values from the first run, which are the opposite of those expected
    // below, so the second run must really overwrite them.
    config = {};
    config.fail_font_registration = true;
    run(
        [&] {
            driver_result = registerbgidriver(CGA_driver);
            font_result = registerbgifont(triplex_font);
            return 0;
        },
        "", config);
    EXPECT_GE(driver_result, 0);
    EXPECT_NE(font_result, TRIPLEX_FONT);
}

TEST(Graphics, PixelsAreClippedAndTwoColourScreensDrawTheForeground) {
    run([] {
        registerbgidriver(CGA_driver);
        int driver = CGA, mode = CGAHI;
        initgraph(&driver, &mode, "");
        // These three points lie just past the left, right and bottom edges of a 640x200 screen.
        // With pixels stored row by row, an unclipped (640, 5) would land on (0, 6), and (-1, 5)
        // on (639, 4); the count of one pixel below rules out such strays.
        putpixel(-1, 5, 1);
        putpixel(640, 5, 1);
        putpixel(5, 200, 1);
        // Colour 11 is above the highest colour of this mode, which is 1, and the pixel is stored
        // as 1.
        putpixel(3, 4, 11);
        return 0;
    });
    EXPECT_EQ(the_machine().fb.at(3, 4), 1);
    EXPECT_EQ(count_pixels(1), 1);
}

TEST(Graphics, LineDrawsBothEndsAndReplacesWhatLiesUnderIt) {
    run([] {
        open_vga();
        setcolor(15);
        line(10, 10, 20, 15);
        setfillstyle(SOLID_FILL, 9);
        // Three rows of colour 9, with the later line running along the middle one. Row 99 must
        // keep its 9 afterwards.
        bar(0, 99, 50, 101);
        setwritemode(COPY_PUT);
        setcolor(14);
        line(0, 100, 50, 100);
        return 0;
    });
    const framebuffer& fb = the_machine().fb;
    EXPECT_EQ(fb.at(10, 10), 15);
    EXPECT_EQ(fb.at(20, 15), 15);
    // The line spans 11 columns and 6 rows, so it takes one pixel per column: 11 with both ends
    // counted.
    EXPECT_EQ(count_pixels(15), 11);
    // Columns 0 to 50 make 51 pixels. Combining the colours would give other values, such as 15
    // for 9 or 14, and 7 for 9 xor 14.
    EXPECT_EQ(count_pixels(14), 51);  // not 9 combined with 14
    EXPECT_EQ(fb.at(25, 99), 9);
}

TEST(Graphics, BarFillsInclusiveAndBar3dOutlinesInTheCurrentColour) {
    run([] {
        open_vga();
        setfillstyle(SOLID_FILL, 8);
        bar(10, 10, 12, 11);
        setcolor(11);
        // The depth of 0 leaves only the front: an 11 by 6 rectangle whose edge takes the current
        // colour 11 and whose inside takes the fill colour 8.
        bar3d(100, 100, 110, 105, 0, 1);
        return 0;
    });
    const framebuffer& fb = the_machine().fb;
    // The bar covers columns 10 to 12 and rows 10 to 11, 3 x 2 = 6 pixels. The face is 9 by 4,
    // since the outline takes one pixel on each side.
    EXPECT_EQ(count_pixels(8), 6 + 9 * 4);  // the bar, and the face inside the outline
    EXPECT_EQ(fb.at(12, 11), 8);
    EXPECT_EQ(fb.at(13, 11), 0);
    EXPECT_EQ(fb.at(100, 100), 11);
    EXPECT_EQ(fb.at(110, 105), 11);
    EXPECT_EQ(fb.at(105, 102), 8);
    // Two full rows of 11, and two sides of 4 between them, so that the corners are counted once.
    EXPECT_EQ(count_pixels(11), 2 * 11 + 2 * 4);
}

TEST(Graphics, ImagesRoundTripAndAreCutAtTheRightEdge) {
    std::vector<unsigned char> block;
    run([&] {
        open_vga();
        setcolor(15);
        line(0, 0, 9, 0);
        line(0, 3, 9, 3);
        // The corners are inclusive, so this block is 10 pixels wide and 4 high, with lit rows 0
        // and 3 and blank rows between them.
        block.resize(imagesize(0, 0, 9, 3));
        getimage(0, 0, 9, 3, block.data());
        putimage(100, 50, block.data(), COPY_PUT);
        putimage(635, 200, block.data(), COPY_PUT);  // five columns past the edge
        return 0;
    });
    const framebuffer& fb = the_machine().fb;
    for (int x = 0; x < 10; ++x) {
        EXPECT_EQ(fb.at(100 + x, 50), 15);
        EXPECT_EQ(fb.at(100 + x, 51), 0);
        EXPECT_EQ(fb.at(100 + x, 53), 15);
    }
    // Row 203 is the block's last row, put at y 200. Only its first five columns, 635 to 639, fit
    // on the screen.
    for (int x = 635; x < 640; ++x) EXPECT_EQ(fb.at(x, 203), 15);
    // The two lines drawn, their full copy, and two rows of five from the cut one. Pixels carried
    // round to the next row would raise the total.
    EXPECT_EQ(count_pixels(15), 20 + 20 + 10);
}

// A 10x4 block of pixels that differ along both sides, put at each edge:
// right on it, one pixel past and all but one past, and wholly off the
// screen. Each pixel that stays on the screen is the block's own.
TEST(Graphics, ImagesAreCutAtEveryEdge) {
    struct put_case {
        int x, y;
        int shown;  // pixels left on the screen
    };
    const put_case cases[] = {
        {0, 0, 40},    {-1, 0, 36},   {-9, 0, 4},    {-10, 0, 0},   // left
        {0, -1, 30},   {0, -3, 10},   {0, -4, 0},                   // top
        {630, 9, 40},  {631, 9, 36},  {639, 9, 4},   {640, 9, 0},   // right
        {50, 476, 40}, {50, 477, 30}, {50, 479, 10}, {50, 480, 0},  // bottom
        {-3, -2, 14},  {637, 478, 6},                               // corners
    };
    // Gives 1 to 15 and never 0, so each pixel of the block stands out from the background.
    // Neighbours in a row differ by one step, and the left column runs 1, 11, 6, 1, so a block cut
    // at the wrong side or shifted shows as wrong colours.
    const auto colour = [](int bx, int by) { return 1 + (bx + by * 10) % 15; };
    for (const put_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        run([&] {
            open_vga();
            for (int by = 0; by < 4; ++by)
                for (int bx = 0; bx < 10; ++bx) putpixel(200 + bx, 200 + by, colour(bx, by));
            std::vector<unsigned char> block(imagesize(200, 200, 209, 203));
            getimage(200, 200, 209, 203, block.data());
            // Blanks the source, so that what is left on the screen comes from putimage alone;
            // otherwise its 40 pixels would be counted too.
            setfillstyle(SOLID_FILL, 0);
            bar(200, 200, 209, 203);
            putimage(c.x, c.y, block.data(), COPY_PUT);
            return 0;
        });
        const framebuffer& fb = the_machine().fb;
        int shown = 0, wrong = 0;
        for (int y = 0; y < fb.height; ++y) {
            for (int x = 0; x < fb.width; ++x) {
                if (fb.at(x, y) == 0) continue;
                ++shown;
                // Goes back from the screen to the block's own coordinates. For a put at (-3, -2),
                // the pixel at (0, 0) must be the block's (3, 2).
                const int bx = x - c.x, by = y - c.y;
                if (bx < 0 || bx >= 10 || by < 0 || by >= 4 || fb.at(x, y) != colour(bx, by)) ++wrong;
            }
        }
        // The expected number is visible columns times visible rows: at (-3, -2) it is 7 x 2 = 14,
        // at (637, 478) it is 3 x 2 = 6.
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(wrong, 0);
    }
}

TEST(Graphics, DefaultFontScalesEachDotAndMeasuresEveryByte) {
    int width1 = 0, width2 = 0, height2 = 0;
    const auto r = run([&] {
        open_vga();
        // The carriage return is measured like a letter: two bytes of 8 pixels make 16.
        width1 = textwidth("A\r");
        settextstyle(DEFAULT_FONT, HORIZ_DIR, 2);
        width2 = textwidth("AB");
        height2 = textheight("AB");
        setcolor(15);
        // Lights every dot of its cell, so the corners of the drawn square show exactly where the
        // cell lies: 0 to 15 each way at size 2.
        outtextxy(0, 0, "\xDB");  // the full block
        settextjustify(CENTER_TEXT, CENTER_TEXT);
        outtextxy(320, 240, "\xDB");
        return 0;
    });
    EXPECT_EQ(width1, 16);
    EXPECT_EQ(width2, 32);
    EXPECT_EQ(height2, 16);
    const framebuffer& fb = the_machine().fb;
    EXPECT_EQ(fb.at(0, 0), 15);
    EXPECT_EQ(fb.at(15, 15), 15);
    EXPECT_EQ(fb.at(16, 0), 0);
    EXPECT_EQ(fb.at(312, 232), 15);  // centred: the 16x16 cell spans 312..327
    EXPECT_EQ(fb.at(327, 247), 15);
    EXPECT_EQ(fb.at(328, 240), 0);
    EXPECT_NE(r.trace.find(" text 0 0 DEFAULT_FONT 2 LEFT_TEXT TOP_TEXT 15 \"\\xDB\""), std::string::npos)
        << r.trace;
    EXPECT_NE(r.trace.find(" text 320 240 DEFAULT_FONT 2 CENTER_TEXT CENTER_TEXT 15 \"\\xDB\""),
              std::string::npos);
}

TEST(Graphics, TriplexTextIsDrawnInsideItsBox) {
    int width = 0, height = 0;
    run([&] {
        open_vga();
        settextstyle(TRIPLEX_FONT, HORIZ_DIR, 8);
        settextjustify(CENTER_TEXT, CENTER_TEXT);
        width = textwidth("DRIFT-KEY 2");
        height = textheight("DRIFT-KEY 2");
        setcolor(15);
        outtextxy(320, 240, "DRIFT-KEY 2");
        return 0;
    });
    // Without a sensible width the box test below would mean little: one as wide as the screen
    // would let any column pass.
    ASSERT_GT(width, 0);
    ASSERT_LT(width, 640);
    const framebuffer& fb = the_machine().fb;
    int lit = 0, outside = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            if (fb.at(x, y) == 0) continue;
            ++lit;
            // The box is centred on (320, 240), as the justification asks, with 3 pixels of slack
            // on each side.
            const bool inside = x >= 320 - width / 2 - 3 && x <= 320 + width / 2 + 3 &&
                                y >= 240 - height / 2 - 3 && y <= 240 + height / 2 + 3;
            outside += !inside;
        }
    }
    // An empty screen has no pixels outside the box either, so the text must be shown to have been
    // drawn.
    EXPECT_GT(lit, 1000);
    EXPECT_EQ(outside, 0);
}

TEST(Graphics, InitgraphRepaintsTheWholePictureEvenWithoutAModeChange) {
    bool repaint = false;
    run([&] {
        open_vga();
        putpixel(5, 5, 15);
        the_machine().fb.all_dirty = false;  // as a backend leaves it after presenting
        the_machine().fb.dirty.clear();
        int driver = VGA, mode = VGAHI;
        initgraph(&driver, &mode, "");
        // Read inside the program, straight after the second initgraph; the flag was cleared by
        // hand just before, so a true value is that call's doing.
        repaint = the_machine().fb.all_dirty;
        return 0;
    });
    EXPECT_TRUE(repaint);
    EXPECT_EQ(the_machine().fb.at(5, 5), 0);
}

TEST(Graphics, TheBackgroundIsBlackOnEveryScreen) {
    for (const int driver : {CGA, EGA, VGA, HERCMONO}) {
        SCOPED_TRACE(driver);
        int background = -1;
        run([&] {
            // Registers the drivers and opens VGA; the next initgraph then changes the mode with
            // no closegraph between.
            open_vga();
            int chosen = driver;
            int mode = driver == CGA ? CGAHI : driver == EGA ? EGAHI : driver == VGA ? VGAHI : HERCMONOHI;
            initgraph(&chosen, &mode, "");
            background = getbkcolor();
            return 0;
        });
        EXPECT_EQ(background, BLACK);
    }
}

TEST(Graphics, TextSizesRunFromOneToTen) {
    struct size_case {
        int font, asked, kept, height;
    };
    // The triplex font's box is 35 pixels high at its natural size 4 (28 for the
    // glyphs, 7 of room above the capitals) and scales linearly.
    const size_case cases[] = {
        {DEFAULT_FONT, 0, 1, 8},    {DEFAULT_FONT, 1, 1, 8},    {DEFAULT_FONT, 8, 8, 64},
        {DEFAULT_FONT, 9, 9, 72},   {DEFAULT_FONT, 10, 10, 80}, {DEFAULT_FONT, 11, 10, 80},
        {TRIPLEX_FONT, 4, 4, 35},   {TRIPLEX_FONT, 8, 8, 70},   {TRIPLEX_FONT, 10, 10, 88},
        {TRIPLEX_FONT, 12, 10, 88},
    };
    for (const size_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.font) + " size " + std::to_string(c.asked));
        textsettingstype ts{};
        int height = 0;
        run([&] {
            open_vga();
            settextstyle(c.font, HORIZ_DIR, c.asked);
            gettextsettings(&ts);
            height = textheight("H");
            return 0;
        });
        EXPECT_EQ(ts.font, c.font);
        // The size is held within 1 to 10: 0 is kept as 1, and 11 and 12 as 10.
        EXPECT_EQ(ts.charsize, c.kept);
        // The default font is 8 pixels high times the size. The triplex height is 35 x size / 4:
        // 70 at size 8, and 87.5 at size 10, which is expected as 88.
        EXPECT_EQ(height, c.height);
    }
}

// Only the driver is registered here. Asking for the triplex font sets an error and falls back to
// the default font, but the size asked for is kept, so the height is 4 x 8 = 32.
TEST(Graphics, TheStrokedFontNeedsItsRegistration) {
    textsettingstype ts{};
    int result = grOk, height = 0;
    const auto r = run([&] {
        registerbgidriver(EGAVGA_driver);
        int driver = VGA, mode = VGAHI;
        initgraph(&driver, &mode, "");
        settextstyle(TRIPLEX_FONT, HORIZ_DIR, 4);
        // Read right after settextstyle, because graphresult reports the last graphics error and
        // clears it.
        result = graphresult();
        gettextsettings(&ts);
        height = textheight("H");
        outtextxy(0, 0, "H");
        return 0;
    });
    EXPECT_EQ(result, grInvalidFont);
    EXPECT_EQ(ts.font, DEFAULT_FONT);  // the text is drawn, in the default font
    EXPECT_EQ(ts.charsize, 4);
    EXPECT_EQ(height, 32);
    EXPECT_NE(r.trace.find(" text 0 0 DEFAULT_FONT 4 "), std::string::npos) << r.trace;
}

TEST(Graphics, SettingsAreTheDefaultsAfterInitgraph) {
    textsettingstype ts{};
    int colour = 0;
    run([&] {
        open_vga();
        // The font, size and colour are all moved off their defaults before closegraph, so any
        // that lived on into the second opening would show.
        settextstyle(TRIPLEX_FONT, HORIZ_DIR, 4);
        setcolor(3);
        closegraph();
        open_vga();
        gettextsettings(&ts);
        colour = getcolor();
        return 0;
    });
    EXPECT_EQ(ts.font, DEFAULT_FONT);
    EXPECT_EQ(ts.charsize, 1);
    EXPECT_EQ(ts.horiz, LEFT_TEXT);
    EXPECT_EQ(ts.vert, TOP_TEXT);
    EXPECT_EQ(colour, 15);
}

}  // namespace
}  // namespace pc::testing
