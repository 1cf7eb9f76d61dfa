// Mending a practice file: on a fixture of each pitfall, the mended copy is
// what its author meant, the check passes every file of it, the game's loader
// holds what the check lists, and the game plays it.
#include "text/practice_file_mend.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game_test_support.h"
#include "text/practice_file_check.h"

namespace driftkey {

namespace {

using game_test::machine_options;
using game_test::scratch_dir;

// One fixture: the raw bytes of a practice file and what its mended copy must hold. The outer
// vector has one entry for each file the mending returns, in order, and the lines inside are
// written without their line ends.
struct mend_case {
    const char* title;
    std::string file;
    // The practice lines of each file of the mended copy.
    std::vector<std::vector<std::string>> held;
};

std::vector<std::string> numbered(int first, int last) {
    std::vector<std::string> lines;
    for (int i = first; i <= last; ++i) lines.push_back("line " + std::to_string(i));
    return lines;
}

// Puts "\n" after the last line too, so the text can be followed directly by a comment line or by
// more lines.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// 93 characters. The first 78 end exactly at "into the", so the wrap falls on the blank after them
// and leaves "woods ;to hide". The ';' has to stay inside the rest: at its start it would turn
// typed text into a comment.
const std::string long_words =
    "the quick brown fox jumps over the lazy dog and then it runs far away into the woods ;to hide";

// The literals are split after "\x1A" because a hex escape takes in every hex digit that follows,
// and the 'e' would become part of it. The length 10 is passed because a string built from the
// bare literal would end at the NUL. In the Tab case, the first Tab fills columns 0 to 7, 'a'
// stands in column 8, and the second Tab adds seven blanks to reach column 16. In the last case
// comments do not count towards the 40, so 85 practice lines give files of 40, 40 and 5.
const mend_case mend_cases[] = {
    {"a byte-order mark goes, and the comment after it stays one", "\xEF\xBB\xBF; intro\nabc\n", {{"abc"}}},
    {"typographic quotes, dashes and accented letters become their ASCII likes",
     "it\xE2\x80\x99s \xE2\x80\x9Cok\xE2\x80\x9D \xE2\x80\x93 caf\xC3\xA9\n",
     {{"it's \"ok\" - cafe"}}},
    {"a line that is no UTF-8 is read as code page 437", "caf\x82 na\x8Bve\n", {{"cafe naive"}}},
    {"Tabs become blanks to the next column of eight", "\ta\tb\n", {{"        a       b"}}},
    {"carriage returns alone end lines", "one\rtwo\r\nthree\r", {{"one", "two", "three"}}},
    {"NULs, Ctrl-Z and other control characters go",
     std::string("ab\0c\nd\x1A"
                 "e\x07\n",
                 10),
     {{"abc", "de"}}},
    {"blanks at the ends of lines and empty lines go, and the last line gets its line end",
     "one  \n\n   \ntwo\n\nthree",
     {{"one", "two", "three"}}},
    {"a long line is wrapped at a word, its rest never beginning with ';'",
     long_words + "\n",
     {{"the quick brown fox jumps over the lazy dog and then it runs far away into the", "woods ;to hide"}}},
    {"a long word is cut", std::string(100, 'w') + "\n", {{std::string(78, 'w'), std::string(22, 'w')}}},
    {"a long comment stays a comment to its end",
     ";" + long_words + " " + long_words + "\nplayed\n",
     {{"played"}}},
    {"past 40 practice lines the rest goes to a further file",
     "; lesson\n" + joined(numbered(1, 40)) + "; part two\n" + joined(numbered(41, 85)),
     {numbered(1, 40), numbered(41, 80), numbered(81, 85)}},
};

TEST(PracticeFileMend, TheMendedCopyPassesTheCheckAndLoadsAsMeant) {
    scratch_dir dir;
    for (const mend_case& c : mend_cases) {
        SCOPED_TRACE(c.title);
        // A fixture the check already accepts would prove nothing, since mending could leave it
        // unchanged and still pass.
        EXPECT_FALSE(check_practice_file(c.file).warnings.empty()) << "the fixture shows no pitfall";
        const std::vector<std::string> files = mend_practice_file(c.file, line_end_style::lf);
        // Must stop the test on a mismatch, because the loop below indexes c.held by the file
        // number.
        ASSERT_EQ(files.size(), c.held.size());
        for (std::size_t i = 0; i < files.size(); ++i) {
            SCOPED_TRACE("file " + std::to_string(i + 1));
            const practice_file_report report = check_practice_file(files[i]);
            // Each remaining warning becomes a failure of its own, so the output names the line
            // and the reason.
            for (const practice_file_warning& warning : report.warnings) {
                ADD_FAILURE() << "line " << warning.line << ": " << warning.message;
            }
            EXPECT_EQ(report.held, c.held[i]);
            dir.write("MENDED.DAT", files[i]);
            // The game's own loader reads the same bytes, so an error shared by the mending and
            // the check still shows here.
            EXPECT_EQ(game_test::lines_loaded(dir, "MENDED.DAT"), c.held[i]);
        }
    }
}

TEST(PracticeFileMend, CommentsGoWithThePracticeLinesAfterThem) {
    const std::vector<std::string> files = mend_practice_file(
        "; lesson\n" + joined(numbered(1, 40)) + "; part two\nline 41\n; the end\n", line_end_style::lf);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], "; lesson\n" + joined(numbered(1, 40)));
    EXPECT_EQ(files[1], "; part two\nline 41\n; the end\n");
}

