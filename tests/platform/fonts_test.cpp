// Tests of the virtual PC's fonts: the code page 437 bitmap glyphs and the
// scaling and layout of the stroked font.
#include "platform/fonts/fonts.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using pc::fonts::glyph_8x16;
using pc::fonts::glyph_8x8;
using pc::fonts::stroked_draw;
using pc::fonts::stroked_height;
using pc::fonts::stroked_pen;
using pc::fonts::stroked_width;

// ---------------------------------------------------------------------------
// Bitmap fonts. Each check runs on both fonts, whose cells differ in height.

struct bitmap_font {
    const char* name;
    const std::uint8_t* (*glyph)(unsigned char);
    int rows;
};

const bitmap_font bitmap_fonts[] = {{"8x8", glyph_8x8, 8}, {"8x16", glyph_8x16, 16}};

std::vector<std::uint8_t> rows_of(const bitmap_font& font, unsigned char code) {
    const std::uint8_t* first = font.glyph(code);
    return {first, first + font.rows};
}

bool is_blank(const std::vector<std::uint8_t>& rows) {
    return std::all_of(rows.begin(), rows.end(), [](std::uint8_t row) { return row == 0; });
}

std::vector<std::uint8_t> ink_rows(const std::vector<std::uint8_t>& rows) {
    std::vector<std::uint8_t> ink;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(ink), [](std::uint8_t r) { return r != 0; });
    return ink;
}

// Runs of set dots in a row, counted by the dot that starts each.
int ink_runs(std::uint8_t row) { return std::popcount(static_cast<std::uint8_t>(row & ~(row >> 1))); }

std::uint8_t mirrored(std::uint8_t row) {
    std::uint8_t out = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if ((row & (1 << bit)) != 0) out = static_cast<std::uint8_t>(out | (0x80 >> bit));
    }
    return out;
}

std::uint8_t shifted(std::uint8_t row, int right) {
    return static_cast<std::uint8_t>(right >= 0 ? row >> right : row << -right);
}

TEST(BitmapFonts, PrintableAsciiHasInkAndBlanksHaveNone) {
    for (const bitmap_font& font : bitmap_fonts) {
        for (int code = 0x21; code <= 0x7E; ++code) {
            EXPECT_FALSE(is_blank(rows_of(font, static_cast<unsigned char>(code))))
                << font.name << " " << code;
        }
        for (unsigned char blank : {0x00, 0x20, 0xFF}) {
            EXPECT_TRUE(is_blank(rows_of(font, blank))) << font.name << " " << int{blank};
        }
    }
}

// The single-line box of the welcome screen joins only if the corner's arms
// meet the line and bar glyphs at their own row and column.
TEST(BitmapFonts, BoxDrawingLinesJoinUp) {
    for (const bitmap_font& font : bitmap_fonts) {
        SCOPED_TRACE(font.name);
        const auto line = rows_of(font, 0xC4);    // horizontal line
        const auto bar = rows_of(font, 0xB3);     // vertical line
        const auto corner = rows_of(font, 0xDA);  // top-left corner
        EXPECT_TRUE(
            std::all_of(line.begin(), line.end(), [](std::uint8_t r) { return r == 0 || r == 0xFF; }));
        const auto first_line_row = std::find(line.begin(), line.end(), 0xFF) - line.begin();
        const auto last_line_row = line.rend() - std::find(line.rbegin(), line.rend(), 0xFF) - 1;
        EXPECT_LT(first_line_row, font.rows);
        EXPECT_NE(bar[0], 0);
        if (first_line_row >= font.rows || bar[0] == 0) continue;
        EXPECT_TRUE(std::all_of(bar.begin(), bar.end(), [&](std::uint8_t r) { return r == bar[0]; }));

        // The arm runs from the bar's left edge to the right edge of the cell.
        const std::uint8_t arm = static_cast<std::uint8_t>(0xFF >> std::countl_zero(bar[0]));
        for (int row = 0; row < font.rows; ++row) {
            if (row < first_line_row)
                EXPECT_EQ(corner[row], 0) << row;
            else if (row <= last_line_row)
                EXPECT_EQ(corner[row], arm) << row;
            else
                EXPECT_EQ(corner[row], bar[0]) << row;
        }
    }
}

TEST(BitmapFonts, BlockGlyphsFillTheirPartOfTheCell) {
    for (const bitmap_font& font : bitmap_fonts) {
        SCOPED_TRACE(font.name);
        const auto full = rows_of(font, 0xDB), lower = rows_of(font, 0xDC), left = rows_of(font, 0xDD),
                   right = rows_of(font, 0xDE), upper = rows_of(font, 0xDF);
        EXPECT_EQ(upper[0], 0xFF);
        EXPECT_EQ(lower[font.rows - 1], 0xFF);
        for (int row = 0; row < font.rows; ++row) {
            EXPECT_EQ(full[row], 0xFF);
            EXPECT_EQ(left[row], 0xF0);
            EXPECT_EQ(right[row], 0x0F);
            EXPECT_EQ(upper[row] ^ lower[row], 0xFF) << row;  // the halves tile the cell
        }
    }
}

