// The practice file check: each pitfall of the format, on a small fixture,
// is warned of at the file's own line, and the lines listed are the ones the
// game's loader holds.
#include "text/practice_file_check.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game_test_support.h"

namespace driftkey {

namespace {

using game_test::machine_options;
using game_test::run_inside;
using game_test::scratch_dir;

practice_file_report check_in(const scratch_dir& dir, const char* name) {
    practice_file_report report;
    run_inside(machine_options(pc::adapter::vga, dir), [&] { report = check_practice_file(name); });
    return report;
}

std::string numbered_lines(int first, int last) {
    std::string text;
    for (int i = first; i <= last; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
}

std::vector<std::string> numbered_held(int first, int last) {
    std::vector<std::string> lines;
    for (int i = first; i <= last; ++i) lines.push_back("line " + std::to_string(i));
    return lines;
}

std::vector<std::string> and_then(std::vector<std::string> lines, const std::string& last) {
    lines.push_back(last);
    return lines;
}

struct expected_warning {
    int line;
    std::string says;  // a part of the message that pins the fault down
};

struct check_case {
    const char* title;
    std::string file;
    std::vector<std::string> held;
    std::vector<expected_warning> warnings;
};

const std::string x78(78, 'x');

const check_case check_cases[] = {
    {"comments, CR LF line ends, a trailing empty line and a final Ctrl-Z lose nothing",
     "; intro\r\nabc\r\n;note\r\nd\te\r\n\r\n\x1A",
     {"abc", "d\te"},
     {}},
    {"a line of 79 characters is cut, and its line end then ends the text",
     "; intro\n" + x78 + "k\nnext\nlast\n",
     {x78},
     {{2, "cut after column 78, and column 79 ('k') is lost"},
      {2, "the line end after the cut reads as an empty line and ends the text: the 2 lines after it"}}},
    {"the rest of a cut line is held as a line of its own, and cut again past column 157",
     "first\n" + x78 + "k" + std::string(78, 'y') + "m" + "tail\n",
     {"first", x78, std::string(78, 'y'), "tail"},
     {{2, "column 79 ('k') is lost"},
      {2, "from column 80 on, the rest of the cut line is held as practice line 3 of its own"},
      {2, "cut after column 157, and column 158 ('m') is lost"},
      {2, "from column 159 on, the rest of the cut line is held as practice line 4"}}},
    {"the rest of a cut comment is played",
     ";" + std::string(77, 'c') + "c" + "played\nnext\n",
     {"played", "next"},
     {{1, "from column 80 on, the rest of the cut line is held as practice line 1"}}},
    {"the rest of a cut line that begins with ';' is skipped",
     "first\n" + x78 + "k;rest\nnext\n",
     {"first", x78, "next"},
     {{2, "column 79 ('k') is lost"},
      {2, "from column 80 on, the rest of the cut line begins with ';' and is skipped"}}},
    {"an empty line ends the text early",
     "one\n;c\n\nthree\n\nfive\n",
     {"one"},
     {{3, "an empty line ends the text: the 3 lines after it are never read"}}},
    {"more than 40 practice lines",
     numbered_lines(1, 40) + "; comment\n" + numbered_lines(41, 43),
     numbered_held(1, 40),
     {{41,
       "more than 40 practice lines: reading stops at the 40th, and the 4 lines from here on are never read, "
       "the first being \"; comment\""}}},
    {"the 40th line held from a cut line leaves its rest unread",
     numbered_lines(1, 39) + x78 + "k" + "rest\n",
     and_then(numbered_held(1, 39), x78),
     {{40, "column 79 ('k') is lost"},
      {40, "the 1 line from here on is never read, the first being \"rest\""}}},
    {"exactly 40 lines and trailing empty lines lose nothing",
     numbered_lines(1, 40) + "\n\n",
     numbered_held(1, 40),
     {}},
    {"a last line without a line end loses its last character",
     "first\nhello",
     {"first", "hell"},
     {{2, "the last line has no line end, so its last character ('o') is lost"}}},
    {"a lone last character without a line end is not held",
     "first\nx",
     {"first"},
     {{2, "its last character ('x') is lost and nothing of the line is held"}}},
    {"a Ctrl-Z before the end hides the rest of the file",
     "one\r\ntwo\x1Aheld back\r\nthree\r\n",
     {"one", "tw"},
     {{2, "the last line has no line end, so its last character ('o') is lost"},
      {2, "a Ctrl-Z in column 4 ends the file: what follows it, to line 3, is never read"}}},
    {"bytes of 128 and more and control characters other than Tab cannot be typed",
     "caf\xC3\xA9\n\ta\x07"
     "b\x1B\x7F\n",
     {"caf\xC3\xA9",
      "\ta\x07"
      "b\x1B\x7F"},
     {{1, "practice line 1 holds characters that cannot be typed: \\xC3 in column 4, \\xA9 in column 5"},
      {2,
       "practice line 2 holds characters that cannot be typed: \\x07 in column 3, \\x1B in column 5, \\x7F "
       "in "
       "column 6"}}},
    {"a trailing blank has to be typed unseen",
     "word \n \n",
     {"word ", " "},
     {{1, "practice line 1 ends in a blank"}, {2, "practice line 2 ends in a blank"}}},
};

TEST(PracticeFileCheck, WarnsOfEachPitfallAtItsLine) {
    scratch_dir dir;
    for (const check_case& c : check_cases) {
        SCOPED_TRACE(c.title);
        dir.write("case.dat", c.file);
        const practice_file_report report = check_in(dir, "CASE.DAT");
        EXPECT_TRUE(report.opened);
        EXPECT_EQ(report.held, c.held);
        ASSERT_EQ(report.warnings.size(), c.warnings.size());
        for (std::size_t i = 0; i < c.warnings.size(); ++i) {
            EXPECT_EQ(report.warnings[i].line, c.warnings[i].line) << report.warnings[i].message;
            EXPECT_NE(report.warnings[i].message.find(c.warnings[i].says), std::string::npos)
                << report.warnings[i].message;
        }
    }
}

TEST(PracticeFileCheck, AFileThatCannotBeOpenedIsSaidSo) {
    scratch_dir dir;
    const practice_file_report report = check_in(dir, "NONE.DAT");
    EXPECT_FALSE(report.opened);
    EXPECT_TRUE(report.held.empty());
    EXPECT_TRUE(report.warnings.empty());
}

TEST(PracticeFileCheck, ShownTextEscapesWhatATerminalWouldHide) {
    EXPECT_EQ(shown_text("a\tb\x07\xE9~ "), "a\\tb\\x07\\xE9~ ");
}

}  // namespace

}  // namespace driftkey