TEST(PracticeFileMend, EveryLineEndsInTheStyleAsked) {
    // The input mixes CR LF, LF, a lone CR and a last line without an end. CR LF counts as one
    // end, so no empty line appears between a and b.
    EXPECT_EQ(mend_practice_file("a\r\nb\nc\rd", line_end_style::crlf)[0], "a\r\nb\r\nc\r\nd\r\n");
    EXPECT_EQ(mend_practice_file("a\r\nb\nc\rd", line_end_style::lf)[0], "a\nb\nc\nd\n");
    // In these mixed texts the first line end decides the style. A lone CR counts as crlf, and a
    // text without line ends gives lf.
    EXPECT_EQ(line_end_style_of("a\r\nb\n"), line_end_style::crlf);
    EXPECT_EQ(line_end_style_of("a\rb\r"), line_end_style::crlf);
    EXPECT_EQ(line_end_style_of("a\nb\r\n"), line_end_style::lf);
    EXPECT_EQ(line_end_style_of("no line end"), line_end_style::lf);
}

// The mended copy of a file the game would have cut short is played whole:
// every line typed, each with its Enter, and no wrong key.
TEST(PracticeFileMend, TheGamePlaysTheMendedCopy) {
    // The quote bytes stand in a literal of their own because the 'f' of "first" would be read as
    // another hex digit of "\x9C". The Tab after the six letters of "second" becomes two blanks,
    // which is why the script types "second  line".
    const std::vector<std::string> files = mend_practice_file(
        "\xEF\xBB\xBF\xE2\x80\x9C"
        "first\xE2\x80\x9D\r\n\r\nsecond\tline \r\n",
        line_end_style::crlf);
    ASSERT_EQ(files.size(), 1u);
    scratch_dir dir;
    dir.write("DRIFTKEY.DAT", files[0]);
    pc::sim::options options = machine_options(pc::adapter::vga, dir);
    options.script = std::string(game_test::to_the_menu) +
                     "key 2\nwait 1s\nevery 100ms\ntype \"\\\"first\\\"\\r\"\nwait 2s\n"
                     "type \"second  line\\r\"\nwait 5s\nkey n\n";
    const pc::sim::result run = game_test::run_driftkey(options, {});
    EXPECT_EQ(run.status, 0);
    // 21 is 7 characters for "first" with its quotes, 12 for "second  line", and one Enter for
    // each line.
    EXPECT_FALSE(game_test::texts_of(run.trace, "21 typed with 0 errors, Typing quality = 100 %").empty());
}

}  // namespace

}  // namespace driftkey
