// The practice file check: each pitfall of the format, on a small fixture,
// is warned of at the file's own line, and the lines it lists are the ones
// the game's loader holds when it reads the same file on the machine.
#include "text/practice_file_check.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game_test_support.h"

namespace driftkey {

namespace {

using game_test::scratch_dir;

// Both ends are included and every line has its line end. A last line without one would lose its
// final character in the loader.
std::string numbered_lines(int first, int last) {
    std::string text;
    for (int i = first; i <= last; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
}

// The lines numbered_lines gives as the loader should hold them, without their line ends. The two
// must keep the same wording.
std::vector<std::string> numbered_held(int first, int last) {
    std::vector<std::string> lines;
    for (int i = first; i <= last; ++i) lines.push_back("line " + std::to_string(i));
    return lines;
}

// Takes its list by value, so the caller's lines stay as they are and a fixture can be built in
// one expression.
std::vector<std::string> and_then(std::vector<std::string> lines, const std::string& last) {
    lines.push_back(last);
    return lines;
}

// The line counts from 1 in the file, comments included, not among the practice lines. It is 0 for
// a warning about the file as a whole, such as one that holds no practice line.
struct expected_warning {
    std::size_t line;
    std::string says;  // a part of the message that pins the fault down
};

// One fixture: the file's bytes, the lines that should be held, and the warnings in the order they
// are reported. An empty warning list is a claim too: the check must then stay silent.
struct check_case {
    const char* title;
    std::string file;
    std::vector<std::string> held;
    std::vector<expected_warning> warnings;
};

// The longest piece held as one line; a 79th character is lost. It has to be defined above
// check_cases, whose entries are built from it when the program starts.
const std::string x78(78, 'x');

// Takes the size because a plain string conversion stops at the first NUL: the 14 bytes of
// "one\nx\0yz\nlast\n" would shrink to the five before it.
std::string bytes(const char* text, std::size_t size) { return std::string(text, size); }

// Long lines are read in pieces that hold 78 columns and lose one, so pieces start at columns 1,
// 80, 159, 238 and 317. A line of 330 semicolons therefore has four pieces after the first, each
// skipped as a comment. The cut counts bytes before comments are skipped, so the rest of a long
// comment can be held as practice text. A piece that reads as empty ends the text, which is why a
// line of exactly 79 characters hides everything after it: only its line end is left for the next
// piece.
const check_case check_cases[] = {
    {"comments, CR LF line ends, a trailing empty line and a final Ctrl-Z lose nothing",
     "; intro\r\nabc\r\n;note\r\nde\r\n\r\n\x1A",
     {"abc", "de"},
     {}},
    {"a Ctrl-Z between the last line ends, as old editors leave it, loses nothing",
     "one\r\ntwo\r\n\x1A\r\n",
     {"one", "two"},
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
    {"a long line of ';' is skipped as comments, told of once",
     "first\n" + std::string(330, ';') + "\nnext\n",
     {"first", "next"},
     {{2,
       "from column 80 on, the rest of the cut line is skipped as comments, to column 330: each of its 4 "
       "pieces "
       "begins with ';'"}}},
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
    {"the first line never read is quoted no longer than a screen line",
     numbered_lines(1, 40) + std::string(200, 'q') + "\n",
     numbered_held(1, 40),
     {{41, "the 1 line from here on is never read, the first being \"" + std::string(78, 'q') + "…\""}}},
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
    {"a NUL ends its line for the loader, and a NUL first on a line ends the text",
     bytes("abc\0def\nsecond\n\0third\nfourth\n", 28),
     {"ab", "second"},
     {{1,
       "a NUL in column 4 ends the line for the game: practice line 1 is \"ab\", column 3 ('c') gives way to "
       "its "
       "Enter, and columns 5 to 7 after the NUL are lost"},
      {3,
       "a NUL in column 1 makes the line read as empty, which ends the text: what follows, to line 4, is "
       "never "
       "read"}}},
    {"a NUL second on a line leaves one character, which ends the text",
     bytes("one\nx\0yz\nlast\n", 14),
     {"one"},
     {{2,
       "a NUL in column 2 leaves the line one character long ('x'), so it reads as empty and ends the text: "
       "what follows, to line 3, is never read"}}},
    {"a NUL line at the end loses nothing", bytes("one\n\0\r\n", 7), {"one"}, {}},
    {"control characters, and bytes of 128 and more that are no UTF-8, cannot be typed",
     "caf\xE9\n"
     "a\x07"
     "b\x1B\x7F\n",
     {"caf\xE9",
      "a\x07"
      "b\x1B\x7F"},
     {{1, "practice line 1 holds characters that cannot be typed: \\xE9 in column 4"},
      {2,
       "practice line 2 holds characters that cannot be typed: \\x07 in column 2, \\x1B in column 4, \\x7F "
       "in "
       "column 5"}}},
    {"UTF-8 characters are named, each once, with what can be typed instead",
     "it\xE2\x80\x99s \xE2\x80\x9Cok\xE2\x80\x9D\xE2\x80\x99 caf\xC3\xA9\n",
     {"it\xE2\x80\x99s \xE2\x80\x9Cok\xE2\x80\x9D\xE2\x80\x99 caf\xC3\xA9"},
     {{1, "practice line 1: ’ (U+2019) in columns 3 and 16 cannot be typed; ' can"},
      {1, "practice line 1: “ (U+201C) in column 8 cannot be typed; \" can"},
      {1, "practice line 1: ” (U+201D) in column 13 cannot be typed; \" can"},
      {1, "practice line 1: é (U+00E9) in column 23 cannot be typed; e can"}}},
    {"a UTF-8 byte-order mark is said to be one, and makes a first comment a practice line",
     "\xEF\xBB\xBF; intro\nabc\n",
     {"\xEF\xBB\xBF; intro", "abc"},
     {{1,
       "the file begins with a UTF-8 byte-order mark, which the game reads as three characters that cannot "
       "be "
       "typed, so the comment after it is held as practice line 1"}}},
    {"a Tab falls as a glyph",
     "\ta\tb\nc\td\n",
     {"\ta\tb", "c\td"},
     {{1, "practice line 1: Tabs in columns 1 and 3 fall as glyphs and cannot be seen as blanks"},
      {2, "practice line 2: a Tab in column 2 falls as a glyph and cannot be seen as a blank"}}},
    {"carriage returns alone end no line",
     "one\rtwo\rthree\r\nfour\r\n",
     {"onetwothree", "four"},
     {{1,
       "2 carriage returns without a line feed end no line: the game drops them, and the text runs on as one "
       "line"}}},
    {"a file of carriage returns alone is one line",
     "one\rtwo\r",
     {"onetw"},
     {{1, "2 carriage returns without a line feed end no line"},
      {1, "the last line has no line end, so its last character ('o') is lost"}}},
    {"a file of comments holds no practice line",
     ";first\n;second\n",
     {},
     {{0, "the file holds no practice line: a game ends at once, with an empty report"}}},
    {"an empty file holds no practice line", "", {}, {{0, "the file holds no practice line"}}},
    {"a trailing blank has to be typed unseen",
     "word \n \n",
     {"word ", " "},
     {{1, "practice line 1 ends in a blank"}, {2, "practice line 2 ends in a blank"}}},
};

TEST(PracticeFileCheck, WarnsOfEachPitfallAtItsLine) {
    for (const check_case& c : check_cases) {
        SCOPED_TRACE(c.title);
        const practice_file_report report = check_practice_file(c.file);
        EXPECT_EQ(report.held, c.held);
        // Must stop here on a mismatch, since the loop indexes the report by the expected count.
        // The exact size also catches a warning nobody expected, which the comparison by parts
        // would pass over.
        ASSERT_EQ(report.warnings.size(), c.warnings.size());
        for (std::size_t i = 0; i < c.warnings.size(); ++i) {
            EXPECT_EQ(report.warnings[i].line, c.warnings[i].line) << report.warnings[i].message;
            // Only a part of the message is compared, so its wording can change around the facts.
            // The line number and the order are still exact.
            EXPECT_NE(report.warnings[i].message.find(c.warnings[i].says), std::string::npos)
                << report.warnings[i].message;
        }
    }
}

// The check reads the bytes as the machine's text-mode reads hand them to the
// loader: on every fixture the game's own loader holds what the check lists.
TEST(PracticeFileCheck, ListsWhatTheGamesLoaderHolds) {
    scratch_dir dir;
    for (const check_case& c : check_cases) {
        SCOPED_TRACE(c.title);
        // Written in small letters and loaded in capitals: the machine has to find the file
        // whatever the case of its name. The same name serves each fixture in turn.
        dir.write("case.dat", c.file);
        // Compared with the check's own result rather than the fixture's list, so the check and
        // the loader are held against each other directly. The test above ties that result to the
        // written lists; a change in the loader's reading has to be followed in the check.
        EXPECT_EQ(game_test::lines_loaded(dir, "CASE.DAT"), check_practice_file(c.file).held);
    }
}

TEST(PracticeFileCheck, AnAsciiReportNamesCharactersByCodePoint) {
    // Columns count bytes, not characters: the dash takes three, so the character after it is in
    // column 4. This first line and the 39 numbered ones fill the 40 places, which leaves the line
    // of q as the first one never read.
    const practice_file_report report = check_practice_file(
        "\xE2\x80\x94\xF0\x9F\x98\x80\n" + numbered_lines(1, 39) + std::string(100, 'q') + "\n",
        report_charset::ascii);
    ASSERT_EQ(report.warnings.size(), 3u);
    EXPECT_EQ(report.warnings[0].message, "practice line 1: U+2014 in column 1 cannot be typed; -- can");
    EXPECT_EQ(report.warnings[1].message, "practice line 1: U+1F600 in column 4 cannot be typed");
    // The quotation is still cut at 78 characters, but marked with three full stops in place of
    // the ellipsis character.
    EXPECT_NE(report.warnings[2].message.find(std::string(78, 'q') + "...\""), std::string::npos);
}

// Whatever the size, what lies past the loader's stop is counted, not read
// as lines, and no warning quotes more than a screen line of it.
TEST(PracticeFileCheck, LargeFilesAreCountedWhole) {
    std::string two_letters;
    // The loader stops at 40 lines, so 200,000 - 40 = 199,960 are left, told of in a single
    // warning.
    for (int i = 0; i < 200'000; ++i) two_letters += "ab\n";
    const practice_file_report many = check_practice_file(two_letters);
    ASSERT_EQ(many.warnings.size(), 1u);
    EXPECT_NE(many.warnings[0].message.find("the 199960 lines from here on are never read"),
              std::string::npos);

    // One line of 10,485,760 characters. Each piece uses up 79 columns, so the 40 held lines come
    // from the first 3,160 and the rest is never read.
    const practice_file_report one_line = check_practice_file(std::string(10 << 20, 'x') + "\n");
    EXPECT_EQ(one_line.held.size(), 40u);
    const practice_file_warning& last = one_line.warnings.back();
    EXPECT_EQ(last.line, 1u);
    EXPECT_NE(last.message.find("the 1 line from here on is never read"), std::string::npos);
    // The limit leaves room for the sentence and a quotation of 78 characters, but not for the
    // megabytes that remain.
    EXPECT_LT(last.message.size(), 250u);
}

TEST(PracticeFileCheck, ShownTextEscapesWhatATerminalWouldHide) {
    // A Tab gets its short escape, while a control character and a byte above ASCII become x and
    // two capital hex digits. Printable characters pass unchanged, the trailing blank among them.
    EXPECT_EQ(shown_text("a\tb\x07\xE9~ "), "a\\tb\\x07\\xE9~ ");
}

TEST(PracticeFileCheck, AsciiLikesStandInForTypographicCharacters) {
    EXPECT_EQ(
        ascii_likes("\xE2\x80\x9Cit\xE2\x80\x99s\xE2\x80\x9D \xE2\x80\x93 na\xC3\xAFve\xE2\x80\xA6", "UTF-8"),
        "\"it's\" - naive...");
    // The charset decides what a byte means: 0x82 is an accented e in CP437 and loses its accent,
    // while 0xDB is a solid block with no likeness and becomes a question mark.
    EXPECT_EQ(ascii_likes("caf\x82 \xDB", "CP437"), "cafe ?");
    // A byte that cannot be part of UTF-8 becomes one question mark, and reading goes on with the
    // next byte, so the text after it is kept.
    EXPECT_EQ(ascii_likes("bad \xFF byte", "UTF-8"), "bad ? byte");
}

}  // namespace

}  // namespace driftkey
