// The error tally's report: the summary with its typing quality, and the
// worst characters listed from the tally, drawn at their rows.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "drill/error_tally.h"
#include "drill_test_support.h"

namespace driftkey {

namespace {

using game_test::drawn_text;

struct quality_case {
    std::int16_t typed;
    std::int16_t errors;
    std::int16_t quality;
};

// The expected values follow (typed - errors) * 100 / typed, cut to a whole number: 250 typed with
// 12 errors is 23800 / 250 = 95.2, so 95. 999 typed with 1 error needs the product 99800, more
// than 16 bits hold. As many errors as keys, or more, give 0; nothing typed gives 100 without
// errors but 0 with 3.
TEST(ErrorReport, TypingQualityTruncatesInThirtyTwoBits) {
    const quality_case cases[] = {
        {120, 0, 100}, {0, 0, 100},  {0, 3, 0},    {3, 5, 0},     {5, 5, 0},
        {250, 12, 95}, {999, 1, 99}, {400, 4, 99}, {3160, 1, 99},
    };
    for (const quality_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.typed) + " typed, " + std::to_string(c.errors) + " errors");
        EXPECT_EQ(typing_quality(c.typed, c.errors), c.quality);
    }
}

// A game's tally: chars_typed_total and the counters by character.
struct report_case {
    const char* title;
    std::int16_t typed;
    // The order of the pairs does not matter to the report: the ties case names e before a and
    // still expects a first.
    std::vector<std::pair<char, std::int16_t>> tally;
    std::vector<std::string> lines;  // the summary, then the entries
};

// The summary's error count is the sum of the tally, 5 + 7 = 12 in the example game. A count of 1
// prints "error" and a blank, so the text after it keeps its column.
const report_case report_cases[] = {
    {"no wrong keys", 120, {}, {"120 typed with 0 errors, Typing quality = 100 %"}},
    {"no keys at all", 0, {}, {"0 typed with 0 errors, Typing quality = 100 %"}},
    {"one wrong key",
     120,
     {{'x', 1}},
     {"120 typed with 1 error , Typing quality = 99 %", "Error  1:   1 typing error  on the key [x]"}},
    {"the example game",
     250,
     {{'s', 5}, {'f', 7}},
     {"250 typed with 12 errors, Typing quality = 95 %", "Error  1:   7 typing errors on the key [f]",
      "Error  2:   5 typing errors on the key [s]"}},
    {"more errors than keys",
     3,
     {{'q', 5}},
     {"3 typed with 5 errors, Typing quality = 0 %", "Error  1:   5 typing errors on the key [q]"}},
    {"ties go to the lower code",
     40,
     {{'e', 4}, {'a', 4}, {'z', 1}},
     {"40 typed with 9 errors, Typing quality = 77 %", "Error  1:   4 typing errors on the key [a]",
      "Error  2:   4 typing errors on the key [e]", "Error  3:   1 typing error  on the key [z]"}},
    {"Enter and space",
     50,
     {{'\r', 2}, {' ', 3}},
     {"50 typed with 5 errors, Typing quality = 90 %", "Error  1:   3 typing errors on the key [ ]",
      "Error  2:   2 typing errors on the key [\r]"}},
};

// Draws the report from the case's tally and returns what it drew.
std::vector<drawn_text> report_of(std::int16_t typed,
                                  const std::vector<std::pair<char, std::int16_t>>& tally) {
    game_test::scratch_dir dir;
    std::vector<drawn_text> texts;
    // The total and the counters are set inside the run, once the screen is open and just before
    // report_errors reads them.
    const auto run = game_test::run_inside(game_test::drill_options(dir, ""), [&] {
        game_test::open_screen(game_test::vga_screen);
        chars_typed_total = typed;
        for (const auto& [character, count] : tally) {
            // A plain char may be signed; the cast keeps codes above 127 from becoming negative
            // indexes.
            error_tally[static_cast<unsigned char>(character)] = count;
        }
        report_errors();
    });
    return game_test::drawn_texts(run.trace);
}

TEST(ErrorReport, SummaryAndWorstCharactersTenRowsApart) {
    for (const report_case& c : report_cases) {
        SCOPED_TRACE(c.title);
        const std::vector<drawn_text> texts = report_of(c.typed, c.tally);
        // Asserted before the loop because i indexes both vectors.
        ASSERT_EQ(texts.size(), c.lines.size());
        for (std::size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(texts[i].text, c.lines[i]);
            EXPECT_EQ(texts[i].x, 8);
            // The summary is at row 56, entry 1 at 66 and entry 2 at 76.
            EXPECT_EQ(texts[i].y, 56 + 10 * static_cast<int>(i));
            EXPECT_EQ(texts[i].colour, 15);
        }
        // What was listed is cleared; the total stays.
        for (const auto& [character, count] : c.tally) {
            // The globals still hold what the run left, so the clearing can be checked out here.
            EXPECT_EQ(error_tally[static_cast<unsigned char>(character)], 0) << character;
        }
        EXPECT_EQ(chars_typed_total, c.typed);
    }
}

TEST(ErrorReport, ListsOnlyTheTenWorstAndKeepsTheRest) {
    // Twelve letters with 2 each but m with 3: m, then a to i; j to l stay.
    std::vector<std::pair<char, std::int16_t>> tally;
    for (char c = 'a'; c <= 'l'; ++c) {
        tally.emplace_back(c, 2);
    }
    tally.emplace_back('m', 3);
    const std::vector<drawn_text> texts = report_of(100, tally);
    ASSERT_EQ(texts.size(), 11u);
    // 12 * 2 + 3 = 27: the 6 errors on j to l count in the summary although those keys are not
    // listed.
    EXPECT_EQ(texts[0].text, "100 typed with 27 errors, Typing quality = 73 %");
    EXPECT_EQ(texts[1].text, "Error  1:   3 typing errors on the key [m]");
    EXPECT_EQ(texts[2].text, "Error  2:   2 typing errors on the key [a]");
    EXPECT_EQ(texts[10].text, "Error 10:   2 typing errors on the key [i]");
    // The tenth entry is at 56 + 10 * 10 = 156.
    EXPECT_EQ(texts[10].y, 156);
    for (char c = 'j'; c <= 'l'; ++c) {
        EXPECT_EQ(error_tally[static_cast<unsigned char>(c)], 2) << c;
    }
}

}  // namespace

}  // namespace driftkey
