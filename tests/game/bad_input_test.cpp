// Bad input played through the whole program on the headless machine:
// hostile practice files and names, keys no screen expects on every screen,
// no display, and a thousand games in one process. Each must end with its
// documented status and the speaker silent; the sanitizer builds watch for
// anything overrun or leaked.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "game_test_support.h"
#include "platform/machine.h"
#include "state/program_state.h"

namespace driftkey {

namespace {

using game_test::machine_options;
using game_test::run_driftkey;
using game_test::scratch_dir;

// From the menu: a game at level 2, Escape during its first line, and "n" at
// "Play it again? (Y/N)".
const std::string one_game =
    std::string(game_test::to_the_menu) + "key 2\nwait 2s\nkey Esc\nwait 3s\nkey n\n";

void expect_clean_end(const pc::sim::result& run, int status) {
    EXPECT_EQ(run.status, status);
    EXPECT_EQ(pc::the_machine().speaker_hz, 0);
    EXPECT_NE(run.trace.find("exit " + std::to_string(status)), std::string::npos);
}

std::string random_bytes(std::size_t count) {
    std::mt19937 generator(12345);  // the same bytes every run
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// Practice files that are ordinary files with odd contents: each loads, and
// a game is played on what it holds.
TEST(BadPracticeFile, OddContentsLoadAndPlay) {
    struct file_case {
        const char* title;
        std::string bytes;
        std::int16_t lines;  // -1: whatever the bytes make of it
        std::string keys = one_game;
    };
    // With no line to play, the game asks "Play it again?" at once.
    const std::string empty_game = std::string(game_test::to_the_menu) + "key 2\nwait 3s\nkey n\n";
    const file_case cases[] = {
        {"NUL bytes cut a line where they stand", std::string("ab\0cd\nsecond\n", 13), 2},
        {"random binary", random_bytes(64 * 1024), -1},
        {"a single 10 MB line fills the buffer in pieces", std::string(10 << 20, 'x'), 40},
        {"Ctrl-Z midway ends the file", "one\ntw\x1Ao\nthree\n", 2},
        {"bytes of 128 and above are kept", "caf\xE9\n\xFF\xFE\x80\n", 2},
        {"lines ending in CR only are one line", "one\rtwo\rthree\r", 1},
        {"only comments leave no line to play", ";first\n;second\n", 0, empty_game},
    };
    for (const file_case& c : cases) {
        SCOPED_TRACE(c.title);
        scratch_dir dir;
        dir.write("DRIFTKEY.DAT", c.bytes);
        pc::sim::options options = machine_options(pc::adapter::vga, dir);
        options.script = c.keys;
        const pc::sim::result run = run_driftkey(options, {});
        expect_clean_end(run, 0);
        if (c.lines >= 0) {
            EXPECT_EQ(line_count, c.lines);
        }
        EXPECT_GE(line_count, 0);
        EXPECT_LE(line_count, practice_slot_count);
    }
}

// A file of comment lines far past any usable one is read to its end, yet
// holds the screen no longer than a usable file's reading may: the window
// and the page wait out the machine's time on the wall clock.
TEST(BadPracticeFile, AMountainOfCommentsHoldsNoScreenForASecond) {
    std::string comments;
    for (int i = 0; i < 200'000; ++i) comments += "; a comment of fifty characters, give or take a few\n";
    scratch_dir dir;
    dir.write("DRIFTKEY.DAT", comments + "last\n");
    pc::sim::options options = machine_options(pc::adapter::vga, dir);
    options.script = one_game;
    const pc::sim::result run = run_driftkey(options, {});
    expect_clean_end(run, 0);
    EXPECT_EQ(line_count, 1);
    // Start-up loads the file between the text buffer's allocation and the
    // opening of graphics.
    const std::uint64_t loaded_us = game_test::first_event_us(run.trace, "mode graphics") -
                                    game_test::first_event_us(run.trace, "malloc 1 3200");
    EXPECT_LT(loaded_us, 1'000'000u);
}

// Names that are no ordinary file get the missing-file notice, and the usage
// text after Enter; opening never blocks (a FIFO with no writer would).
TEST(BadPracticeFile, WhatIsNoOrdinaryFileIsReportedMissing) {
    scratch_dir dir;
    std::filesystem::create_directory(dir.path() / "FOLDER.DAT");
    ASSERT_EQ(::mkfifo((dir.path() / "FIFO.DAT").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir.path() / "ZERO.DAT");
    std::filesystem::create_symlink("LOOP.DAT", dir.path() / "LOOP.DAT");
    const std::string long_name(300, 'L');
    const std::string cut_name(79, 'L');  // the command line keeps 79 characters
    struct name_case {
        std::string given;
        std::string reported;
    };
    const name_case cases[] = {{"FOLDER.DAT", "FOLDER.DAT"},
                               {"FIFO.DAT", "FIFO.DAT"},
                               {"ZERO.DAT", "ZERO.DAT"},
                               {"LOOP.DAT", "LOOP.DAT"},
                               {long_name, cut_name}};
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.reported);
        pc::sim::options options = machine_options(pc::adapter::vga, dir);
        options.script = "key Enter\nwait 1s\nkey Enter\n";
        const pc::sim::result run = run_driftkey(options, {c.given});
        expect_clean_end(run, 0);
        EXPECT_NE(run.stdout_text.find("Cannot find data file " + c.reported + ".\n"), std::string::npos)
            << run.stdout_text;
        EXPECT_NE(run.stdout_text.find("DRIFTKEY [file] [-mode]"), std::string::npos);
    }
}

// Keys no screen expects: function keys, arrows, Ctrl codes, the NUL
// character (Ctrl+2), character 0xFF and the all-zero word (Ctrl+Break).
const char* const unexpected_keys =
    "key F1 F12 Up Left PgDn Del 0x1E01 0x2E03 0x2C1A 0x1C0A 0x0300 0x00FF 0x0000\nwait 2s\n";

// On every screen, the unexpected keys are taken as that screen takes any
// key; the screen's own way out then ends the program as usual.
TEST(UnexpectedKeys, EveryScreenTakesThemAndGoesOn) {
    const std::string menu = game_test::to_the_menu;
    const std::string out_of_warm_up = "wait 2s\nkey Esc\nwait 2s\nkey Esc\n";
    struct screen_case {
        const char* screen;
        std::string to_it;
        std::string way_out;
    };
    const screen_case cases[] = {
        {"welcome notice", "", out_of_warm_up},
        {"title", "key Enter\n", out_of_warm_up},
        {"warm-up", "key Enter\nkey Enter\nwait 1s\n", out_of_warm_up},
        {"level menu", menu, "key Esc\n"},
        {"falling line", menu + "key 2\nwait 2s\n", "key Esc\nwait 3s\nkey n\n"},
        {"guided practice", menu + "key 5\nwait 3s\n", "key Esc\nwait 2s\nkey Esc\n"},
        // Into the name prompt's line; Enter then reports the name, Enter goes
        // back to the list, an empty name back to the menu.
        {"chooser", menu + "key 1\nwait 1s\n",
         "key Enter\nwait 1s\nkey Enter\nwait 1s\nkey Enter\nwait 2s\nkey Enter\nwait 2s\nkey Esc\n"},
        // Any key but "n" plays again: the menu follows.
        {"play again", menu + "key 2\nwait 2s\nkey Esc\nwait 3s\n", "key Esc\n"},
    };
    for (const screen_case& c : cases) {
        SCOPED_TRACE(c.screen);
        scratch_dir dir;
        dir.write("DRIFTKEY.DAT", "first line\nsecond line\n");
        pc::sim::options options = machine_options(pc::adapter::vga, dir);
        options.script = c.to_it + unexpected_keys + c.way_out;
        expect_clean_end(run_driftkey(options, {}), 0);
    }
}

// No display: the text screens work (the welcome notice, the usage text), and
// graphics are refused with the display message and status 1.
TEST(NoDisplay, TextScreensWorkAndGraphicsAreRefused) {
    scratch_dir dir;
    dir.write("DRIFTKEY.DAT", "first line\n");
    pc::sim::options options = machine_options(pc::adapter::none, dir);
    options.script = "key Enter\n";
    pc::sim::result run = run_driftkey(options, {"HELP"});
    expect_clean_end(run, 0);
    EXPECT_EQ(run.stdout_text, game_test::welcome_notice_text() + "\n" + game_test::usage_text());

    run = run_driftkey(options, {});
    expect_clean_end(run, 1);
    EXPECT_NE(run.stdout_text.find("VGA, EGA, CGA, or HERC required to play DRIFT-KEY 2"), std::string::npos);
    EXPECT_EQ(run.trace.find("mode graphics"), std::string::npos);
}

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer freed blocks wait in a quarantine of up to 256 MB,
// so resident memory grows whatever the program does: there the heap's live
// bytes are what must stay flat. The sanitizer's run time has the count (its
// header comes with clang only).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
long memory_in_use_kib() { return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024); }
#else
long memory_in_use_kib() {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
    }
    return -1;
}
#endif

// A thousand games back to back in one process, each on a fresh machine:
// resident memory stays flat once the first games have set up what stays
// (the sanitizer build's LeakSanitizer then checks that nothing leaked, and
// there the live heap stays flat).
TEST(ThousandGames, MemoryStaysFlat) {
    scratch_dir dir;
    dir.write("DRIFTKEY.DAT", "first line\nsecond line\n");
    pc::sim::options options = machine_options(pc::adapter::vga, dir);
    options.script = one_game;
    long settled_kib = 0;
    for (int game = 1; game <= 1000; ++game) {
        const pc::sim::result run = run_driftkey(options, {});
        ASSERT_EQ(run.status, 0) << "game " << game;
        if (game == 50) settled_kib = memory_in_use_kib();
    }
    const long grown_kib = memory_in_use_kib() - settled_kib;
    // A leak of the practice text buffer alone (3200 bytes a game) would grow
    // it by about 3 MB over the 950 games.
    EXPECT_LT(grown_kib, 1024) << "memory in use grew by " << grown_kib << " KiB";
}

}  // namespace

}  // namespace driftkey
