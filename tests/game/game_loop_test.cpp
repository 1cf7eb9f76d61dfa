// The game loop and the level menu, played whole on the headless machine:
// the menu's keys, the closing lines and their question, and what each new
// game starts from.
#include "app/game_loop.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/drill_pass.h"
#include "app/game_counters.h"
#include "app/level_menu.h"
#include "drill/error_tally.h"
#include "game_test_support.h"
#include "keyboard/guided_practice.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "state/program_state.h"

namespace driftkey {

namespace {

using game_test::machine_options;
using game_test::run_driftkey;
using game_test::scratch_dir;

int count_of(const std::string& text, const std::string& piece) {
    int count = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
        ++count;
    }
    return count;
}

// How many times the menu was drawn: its first item is drawn once a drawing.
int menu_drawings(const pc::sim::result& run) {
    return count_of(run.trace, "\"[1] Select new practice file\"");
}

// A run of the whole program on a file of practice lines (none when empty).
pc::sim::result play(pc::adapter adapter, const std::string& keys, const std::string& lines = "") {
    scratch_dir dir;
    dir.write("DRIFTKEY.DAT", "; the game loop's fixture\n" + lines);
    pc::sim::options options = machine_options(adapter, dir);
    options.script = game_test::to_the_menu + keys;
    return run_driftkey(options, {});
}

TEST(LevelMenu, EachLevelSetsItsStartingPace) {
    struct level_case {
        const char* title;
        pc::adapter adapter;
        const char* key;
        int pace;
    };
    const level_case cases[] = {
        {"2 on VGA", pc::adapter::vga, "2", 640},
        {"3 on VGA", pc::adapter::vga, "3", 160},
        {"4 on VGA", pc::adapter::vga, "4", 80},
        {"2 on CGA", pc::adapter::cga, "2", 640},
        {"3 on CGA", pc::adapter::cga, "3", 320},
        {"4 on CGA", pc::adapter::cga, "4", 160},
        {"4 on Hercules", pc::adapter::herc, "4", 80},
        // A code above 127 counts by its low 7 bits: 0xB3 is "3".
        {"0xB3 on EGA", pc::adapter::ega, "0x00B3", 160},
    };
    for (const level_case& c : cases) {
        SCOPED_TRACE(c.title);
        const auto run = play(c.adapter, std::string("key ") + c.key + "\nwait 2s\nkey n\n");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(pace_count, c.pace);
        EXPECT_EQ(menu_drawings(run), 1);
    }
}

TEST(LevelMenu, EscapeAndSixEndTheProgramWithTextFreedAndGraphicsClosed) {
    for (const char* key : {"Esc", "6"}) {
        SCOPED_TRACE(key);
        const auto run = play(pc::adapter::vga, std::string("key ") + key + "\n");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(practice_text, nullptr);
        EXPECT_EQ(pc::the_machine().mode, pc::screen_mode::text);
        EXPECT_EQ(run.trace.find("Top BURST WPM"), std::string::npos) << "no game was played";
    }
}

TEST(LevelMenu, OtherKeysSoundTheCueAndRedrawOnlyAfterGuidedPractice) {
    // Before item 5 has run a stray key only sounds the cue; after it, every
    // stray key draws the menu again too.
    const auto run =
        play(pc::adapter::vga, "key x\nwait 1s\nkey 5\nwait 3s\nkey Esc\nwait 1s\nkey x\nwait 1s\nkey Esc\n",
             "abc\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(count_of(run.trace, " sound 900"), 2 * 15);
    EXPECT_EQ(menu_drawings(run), 3);
}

TEST(LevelMenu, AfterTheChooserTheMenuShowsTheNewFileAndStrayKeysRedraw) {
    scratch_dir dir;
    dir.write("DRIFTKEY.DAT", "old\n");
    dir.write("lesson.dat", "new\n");
    pc::sim::options options = machine_options(pc::adapter::ega, dir);
    options.script = std::string(game_test::to_the_menu) +
                     "key 1\nwait 1s\ntype \"lesson\\r\"\nwait 2s\nkey x\nwait 1s\nkey Esc\n";
    const auto run = run_driftkey(options, {});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(std::string(practice_file_name), "LESSON.DAT");
    EXPECT_EQ(count_of(run.trace, "\"Practice file: DRIFTKEY.DAT\""), 1);
    // Drawn once on the way back from the chooser and once more for the x.
    EXPECT_EQ(count_of(run.trace, "\"Practice file: LESSON.DAT\""), 2);
    EXPECT_EQ(count_of(run.trace, " sound 900"), 15) << "the x's cue";
}

TEST(LevelMenu, LongFileNameIsCutToTheScreen) {
    scratch_dir dir;
    pc::sim::options options = machine_options(pc::adapter::vga, dir);
    options.script = "key Esc\n";
    const std::string long_name(79, 'L');
    const auto run = game_test::run_inside(options, [&] {
        game_test::register_linked_drivers();
        graph_driver = pc::VGA;
        graph_mode = pc::VGAHI;
        open_graphics();
        star_count = 300;
        std::strcpy(practice_file_name, long_name.c_str());
        EXPECT_EQ(level_menu(practice_text, &line_count, practice_file_name, star_count), level_menu_quit);
    });
    EXPECT_EQ(run.status, 0);
    // 76 cells of 8 pixels from x 30 fit the 640-pixel screen.
    EXPECT_NE(run.trace.find("text 30 47 DEFAULT_FONT 1 LEFT_TEXT TOP_TEXT 15 \"Practice file: " +
                             std::string(61, 'L') + "\""),
              std::string::npos)
        << run.trace;
    EXPECT_EQ(std::string(practice_file_name), long_name) << "the name itself stays whole";
}

TEST(GameLoop, EmptyPracticeTextShowsBlankTopBurstThenOnlyNoEnds) {
    // y, Enter and Escape each start another game; N ends the program.
    const auto run =
        play(pc::adapter::vga,
             "key 2\nwait 1s\nkey y\nwait 1s\nkey 2\nwait 1s\nkey Enter\nwait 1s\nkey 2\nwait 1s\n"
             "key Esc\nwait 1s\nkey 2\nwait 1s\nkey N\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(menu_drawings(run), 4);
    EXPECT_EQ(count_of(run.trace, "text 0 30 DEFAULT_FONT 1 LEFT_TEXT TOP_TEXT 15 \"Top BURST WPM =    \""),
              4);
    // Each question is erased again in black once it is answered.
    EXPECT_EQ(count_of(run.trace, "text 0 40 DEFAULT_FONT 1 LEFT_TEXT TOP_TEXT 0 \"Play it again? (Y/N)\""),
              4);
    EXPECT_EQ(practice_text, nullptr);
    EXPECT_EQ(pc::the_machine().mode, pc::screen_mode::text);
}

TEST(GameLoop, EveryGameStartsWithAnEmptyTallyAndNoBest) {
    // The first game has a wrong key and a speed; the second is left at once.
    const auto run =
        play(pc::adapter::vga,
             "key 4\nwait 1s\nkey x\nwait 1s\ntype \"ab\\r\"\nwait 3s\nkey y\nwait 1s\nkey Esc\n", "ab\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(count_of(run.trace, " sound 300"), 5) << "the wrong key's cue";
    EXPECT_EQ(best_burst, 0);
    EXPECT_EQ(chars_typed_total, 0);
    EXPECT_TRUE(std::all_of(std::begin(error_tally), std::end(error_tally), [](auto n) { return n == 0; }));
}

TEST(GameLoop, WholeGameFromWelcomeToExit) {
    const std::vector<std::string> lines = {"asdf jkl;", "The quick brown fox."};
    std::string keys = "key 3\nwait 1s\nevery 150ms\n";
    for (const std::string& line : lines) {
        keys += "type \"" + line + "\\r\"\nwait 1s\n";
    }
    keys += "wait 2s\nkey n\n";
    const auto run = play(pc::adapter::vga, keys, lines[0] + "\n" + lines[1] + "\n");
    EXPECT_EQ(run.status, 0);
    // The trace shows the screens in the order a player meets them.
    const std::vector<std::string> milestones = {
        "mode graphics VGA VGAHI 640x480",
        "TRIPLEX_FONT 8 CENTER_TEXT CENTER_TEXT 15 \"DRIFT-KEY 2\"",
        "\"Typing Warmup\"",
        "\"[3] Good touch typist\"",
        "\"asdf jkl;\"",
        "\"Pct: 100  WPM Burst:",
        "\"The quick brown fox.\"",
        "\"Top BURST WPM = ",
        "\"Play it again? (Y/N)\"",
        "mode text",
        "exit 0",
    };
    std::string::size_type at = 0;
    for (const std::string& milestone : milestones) {
        const auto found = run.trace.find(milestone, at);
        EXPECT_NE(found, std::string::npos) << milestone << " after position " << at;
        if (found != std::string::npos) at = found;
    }
    EXPECT_EQ(count_of(run.trace, "\"Pct: 100  WPM Burst:"), 2);
}

// The host may end the program inside any platform call (a closed window, a
// stop): the practice text must be left as it was loaded wherever that
// happens, in guided practice and in the drill's falling lines with a wrong
// key and an Escape. One run is stopped at each platform call in turn.
TEST(GameLoop, StoppedInsideAnyPlatformCallTheTextStaysAsLoaded) {
    const std::vector<std::string> lines = {"ab", "c d"};
    scratch_dir dir;
    pc::sim::options options = machine_options(pc::adapter::vga, dir);
    // Guided practice takes its keys from the buffer at once; the drill's come
    // apart, as the wrong key's cue throws away keys typed during it.
    options.script = "every 0us\ntype \"ab\\r\\e\"\nwait 100ms\nevery 150ms\ntype \"axb\\r\\e\"\n";
    const auto play = [&] {
        return game_test::run_inside(options, [&] {
            game_test::open_screen(game_test::vga_screen);
            practice_text =
                static_cast<practice_line*>(pc::malloc(sizeof(practice_line) * practice_slot_count));
            line_count = 0;
            for (const std::string& line : lines)
                std::strcpy(practice_text[line_count++], (line + "\r").c_str());
            guided_practice(practice_text, line_count, star_count);
            pace_count = 5;
            drill_pass();
        });
    };
    options.machine.stop_at_call = std::numeric_limits<std::uint64_t>::max();  // counts the calls
    const auto whole = play();
    ASSERT_EQ(whole.status, 0) << whole.stdout_text;
    ASSERT_NE(whole.trace.find("\"Pct:"), std::string::npos) << "the drill's first line ended";
    const std::uint64_t calls = pc::the_machine().calls_paid;
    ASSERT_GT(calls, 100u);

    std::vector<std::uint64_t> torn;
    for (std::uint64_t stop = 1; stop <= calls; ++stop) {
        options.machine.stop_at_call = stop;
        play();
        if (practice_text == nullptr || line_count != 2) continue;
        for (std::int16_t i = 0; i < line_count; ++i) {
            if (std::string(practice_text[i]) != lines[static_cast<std::size_t>(i)] + "\r")
                torn.push_back(stop);
        }
    }
    EXPECT_TRUE(torn.empty()) << torn.size() << " stops left a line changed, the first at call "
                              << torn.front();
}

}  // namespace

}  // namespace driftkey