// Cent, yen and the right guillemet, where code page 865 puts o-slash,
// O-slash and the currency sign.
TEST(BitmapFonts, CentYenAndRightGuillemetAreCodePage437s) {
    for (const bitmap_font& font : bitmap_fonts) {
        SCOPED_TRACE(font.name);
        const auto cent = ink_rows(rows_of(font, 0x9B));
        EXPECT_GE(cent.size(), 3u);
        if (cent.size() >= 3) {
            EXPECT_EQ(cent.front(), 0x18);  // the stroke through the C, above and below it
            EXPECT_EQ(cent.back(), 0x18);
        }

        const auto yen = ink_rows(rows_of(font, 0x9D));
        EXPECT_GE(yen.size(), 3u);
        if (yen.size() >= 3) {
            EXPECT_EQ(ink_runs(yen.front()), 2);  // the two arms of the Y
            EXPECT_EQ(yen.back(), 0x18);          // its stem
        }

        // The right guillemet is the left one mirrored, perhaps a dot aside.
        const auto right = rows_of(font, 0xAF), left = rows_of(font, 0xAE);
        EXPECT_FALSE(is_blank(right));
        bool mirror_found = false;
        for (int shift = -1; shift <= 1; ++shift) {
            bool all = true;
            for (int row = 0; row < font.rows; ++row)
                all = all && right[row] == shifted(mirrored(left[row]), shift);
            mirror_found = mirror_found || all;
        }
        EXPECT_TRUE(mirror_found);
    }
}

// ---------------------------------------------------------------------------
// The stroked font.

const char* const title = "DRIFT-KEY 2";

struct segment {
    int x1, y1, x2, y2;
    bool operator==(const segment&) const = default;
};

std::vector<segment> strokes_of(const char* text, int size, int left = 0, int top = 0) {
    std::vector<segment> segments;
    stroked_draw(
        text, size, left, top,
        [](void* context, int x1, int y1, int x2, int y2) {
            static_cast<std::vector<segment>*>(context)->push_back({x1, y1, x2, y2});
        },
        &segments);
    return segments;
}

struct bounds {
    int left = 1 << 20, top = 1 << 20, right = -(1 << 20), bottom = -(1 << 20);
};

bounds bounds_of(const std::vector<segment>& segments) {
    bounds b;
    for (const segment& s : segments) {
        b.left = std::min({b.left, s.x1, s.x2});
        b.right = std::max({b.right, s.x1, s.x2});
        b.top = std::min({b.top, s.y1, s.y2});
        b.bottom = std::max({b.bottom, s.y1, s.y2});
    }
    return b;
}

TEST(StrokedFont, WidthAndHeightScaleLinearlyFromTheNaturalSize) {
    const int width_4 = stroked_width(title, 4);
    const int height_4 = stroked_height(4);
    ASSERT_GT(width_4, 0);
    ASSERT_GT(height_4, 0);
    for (int size = 1; size <= 10; ++size) {
        // Within half a pixel of the exact size / 4 scaling.
        EXPECT_LE(std::abs(4 * stroked_width(title, size) - size * width_4), 2) << size;
        EXPECT_LE(std::abs(4 * stroked_height(size) - size * height_4), 2) << size;
    }
    EXPECT_EQ(stroked_width(title, 8), 2 * width_4);
    EXPECT_EQ(stroked_height(8), 2 * height_4);
}

TEST(StrokedFont, TitleFitsTheScreensAtItsLargeSizes) {
    EXPECT_LE(stroked_width(title, 9), 720);
    EXPECT_LE(stroked_width(title, 8), 640);
}

// One font unit is one pixel at size 4: the capitals are 21 units high.
TEST(StrokedFont, CapitalsAreTwentyOneUnitsHigh) {
    for (int size = 1; size <= 10; ++size) {
        const bounds h = bounds_of(strokes_of("H", size));
        EXPECT_LE(std::abs(4 * (h.bottom - h.top) - 21 * size), 2) << size;
    }
    const bounds h = bounds_of(strokes_of("H", 4));
    EXPECT_EQ(h.bottom - h.top, 21);
}

