// The practice file loader, on small fixture files read through the virtual
// PC's DOS files, and the practice file that comes with the game.
#include "text/practice_file.h"

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game_test_support.h"

namespace {

using game_test::machine_options;
using game_test::run_inside;
using game_test::scratch_dir;

constexpr char untouched_marker[] = "untouched\r";

struct loaded_text {
    std::int16_t result = 99;
    std::int16_t line_count = 99;
    practice_line slots[practice_slot_count];
    pc::sim::result run;
};

// Loads name from dir inside a run, into slots that all start as the marker.
loaded_text load_from(const scratch_dir& dir, const char* name, std::int16_t line_count_before = 99) {
    loaded_text loaded;
    loaded.line_count = line_count_before;
    for (practice_line& slot : loaded.slots) {
        std::strcpy(slot, untouched_marker);
    }
    loaded.run = run_inside(machine_options(pc::adapter::vga, dir), [&] {
        loaded.result = load_practice_file(loaded.slots, &loaded.line_count, name);
    });
    return loaded;
}

struct loader_case {
    const char* title;
    std::string file;
    std::vector<std::string> lines;  // as held, without the carriage return
};

std::string numbered_lines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
        text += "line " + std::to_string(i) + "\n";
    }
    return text;
}

std::vector<std::string> numbered_held(int count) {
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i) {
        lines.push_back("line " + std::to_string(i));
    }
    return lines;
}

// Characters 1 to n of a line whose character i is "0123456789"[i % 10] for
// the first 79 and a letter after, so that a lost or misplaced character shows.
std::string long_line(int length) {
    std::string text;
    for (int i = 1; i <= length; ++i) {
        text += i <= 79 ? static_cast<char>('0' + i % 10) : static_cast<char>('a' + (i - 80) % 26);
    }
    return text;
}

const loader_case loader_cases[] = {
    {"empty file", "", {}},
    {"empty first line", "\nafter\n", {}},
    {"comments before, between and after; empty line ends the text",
     "; intro\nabc\n;middle\ndef\n; last\n\nghi\n",
     {"abc", "def"}},
    {"78 characters held whole", long_line(78) + "\nnext\n", {long_line(78), "next"}},
    {"79 characters lose the 79th and end the text", long_line(79) + "\nnext\n", {long_line(78)}},
    {"100 characters give two lines, the 79th lost",
     long_line(100) + "\n",
     {long_line(78), long_line(100).substr(79)}},
    {"long comment: its second piece is a practice line",
     ";" + long_line(99) + "\nnext\n",
     {(";" + long_line(99)).substr(79), "next"}},
    {"long comment whose second piece is a comment too",
     ";" + std::string(78, 'c') + ";rest of the comment\nnext\n",
     {"next"}},
    {"last line without line end loses its last character", "first\nhello", {"first", "hell"}},
    {"single character at the end of the file", "first\nx", {"first"}},
    {"one blank is a practice line", " \nafter\n", {" ", "after"}},
    {"CR LF reads as LF", "abc\r\ndef\r\n", {"abc", "def"}},
    {"Ctrl-Z ends the file",
     "abc\n\x1A"
     "def\n",
     {"abc"}},
    {"45 lines: the first 40 are held", numbered_lines(45), numbered_held(40)},
    {"exactly 40 lines", numbered_lines(40), numbered_held(40)},
};

TEST(PracticeFileLoader, HoldsPracticeLinesInSlots) {
    scratch_dir dir;
    for (const loader_case& c : loader_cases) {
        SCOPED_TRACE(c.title);
        dir.write("case.dat", c.file);
        const loaded_text loaded = load_from(dir, "CASE.DAT");
        EXPECT_EQ(loaded.result, 0);
        EXPECT_EQ(loaded.line_count, static_cast<std::int16_t>(c.lines.size()));
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(std::string(loaded.slots[i]), c.lines[i] + "\r") << "slot " << i;
        }
        if (c.lines.size() < practice_slot_count) {
            EXPECT_STREQ(loaded.slots[c.lines.size()], untouched_marker);
        }
        EXPECT_EQ(loaded.run.stdout_text, "");
    }
}

TEST(PracticeFileLoader, MissingFilePrintsNoticeAndKeepsText) {
    scratch_dir dir;
    // The name is opened as given: no extension is added to it.
    dir.write("lesson.dat", "abc\n");
    const loaded_text loaded = load_from(dir, "LESSON", 7);
    EXPECT_EQ(loaded.result, -5);
    EXPECT_EQ(loaded.line_count, 7);
    EXPECT_STREQ(loaded.slots[0], untouched_marker);
    EXPECT_EQ(loaded.run.stdout_text,
              "Cannot find data file LESSON.\n"
              "\n"
              "DRIFT-KEY 2 requires a text file\n"
              "which contains the pratcice typing\n"
              "strings. The default file is DRIFTKEY.DAT.\n"
              "\n");
}

TEST(PracticeFileLoader, BundledFileIsAGoodExample) {
    scratch_dir empty;
    const std::string data_dir = std::string(DRIFTKEY_SOURCE_DIR) + "/data";
    pc::sim::options options = machine_options(pc::adapter::vga, empty);
    options.machine.working_dir = data_dir;

    loaded_text loaded;
    run_inside(options,
               [&] { loaded.result = load_practice_file(loaded.slots, &loaded.line_count, "DRIFTKEY.DAT"); });
    ASSERT_EQ(loaded.result, 0);
    EXPECT_GE(loaded.line_count, 25);
    EXPECT_LE(loaded.line_count, 35);
    for (int i = 0; i < loaded.line_count; ++i) {
        const std::string line = loaded.slots[i];
        SCOPED_TRACE(line);
        EXPECT_GE(line.size(), 2u);
        if (line.size() < 2) continue;
        EXPECT_EQ(line.back(), '\r');
        for (std::size_t k = 0; k + 1 < line.size(); ++k) {
            EXPECT_TRUE(line[k] >= 0x20 && line[k] <= 0x7E) << "character " << k;
        }
        EXPECT_NE(line[line.size() - 2], ' ') << "a trailing blank cannot be seen, yet has to be typed";
    }

    // Every line of the file itself, comments too, is short enough to be read
    // whole, plain ASCII, and no empty line cuts the text short.
    std::ifstream file(data_dir + "/DRIFTKEY.DAT", std::ios::binary);
    ASSERT_TRUE(file.good());
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.back(), '\n') << "the last line needs its line end";
    const auto lines = game_test::split_lines(bytes);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE("file line " + std::to_string(i + 1));
        EXPECT_LE(lines[i].size(), 78u);
        EXPECT_FALSE(lines[i].empty());
        for (const char c : lines[i]) {
            EXPECT_TRUE(c >= 0x20 && c <= 0x7E);
        }
    }
}

}  // namespace
