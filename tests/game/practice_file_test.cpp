// The practice file loader, on small fixture files read through the virtual
// PC's DOS files, and the practice file that comes with the game.
#include "text/practice_file.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game_test_support.h"

namespace driftkey {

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

const std::string data_dir = std::string(DRIFTKEY_SOURCE_DIR) + "/data";

// Loads a practice file of data/ and checks what a lesson author must get
// right: every line of the file, comments too, short enough to be read whole,
// plain ASCII, no empty line that cuts the text short, a line end after the
// last line, and every practice line held as written, without a trailing
// blank (it cannot be seen, yet has to be typed). Returns the lines held,
// without their carriage returns.
std::vector<std::string> load_bundled(const std::string& name) {
    scratch_dir empty;
    pc::sim::options options = machine_options(pc::adapter::vga, empty);
    options.machine.working_dir = data_dir;
    loaded_text loaded;
    run_inside(options,
               [&] { loaded.result = load_practice_file(loaded.slots, &loaded.line_count, name.c_str()); });
    EXPECT_EQ(loaded.result, 0);

    std::ifstream file(data_dir + "/" + name, std::ios::binary);
    EXPECT_TRUE(file.good());
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(bytes.empty());
    EXPECT_TRUE(!bytes.empty() && bytes.back() == '\n') << "the last line needs its line end";
    std::vector<std::string> written;
    const auto lines = game_test::split_lines(bytes);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE("file line " + std::to_string(i + 1));
        EXPECT_LE(lines[i].size(), 78u);
        EXPECT_FALSE(lines[i].empty());
        for (const char c : lines[i]) {
            EXPECT_TRUE(c >= 0x20 && c <= 0x7E);
        }
        if (!lines[i].empty() && lines[i][0] != ';') {
            written.push_back(lines[i]);
            EXPECT_NE(lines[i].back(), ' ') << "a trailing blank cannot be seen, yet has to be typed";
        }
    }
    EXPECT_LE(written.size(), 40u) << "lines past the 40th are never read";

    std::vector<std::string> held;
    for (int i = 0; i < loaded.line_count; ++i) {
        const std::string line = loaded.slots[i];
        EXPECT_TRUE(!line.empty() && line.back() == '\r');
        held.push_back(line.substr(0, line.size() - 1));
    }
    EXPECT_EQ(held, written);
    return held;
}

TEST(PracticeFileLoader, BundledFileIsAGoodExample) {
    const std::vector<std::string> held = load_bundled("DRIFTKEY.DAT");
    EXPECT_GE(held.size(), 25u);
    EXPECT_LE(held.size(), 35u);
}

TEST(PracticeFileLoader, TheLessonSetLoadsWholeAndKeepsToItsKeys) {
    const std::string home = "asdfghjkl; ";
    const std::string lower_case = "abcdefghijklmnopqrstuvwxyz";
    const std::string capitals = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const std::string symbols = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
    struct lesson {
        const char* name;
        std::string only_keys;      // every character is one of these, when given
        std::string every_line_of;  // every line holds one of these, when given
        bool pangrams;              // every line holds every letter
    };
    const lesson lessons[] = {
        {"HOMEROW.DAT", home, "", false},
        {"TOPROW.DAT", home + "qwertyuiop", "qwertyuiop", false},
        {"BOTROW.DAT", home + "zxcvbnm,./", "zxcvbnm,./", false},
        {"NUMBERS.DAT", "", "0123456789", false},
        {"SYMBOLS.DAT", "", symbols, false},
        {"CAPITALS.DAT", "", capitals, false},
        {"WORDS.DAT", lower_case + " ", "", false},
        {"PANGRAMS.DAT", "", "", true},
        {"CODING.DAT", "", "()[]{}<>=+-*/%&|!~^#", false},
    };
    std::vector<std::string> tested{"DRIFTKEY.DAT"};
    for (const lesson& l : lessons) {
        SCOPED_TRACE(l.name);
        tested.push_back(l.name);
        const std::vector<std::string> held = load_bundled(l.name);
        EXPECT_GE(held.size(), 10u);
        for (const std::string& line : held) {
            SCOPED_TRACE(line);
            if (!l.only_keys.empty()) {
                EXPECT_EQ(line.find_first_not_of(l.only_keys), std::string::npos);
            }
            if (!l.every_line_of.empty()) {
                EXPECT_NE(line.find_first_of(l.every_line_of), std::string::npos);
            }
            for (const char letter : l.pangrams ? lower_case : "") {
                const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
                EXPECT_NE(line.find_first_of(std::string{letter, upper}), std::string::npos) << letter;
            }
        }
    }

    // Every data file is one of these, with a DOS name as the chooser lists it.
    std::vector<std::string> present;
    for (const auto& entry : std::filesystem::directory_iterator(data_dir)) {
        present.push_back(entry.path().filename().string());
    }
    std::sort(present.begin(), present.end());
    std::sort(tested.begin(), tested.end());
    EXPECT_EQ(present, tested);
    const std::regex dos_name("[A-Z0-9_]{1,8}\\.DAT");
    for (const std::string& name : present) {
        EXPECT_TRUE(std::regex_match(name, dos_name)) << name;
    }
}

}  // namespace

}  // namespace driftkey