// The box reaches from the top of the capitals to the bottom of the descenders.
TEST(StrokedFont, CapitalsAndDescendersSpanTheBox) {
    for (int size = 1; size <= 10; ++size) {
        const bounds capitals = bounds_of(strokes_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ", size, 0, 0));
        const bounds descenders = bounds_of(strokes_of("gjpqy", size, 0, 0));
        EXPECT_EQ(capitals.top, 0) << size;
        EXPECT_EQ(descenders.bottom, stroked_height(size)) << size;
    }
}

// Every glyph lies between its left and right bounds, so laid-out text never
// overlaps; letters and digits also lie inside the box from the top of the
// capitals to the bottom of the descenders.
TEST(StrokedFont, GlyphsStayInsideTheirBox) {
    const int left = 100, top = 50;
    for (int size = 1; size <= 10; ++size) {
        for (char ch = '!'; ch <= '~'; ++ch) {
            const char text[] = {ch, '\0'};
            const auto segments = strokes_of(text, size, left, top);
            EXPECT_FALSE(segments.empty()) << ch << " " << size;
            if (segments.empty()) continue;
            const bounds b = bounds_of(segments);
            EXPECT_GE(b.left, left) << ch << " " << size;
            EXPECT_LE(b.right, left + stroked_width(text, size)) << ch << " " << size;
            if (std::isalnum(static_cast<unsigned char>(ch)) != 0) {
                EXPECT_GE(b.top, top) << ch << " " << size;
                EXPECT_LE(b.bottom, top + stroked_height(size)) << ch << " " << size;
            }
        }
    }
}

TEST(StrokedFont, DrawingMovesWithItsOrigin) {
    for (int size : {1, 3, 4, 7, 10}) {
        auto moved = strokes_of(title, size, 0, 0);
        for (segment& s : moved) s = {s.x1 + 37, s.y1 - 11, s.x2 + 37, s.y2 - 11};
        EXPECT_EQ(strokes_of(title, size, 37, -11), moved) << size;
    }
}

TEST(StrokedFont, CharactersItLacksAdvanceLikeABlankAndDrawNothing) {
    for (char missing : {'\x01', '\t', '\x7F', '\x80', '\xDA', '\xFF'}) {
        const std::string alone(1, missing);
        const std::string between = std::string("A") + missing + "B";
        for (int size : {1, 4, 9}) {
            EXPECT_EQ(stroked_width(alone.c_str(), size), stroked_width(" ", size));
            EXPECT_EQ(stroked_width(between.c_str(), size), stroked_width("A B", size));
            EXPECT_TRUE(strokes_of(alone.c_str(), size).empty());
            EXPECT_EQ(strokes_of(between.c_str(), size), strokes_of("A B", size));
        }
    }
    EXPECT_GT(stroked_width(" ", 4), 0);
}

TEST(StrokedFont, SizesOutsideOneToTenAreClamped) {
    for (auto [asked, used] : {std::pair{0, 1}, {-5, 1}, {11, 10}, {100, 10}}) {
        EXPECT_EQ(stroked_width(title, asked), stroked_width(title, used)) << asked;
        EXPECT_EQ(stroked_height(asked), stroked_height(used)) << asked;
        EXPECT_EQ(stroked_pen(asked), stroked_pen(used)) << asked;
        EXPECT_EQ(strokes_of(title, asked), strokes_of(title, used)) << asked;
    }
}

// The stem of 'I' is three upright strokes one unit apart; the pen must be
// wide enough to close the gaps between them, or the letter looks outlined.
TEST(StrokedFont, PenClosesTheGapsBetweenParallelStrokes) {
    for (int size = 1; size <= 10; ++size) {
        std::vector<int> stem_x;
        for (const segment& s : strokes_of("I", size)) {
            if (s.x1 == s.x2 && std::abs(s.y2 - s.y1) > stroked_height(size) / 2) stem_x.push_back(s.x1);
        }
        std::sort(stem_x.begin(), stem_x.end());
        stem_x.erase(std::unique(stem_x.begin(), stem_x.end()), stem_x.end());
        ASSERT_FALSE(stem_x.empty()) << size;
        for (std::size_t i = 1; i < stem_x.size(); ++i) {
            EXPECT_LE(stem_x[i] - stem_x[i - 1], stroked_pen(size)) << size;
        }
    }
    EXPECT_EQ(stroked_pen(1), 1);
    EXPECT_EQ(stroked_pen(4), 1);  // one unit is one pixel
    for (int size = 2; size <= 10; ++size) EXPECT_GE(stroked_pen(size), stroked_pen(size - 1)) << size;
}

TEST(StrokedFont, EmptyTextIsEmpty) {
    EXPECT_EQ(stroked_width("", 4), 0);
    EXPECT_EQ(stroked_width(nullptr, 4), 0);
    EXPECT_TRUE(strokes_of("", 4).empty());
    EXPECT_TRUE(strokes_of(nullptr, 4).empty());
}

}  // namespace
