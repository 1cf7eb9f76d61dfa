// Start-up through the whole program on the headless machine: the command
// line and the display it selects, the failure screens and their texts.
#include "app/startup.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "effects/star_field.h"
#include "game_test_support.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "state/program_state.h"

namespace driftkey {

namespace {

using game_test::machine_options;
using game_test::run_driftkey;
using game_test::scratch_dir;
using game_test::usage_text;
using game_test::welcome_notice_text;

// Enter for the welcome notice, Escape to leave the game at its first line,
// then Escape once the stars twinkle.
// To the level menu, and Escape there ends the program.
const std::string play_and_quit = std::string(game_test::to_the_menu) + "key Esc\n";

const std::string display_message = "VGA, EGA, CGA, or HERC required to play DRIFT-KEY 2, by Ozo*Fen.\n";

// The %s is filled in by missing_notice_for. The rest is matched character for character against
// the program's output, so the two must change together.
const std::string missing_file_notice =
    "Cannot find data file %s.\n"
    "\n"
    "DRIFT-KEY 2 requires a text file\n"
    "which contains the pratcice typing\n"
    "strings. The default file is DRIFTKEY.DAT.\n"
    "\n";

// Puts name in place of the two characters of %s. Callers pass the name in upper case, as the
// program reports it.
std::string missing_notice_for(const std::string& name) {
    std::string text = missing_file_notice;
    text.replace(text.find("%s"), 2, name);
    return text;
}

// A folder with practice files of different lengths, in lower-case host
// names, so that the line count tells which file was loaded.
void write_practice_files(const scratch_dir& dir) {
    dir.write("driftkey.dat", "one\ntwo\nthree\n");
    dir.write("lesson.dat", "first\nsecond\n");
    // With both names on the command line the last must win: B.DAT gives a count of 1, where A.DAT
    // would give 4.
    dir.write("a.dat", "a1\na2\na3\na4\n");
    dir.write("b.dat", "b1\n");
}

// Picks the checks that expect_outcome makes. Of the four, no_display alone ends with status 1; a
// missing file still ends with status 0.
enum class outcome { game, usage, no_display, missing_file };

// The driver, trace_mode and stars fields are checked for a game alone, so the other rows hold 0
// and nullptr there. The file name and line count are checked for every row.
struct command_line_case {
    const char* title;
    std::vector<std::string> args;
    pc::adapter detected;
    outcome expected;
    int driver;              // graph_driver of a game
    // Must not be null in a game row, since it is passed to std::string::find.
    const char* trace_mode;  // what the trace shows when graphics open
    std::int16_t stars;
    const char* file_name;  // practice_file_name after the run
    // Shows how far start-up got: 0 when usage is shown, as no file is loaded then, but 3 in the
    // no_display rows, because the practice file is read before the display is judged.
    std::int16_t lines;     // line_count after the run
};

const char* const vga_mode = "mode graphics VGA VGAHI 640x480";
const char* const ega_mode = "mode graphics EGA EGAHI 640x350";
const char* const cga_mode = "mode graphics CGA CGAHI 640x200";
const char* const herc_mode = "mode graphics HERCMONO HERCMONOHI 720x348";

// One case a row.
// clang-format off
const command_line_case command_line_cases[] = {
    {"no arguments, VGA", {}, pc::adapter::vga, outcome::game, pc::VGA, vga_mode, 300, "DRIFTKEY.DAT", 3},
    {"no arguments, EGA", {}, pc::adapter::ega, outcome::game, pc::EGA, ega_mode, 266, "DRIFTKEY.DAT", 3},
    {"no arguments, CGA", {}, pc::adapter::cga, outcome::game, pc::CGA, cga_mode, 100, "DRIFTKEY.DAT", 3},
    {"no arguments, Hercules", {}, pc::adapter::herc, outcome::game, pc::HERCMONO, herc_mode, 400, "DRIFTKEY.DAT", 3},
    {"help", {"help"}, pc::adapter::vga, outcome::usage, 0, nullptr, 0, "HELP", 0},
    {"HELP", {"HELP"}, pc::adapter::vga, outcome::usage, 0, nullptr, 0, "HELP", 0},
    {"hElP", {"hElP"}, pc::adapter::vga, outcome::usage, 0, nullptr, 0, "HELP", 0},
    {"?", {"?"}, pc::adapter::vga, outcome::usage, 0, nullptr, 0, "?", 0},
    {"help after a name", {"lesson.dat", "help"}, pc::adapter::vga, outcome::usage, 0, nullptr, 0, "HELP", 0},
    {"-?", {"-?"}, pc::adapter::vga, outcome::usage, 0, nullptr, 0, "DRIFTKEY.DAT", 0},
    {"lone -", {"-"}, pc::adapter::vga, outcome::usage, 0, nullptr, 0, "DRIFTKEY.DAT", 0},
    {"unknown letter", {"-x"}, pc::adapter::vga, outcome::usage, 0, nullptr, 0, "DRIFTKEY.DAT", 0},
    {"bad switch after a good one", {"-V", "-Q"}, pc::adapter::vga, outcome::usage, 0, nullptr, 0, "DRIFTKEY.DAT", 0},
    {"-vga on CGA", {"-vga"}, pc::adapter::cga, outcome::game, pc::VGA, vga_mode, 300, "DRIFTKEY.DAT", 3},
    {"-c", {"-c"}, pc::adapter::vga, outcome::game, pc::CGA, cga_mode, 100, "DRIFTKEY.DAT", 3},
    {"-C", {"-C"}, pc::adapter::vga, outcome::game, pc::CGA, cga_mode, 100, "DRIFTKEY.DAT", 3},
    {"-e", {"-e"}, pc::adapter::vga, outcome::game, pc::EGA, ega_mode, 266, "DRIFTKEY.DAT", 3},
    {"-M", {"-M"}, pc::adapter::vga, outcome::game, pc::HERCMONO, herc_mode, 400, "DRIFTKEY.DAT", 3},
    {"-h", {"-h"}, pc::adapter::vga, outcome::game, pc::HERCMONO, herc_mode, 400, "DRIFTKEY.DAT", 3},
    {"switch then name", {"-V", "lesson.dat"}, pc::adapter::cga, outcome::game, pc::VGA, vga_mode, 300, "LESSON.DAT", 2},
    {"name then switch", {"lesson.dat", "-V"}, pc::adapter::cga, outcome::game, pc::VGA, vga_mode, 300, "LESSON.DAT", 2},
    {"two names", {"a.dat", "b.dat"}, pc::adapter::vga, outcome::game, pc::VGA, vga_mode, 300, "B.DAT", 1},
    {"last switch counts", {"-E", "-C"}, pc::adapter::vga, outcome::game, pc::CGA, cga_mode, 100, "DRIFTKEY.DAT", 3},
    {"MCGA, no switch", {}, pc::adapter::mcga, outcome::no_display, 0, nullptr, 0, "DRIFTKEY.DAT", 3},
    {"MCGA with -C", {"-C"}, pc::adapter::mcga, outcome::game, pc::CGA, cga_mode, 100, "DRIFTKEY.DAT", 3},
    {"no adapter, no switch", {}, pc::adapter::none, outcome::no_display, 0, nullptr, 0, "DRIFTKEY.DAT", 3},
    {"no adapter with -V", {"-V"}, pc::adapter::none, outcome::game, pc::VGA, vga_mode, 300, "DRIFTKEY.DAT", 3},
    {"missing file before missing display", {"nofile.dat"}, pc::adapter::none, outcome::missing_file, 0, nullptr, 0, "NOFILE.DAT", 0},
};
// clang-format on

void expect_outcome(const command_line_case& c, const pc::sim::result& run) {
    // Taken from the trace and not from the expected outcome, so that the three endings without a
    // game can each prove that no graphics mode was set.
    const bool graphics_opened = run.trace.find("mode graphics") != std::string::npos;
    switch (c.expected) {
        case outcome::game:
            EXPECT_EQ(run.status, 0);
            EXPECT_NE(run.trace.find(c.trace_mode), std::string::npos) << run.trace;
            EXPECT_EQ(graph_driver, c.driver);
            // The number of stars follows the display in use, not the adapter detected: -C on a
            // VGA machine gives 100, not 300.
            EXPECT_EQ(star_count, c.stars);
            break;
        case outcome::usage:
            EXPECT_EQ(run.status, 0);
            EXPECT_FALSE(graphics_opened);
            // Compared whole, so any extra or lost line fails, and so does a usage text printed
            // before the notice.
            EXPECT_EQ(run.stdout_text, welcome_notice_text() + "\n" + usage_text());
            break;
        case outcome::no_display:
            EXPECT_EQ(run.status, 1);
            EXPECT_FALSE(graphics_opened);
            EXPECT_EQ(run.stdout_text, welcome_notice_text() + "\n" + usage_text() + display_message);
            // The starting pace is set before the display is chosen; in a game
            // the level menu replaces it at once.
            EXPECT_EQ(pace_count, 640);
            break;
        case outcome::missing_file:
            EXPECT_EQ(run.status, 0);
            EXPECT_FALSE(graphics_opened);
            // A loose match is enough here; the exact wording and the reply to its prompt are
            // checked in the TextScreens tests.
            EXPECT_NE(run.stdout_text.find("Cannot find data file"), std::string::npos);
            break;
    }
    // Names are kept in upper case. A help word is stored like a file name as well, so "lesson.dat
    // help" leaves HELP behind, while a bad switch leaves the default name.
    EXPECT_STREQ(practice_file_name, c.file_name);
    EXPECT_EQ(line_count, c.lines);
}

TEST(CommandLine, SelectsFileAndDisplayOrAsksForUsage) {
    scratch_dir dir;
    write_practice_files(dir);
    for (const command_line_case& c : command_line_cases) {
        SCOPED_TRACE(c.title);
        pc::sim::options options = machine_options(c.detected, dir);
        // One script serves every row, including those that end before the menu and leave some of
        // its keys unread.
        options.script = play_and_quit;
        expect_outcome(c, run_driftkey(options, c.args));
    }
}

TEST(CommandLine, LongNameIsCutTo79Characters) {
    scratch_dir dir;
    pc::sim::options options = machine_options(pc::adapter::vga, dir);
    // No practice file is written, so the run takes the missing file path: Enter leaves the
    // welcome notice and the typed return answers the prompt.
    options.script = "key Enter\ntype \"\\r\"\n";
    const auto run = run_driftkey(options, {std::string(100, 'n')});
    // The 100 letters come back as 79, in upper case. The notice must show the same cut name, not
    // the one typed.
    EXPECT_EQ(std::string(practice_file_name), std::string(79, 'N'));
    EXPECT_NE(run.stdout_text.find(missing_notice_for(std::string(79, 'N'))), std::string::npos);
    EXPECT_EQ(run.status, 0);
}

TEST(Registration, FailureEndsWithStatusOneAndNothingShown) {
    scratch_dir dir;
    write_practice_files(dir);
    for (const bool driver_fails : {true, false}) {
        SCOPED_TRACE(driver_fails ? "driver" : "font");
        pc::sim::options options = machine_options(pc::adapter::vga, dir);
        // Exactly one of the two registrations fails in each pass, so each failure is seen to end
        // the program by itself.
        options.machine.fail_driver_registration = driver_fails;
        options.machine.fail_font_registration = !driver_fails;
        options.script = play_and_quit;
        const auto run = run_driftkey(options, {});
        EXPECT_EQ(run.status, 1);
        // Not even the welcome notice may appear, so registration has to come before the first
        // text output.
        EXPECT_EQ(run.stdout_text, "");
        // The dump of a blank text screen still holds spaces and newlines; finding no other
        // character means that nothing was written.
        EXPECT_EQ(run.text_dump.find_first_not_of(" \n"), std::string::npos) << run.text_dump;
        EXPECT_EQ(run.trace.find("mode graphics"), std::string::npos);
    }
}

TEST(Startup, RefusedTextBufferEndsWithItsMessage) {
    scratch_dir dir;
    write_practice_files(dir);
    pc::sim::options options = machine_options(pc::adapter::vga, dir);
    // Refuses allocation number 1. The trace line checked below carries the same number, which
    // shows that the refusal took place and that the status came from it.
    options.machine.refused_allocations = {1};
    options.script = play_and_quit;
    const auto run = run_driftkey(options, {});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.trace.find("malloc 1 3200 refused"), std::string::npos) << run.trace;
    // Only the last line is compared, as other text may be printed before the buffer is requested.
    EXPECT_EQ(game_test::split_lines(run.stdout_text).back(), "No RAM for text buffer!");
    EXPECT_EQ(run.trace.find("mode graphics"), std::string::npos);
}

TEST(TextScreens, HelpShowsWelcomeNoticeThenUsageOnClearedScreen) {
    scratch_dir dir;
    pc::sim::options options = machine_options(pc::adapter::vga, dir);
    // Any key leaves the notice, an extended one too.
    options.script = "key F1\n";
    const auto run = run_driftkey(options, {"HELP"});
    EXPECT_EQ(run.status, 0);
    // The captured output keeps everything ever printed, while the text dump holds what is on the
    // screen at the end. Clearing the notice therefore shows in the dump alone.
    EXPECT_EQ(run.stdout_text, welcome_notice_text() + "\n" + usage_text());
    // The notice was cleared, so the screen holds the usage text from its top.
    EXPECT_EQ(game_test::split_lines(run.text_dump).front(), "Call format for DRIFT-KEY 2 is as follows:");
    EXPECT_EQ(run.text_dump.find("Thank You"), std::string::npos);
}

TEST(TextScreens, MissingFileAsksForEnterThenShowsUsage) {
    scratch_dir dir;
    pc::sim::options options = machine_options(pc::adapter::vga, dir);
    // A reply longer than the 79 characters that the scratch line holds.
    options.script = "key Enter\ntype \"" + std::string(100, 'r') + "\\r\"\n";
    const auto run = run_driftkey(options, {"lesson.dat"});
    EXPECT_EQ(run.status, 0);
    // Of the 100 letters typed, 79 are echoed and the other 21 leave no mark. The reply follows
    // the prompt on the same line, and the usage text starts on the next.
    EXPECT_EQ(run.stdout_text, welcome_notice_text() + "\n" + missing_notice_for("LESSON.DAT") +
                                   "Press ENTER to continue..." + std::string(79, 'r') + "\n" + usage_text());
    EXPECT_EQ(game_test::split_lines(run.text_dump).front(), "Call format for DRIFT-KEY 2 is as follows:");
}

TEST(TextScreens, MissingFileWithInputEndedStillShowsUsage) {
    scratch_dir dir;
    pc::sim::options options = machine_options(pc::adapter::vga, dir);
    // The Enter is used up by the notice, so the prompt for the missing file finds no input left.
    // The program must go on to the usage text and not wait for a reply.
    options.script = "key Enter\n";
    const auto run = run_driftkey(options, {"lesson.dat"});
    EXPECT_EQ(run.status, 0);
    const std::string tail = "Press ENTER to continue...\n" + usage_text();
    // Stops the test if the output is too short, because the unsigned subtraction below would wrap
    // round and substr would throw.
    ASSERT_GE(run.stdout_text.size(), tail.size());
    EXPECT_EQ(run.stdout_text.substr(run.stdout_text.size() - tail.size()), tail);
}

TEST(TextScreens, ExtendedKeyLeavesNoStrayScanCodeBehindTheNotice) {
    scratch_dir dir;
    pc::sim::options options = machine_options(pc::adapter::vga, dir);
    options.script = "key F1\n";
    // A value that kbhit is not expected to return, so a run that never gets past the notice fails
    // the check.
    int waiting_after = -1;
    game_test::run_inside(options, [&] {
        show_welcome_notice();
        // An extended key such as F1 arrives as two reads, a zero and then a scan code. If the
        // notice took only the first, the scan code would still be waiting here and would pass for
        // a keystroke at the next prompt.
        waiting_after = pc::kbhit();
    });
    EXPECT_EQ(waiting_after, 0);
}

// The expected metrics of one display. In each row text_row_y lies 8 above max_y, for example 479
// - 8 = 471 on VGA.
struct metrics_case {
    int driver;
    int mode;
    std::int16_t max_x, max_y, max_color, text_row_y;
};

TEST(OpenGraphics, DrawsWhiteFillsBlackAndTakesMetrics) {
    const metrics_case cases[] = {
        {pc::CGA, pc::CGAHI, 639, 199, 1, 191},
        {pc::EGA, pc::EGAHI, 639, 349, 15, 341},
        {pc::VGA, pc::VGAHI, 639, 479, 15, 471},
        {pc::HERCMONO, pc::HERCMONOHI, 719, 347, 1, 339},
    };
    scratch_dir dir;
    for (const metrics_case& c : cases) {
        SCOPED_TRACE(c.driver);
        int colour = -1;
        int filled = -1;
        // The detected adapter is VGA for every row, so the metrics must come from the driver and
        // mode set by hand below.
        game_test::run_inside(machine_options(pc::adapter::vga, dir), [&] {
            game_test::register_linked_drivers();
            graph_driver = c.driver;
            graph_mode = c.mode;
            open_graphics();
            colour = pc::getcolor();
            // A fresh screen is black already, so a lit pixel is placed where the bar will cover
            // it. It reads 0 afterwards only if the bar really painted there in black.
            pc::putpixel(5, 5, 1);
            pc::bar(0, 0, 10, 10);
            filled = pc::getpixel(5, 5);
        });
        // The drawing colour is expected to be 15 even on the two-colour displays, where max_color
        // is 1.
        EXPECT_EQ(colour, 15);
        EXPECT_EQ(filled, 0);
        // The metrics are globals that keep their values after the run, so they can be read here,
        // before the next row opens another display.
        EXPECT_EQ(max_x, c.max_x);
        EXPECT_EQ(max_y, c.max_y);
        EXPECT_EQ(max_color, c.max_color);
        EXPECT_EQ(text_row_y, c.text_row_y);
    }
}

TEST(Startup, TwoStartsAtDifferentTimesScatterDifferentStars) {
    scratch_dir dir;
    write_practice_files(dir);
    std::vector<std::int16_t> fields[2];
    for (int start = 0; start < 2; ++start) {
        pc::sim::options options = machine_options(pc::adapter::vga, dir);
        // The options are built anew in each pass, so the first start keeps the default time and
        // the second comes 61 seconds later, which changes both the seconds and the minutes of the
        // clock.
        options.machine.start_time_s += start * 61;
        options.script = play_and_quit;
        EXPECT_EQ(run_driftkey(options, {}).status, 0) << "start " << start;
        // Copied out at once, because the next run scatters its stars into the same arrays. All x
        // values come first, then all y values, so one comparison covers both.
        fields[start].assign(star_x, star_x + star_count);
        fields[start].insert(fields[start].end(), star_y, star_y + star_count);
    }
    EXPECT_NE(fields[0], fields[1]);
}

}  // namespace

}  // namespace driftkey
