// The text console: the screen, its standard-output mirror and its key reads.
#include "platform/console.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "machine_fixture.h"
#include "platform/bios.h"
#include "platform/graphics.h"

namespace pc::testing {
namespace {

TEST(Console, WritesReachTheScreenAndTheMirrorAsUtf8) {
    const auto r = run([] {
        printf("Box %c%c%c\n", 0xDA, 0xC4, 0xBF);
        puts("second");
        printf("no line end");
        clrscr();
        printf("after\n");
        return 0;
    });
    EXPECT_EQ(r.stdout_text, "Box \u250C\u2500\u2510\nsecond\nno line end\nafter\n");
    EXPECT_EQ(r.text_dump, "after\n");
}

TEST(Console, StandardOutputStaysACleanSequenceOfLines) {
    const auto r = run([] {
        printf("Name ? ");
        open_vga();
        restorecrtmode();  // back to the text mode for the next dialogue
        printf("listing\n");
        printf("Thank You, Press [ENTER] to continue...");
        return 0;
    });
    EXPECT_EQ(r.stdout_text, "Name ? \nlisting\nThank You, Press [ENTER] to continue...\n");
}

TEST(Console, LongLinesWrapOnTheScreenAndTheScreenScrolls) {
    const auto r = run([] {
        for (int i = 0; i < 30; ++i) printf("line %d\n", i);
        printf("%s", std::string(85, 'x').c_str());
        return 0;
    });
    const std::string dump = r.text_dump;
    EXPECT_EQ(dump.substr(0, 8), "line 7\nl");  // 30 lines and two rows of x: 7 lines scrolled off
    EXPECT_NE(dump.find(std::string(80, 'x') + "\nxxxxx\n"), std::string::npos);
    EXPECT_NE(r.stdout_text.find(std::string(85, 'x')), std::string::npos);  // the mirror does not wrap
}

TEST(Console, ATabMovesToTheNextStopOfEightColumns) {
    const auto r = run([] {
        printf("a\tb\n");
        printf("1234567\tc\n");
        printf("12345678\td\n");  // at a stop already: on to the next
        printf("\t\te\n");
        printf("%s\tf\n", std::string(76, '-').c_str());  // the last stop wraps the line
        return 0;
    });
    EXPECT_EQ(r.text_dump,
              "a       b\n"
              "1234567 c\n"
              "12345678        d\n"
              "                e\n" +
                  std::string(76, '-') + "\nf\n");
    EXPECT_NE(r.stdout_text.find("a\tb\n"), std::string::npos);  // the mirror keeps the tab
}

TEST(Console, GetsEditsWithBackspaceAndNeverOverrunsItsBuffer) {
    char small[6];
    std::memset(small, '#', sizeof small);
    char line[80] = "kept";
    char* second = line;
    const auto r = run(
        [&] {
            gets(small, sizeof small);
            second = gets(line, sizeof line);
            return 0;
        },
        "type \"abX\\bcdefgh\\r\"");
    EXPECT_STREQ(small, "abcde");
    EXPECT_EQ(second, nullptr);  // the script has no more keys: the end of input
    EXPECT_STREQ(line, "kept");  // and the buffer is left as it was
    // Each key is echoed as it is typed, the taking back too; keys past the
    // end of the buffer are not.
    EXPECT_EQ(r.stdout_text, "abX\b \bcde\n");
    EXPECT_EQ(r.text_dump, "abcde\n");
}

TEST(Console, GetsEchoesAsTypedAndKeepsControlKeysOutOfTheLine) {
    struct gets_case {
        const char* title;
        const char* prompt;  // printed before the line is read
        const char* script;
        const char* line;    // what gets stores
        const char* mirror;  // what standard output shows
    };
    const gets_case cases[] = {
        {"Escape discards what was typed", "", "type \"wrong\\eright\\r\"", "right", "wrong\\\nright\n"},
        {"Escape starts afresh under the reply", "Name ? ", "type \"wrong\\eright\\r\"", "right",
         "Name ? wrong\\\n       right\n"},
        {"Escape on an empty line", "", "type \"\\e\\r\"", "", "\\\n\n"},
        {"Ctrl-C and Ctrl-Z never stored", "", "type \"a\\x03b\\x1Ac\\r\"", "abc", "abc\n"},
        {"extended keys never stored", "", "key a Up F1 b Enter", "ab", "ab\n"},
        {"Backspace on an empty line does nothing", "", "type \"\\bx\\r\"", "x", "x\n"},
    };
    for (const gets_case& c : cases) {
        SCOPED_TRACE(c.title);
        char line[80] = "before";
        char* result = nullptr;
        const auto r = run(
            [&] {
                printf("%s", c.prompt);
                result = gets(line, sizeof line);
                return 0;
            },
            c.script);
        EXPECT_EQ(result, line);
        EXPECT_STREQ(line, c.line);
        EXPECT_EQ(r.stdout_text, c.mirror);
    }
}

TEST(Console, GetsShowsAControlKeyAsACaretAndBackspaceTakesBackAllItShowed) {
    char line[80] = "";
    // Ctrl-A, taken back; a Tab from column 1 to 8, taken back; Ctrl-N, kept.
    const auto r = run(
        [&] {
            gets(line, sizeof line);
            return 0;
        },
        "type \"a\\x01\\b\\t\\bc\\x0E\\r\"");
    EXPECT_STREQ(line, "ac\x0E");
    EXPECT_EQ(r.stdout_text, "a^A\b \b\b \b\t\b\b\b\b\b\b\bc^N\n");
    EXPECT_EQ(r.text_dump, "ac^N\n");
}

TEST(Console, GetsShowsTheKeysBeforeEnter) {
    char second[80] = "";
    char* result = second;
    const auto r = run(
        [&] {
            char first[80];
            gets(first, sizeof first);
            printf("|");
            result = gets(second, sizeof second);
            return 0;
        },
        "type \"one\\rtw\"");
    // The second line never ends: what was typed of it is on the mirror all the same.
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(r.stdout_text, "one\n|tw\n");
    EXPECT_EQ(r.text_dump, "one\n|tw\n");
}

TEST(Console, GetchGivesZeroThenTheScanCodeOfAnExtendedKey) {
    int codes[4] = {};
    int waiting_between = -1;
    run(
        [&] {
            codes[0] = getch();
            waiting_between = kbhit();
            codes[1] = getch();
            codes[2] = getch();
            codes[3] = getch();
            return 0;
        },
        "key Up a Enter");
    EXPECT_EQ(codes[0], 0);
    EXPECT_EQ(waiting_between, 1);
    EXPECT_EQ(codes[1], 0x48);
    EXPECT_EQ(codes[2], 'a');
    EXPECT_EQ(codes[3], 13);
}

TEST(Console, GetchAndBioskeyShareOneBuffer) {
    int first = 0, second = 0, third = 0;
    run(
        [&] {
            first = getch();
            second = bioskey(0);
            third = getch();
            return 0;
        },
        "key a b c");
    EXPECT_EQ(first, 'a');
    EXPECT_EQ(second, 0x3062);  // the whole key word of "b"
    EXPECT_EQ(third, 'c');
}

TEST(Console, AKeyReadAfterTheScriptEndsStopsTheRunWhenIdle) {
    const auto r = run(
        [] {
            getch();
            return 0;
        },
        "wait 1s");
    EXPECT_EQ(r.status, 124);
    EXPECT_NE(r.trace.find("31000000 exit 124"), std::string::npos) << r.trace;
}

TEST(Console, AFatalMessageStandsOnALineOfItsOwn) {
    const auto r = run([] {
        printf("Press ENTER to continue...");
        setcolor(15);  // drawing with graphics closed
        return 0;
    });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.stdout_text,
              "Press ENTER to continue...\nBGI Error: Graphics not initialized (use 'initgraph')\n");
}

// Standard output into a pipe whose reader has gone (`driftkey | head -n 1`):
// the first write that fails stops the mirror, and the SIGPIPE it raises
// does not end the program, whose screen goes on. Run in a child that has
// the signal's default action, which would kill it.
TEST(ConsoleDeathTest, AGoneReaderOfStandardOutputStopsOnlyTheMirror) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto program_on_a_broken_pipe = [] {
        std::signal(SIGPIPE, SIG_DFL);
        int ends[2];
        if (pipe(ends) != 0) std::_Exit(2);
        close(ends[0]);
        dup2(ends[1], STDOUT_FILENO);
        sim::options opts;
        const sim::result r = sim::run(opts, [] {
            printf("lost\n");
            printf("still shown\n");
            return 0;
        });
        const bool went_on = r.status == 0 && r.text_dump == "lost\nstill shown\n";
        std::_Exit(went_on && the_machine().stdout_closed ? 0 : 1);
    };
    EXPECT_EXIT(program_on_a_broken_pipe(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace pc::testing
