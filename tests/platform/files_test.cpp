// The DOS file services over a host folder: names without regard to case,
// text-mode reads, and directory searches with DOS wildcards.
#include "platform/files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine_fixture.h"

namespace fs = std::filesystem;

namespace pc::testing {
namespace {

class Files : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("driftkey-files-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        config_.working_dir = dir_.string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    void write(const std::string& name, const std::string& bytes) {
        fs::create_directories((dir_ / name).parent_path());
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }

    // Every piece fgets hands back with a buffer of size bytes.
    std::vector<std::string> pieces(const char* name, int size, const char* mode = "r") {
        std::vector<std::string> out;
        run(
            [&] {
                FILE* file = fopen(name, mode);
                if (file == nullptr) return 1;
                char buffer[128];
                while (fgets(buffer, size, file) != nullptr) out.push_back(buffer);
                fclose(file);
                return 0;
            },
            "", config_);
        return out;
    }

    std::vector<std::string> found(const char* pattern, int attributes = 0) {
        std::vector<std::string> out;
        run(
            [&] {
                ffblk record{};
                for (int r = findfirst(pattern, &record, attributes); r == 0; r = findnext(&record)) {
                    out.push_back(record.ff_name);
                }
                return 0;
            },
            "", config_);
        return out;
    }

    fs::path dir_;
    machine_config config_;
};

TEST_F(Files, TextModeDropsCarriageReturnsAndStopsAtCtrlZ) {
    write("lesson.dat", "one\r\ntwo\nthree\x1Ahidden\n");
    EXPECT_EQ(pieces("LESSON.DAT", 80), (std::vector<std::string>{"one\n", "two\n", "three"}));
}

TEST_F(Files, BinaryModeKeepsCarriageReturnsAndWhatFollowsCtrlZ) {
    write("lesson.dat", "one\r\nthree\x1Ahidden\n");
    EXPECT_EQ(pieces("LESSON.DAT", 80, "rb"), (std::vector<std::string>{"one\r\n", "three\x1Ahidden\n"}));
}

TEST_F(Files, FgetsCutsLongLinesIntoPieces) {
    write("long.txt", std::string(10, 'a') + "\n");
    EXPECT_EQ(pieces("long.txt", 5), (std::vector<std::string>{"aaaa", "aaaa", "aa\n"}));
}

// The machine time of reading a file whole, from its open to its close.
std::uint64_t reading_cost_us(const char* name, const machine_config& config) {
    std::uint64_t cost_us = 0;
    run(
        [&] {
            const std::uint64_t before = the_machine().now_us;
            FILE* file = fopen(name, "r");
            char piece[80];
            while (fgets(piece, sizeof piece, file) != nullptr) {}
            fclose(file);
            cost_us = the_machine().now_us - before;
            return 0;
        },
        "", config);
    return cost_us;
}

// A usable file costs each of its reads; a file far longer than any the game
// can use costs no more than its first 5,000 reads, so no screen waits on it.
TEST_F(Files, EachReadCostsItsTimeUpToFiveThousandReadsOfAFile) {
    std::string lines;
    for (int i = 0; i < 50; ++i) lines += "; comment\n";
    write("usable.dat", lines);
    // The open, 50 reads and the one that finds the end, the close.
    EXPECT_EQ(reading_cost_us("USABLE.DAT", config_), 1000u + 51 * 100 + 100);

    write("huge.dat", std::string(10 << 20, ';'));
    EXPECT_EQ(reading_cost_us("HUGE.DAT", config_), 1000u + 5000 * 100 + 100);
}

TEST_F(Files, PathsMatchEachPartWithoutRegardToCase) {
    write("Lessons/Week1/Intro.Dat", "hi\n");
    EXPECT_EQ(pieces("LESSONS\\WEEK1\\INTRO.DAT", 80).size(), 1u);
    EXPECT_EQ(pieces("lessons/week1/intro.dat", 80).size(), 1u);
    EXPECT_EQ(pieces("C:LESSONS\\WEEK1\\..\\WEEK1\\.\\INTRO.DAT", 80).size(), 1u);
    write("plain", "x\n");
    EXPECT_EQ(pieces("PLAIN.", 80).size(), 1u);  // a final dot is an empty extension
}

TEST_F(Files, AMachineConfinedToItsFolderFindsNothingOutsideIt) {
    write("inside/lesson.dat", "in\n");
    write("inside/sub/deep.dat", "deep\n");
    write("outside.dat", "out\n");  // beside the folder: found by "..", a drive or the root
    config_.working_dir = (dir_ / "inside").string();
    std::string root = (dir_ / "outside.dat").string();
    std::replace(root.begin(), root.end(), '/', '\\');
    struct lookup {
        std::string name;
        bool found;
    };
    const lookup cases[] = {
        {"LESSON.DAT", true},       {"SUB\\DEEP.DAT", true},        {".\\LESSON.DAT", true},
        {"..\\OUTSIDE.DAT", false}, {"SUB\\..\\LESSON.DAT", false}, {root, false},
        {"C:" + root, false},       {"C:LESSON.DAT", false},
    };
    for (const lookup& c : cases) {
        SCOPED_TRACE(c.name);
        config_.confined_to_working_dir = false;
        EXPECT_EQ(pieces(c.name.c_str(), 80).size(), 1u);
        config_.confined_to_working_dir = true;
        EXPECT_EQ(pieces(c.name.c_str(), 80).size(), c.found ? 1u : 0u);
        // A search there lists nothing either, at the cost of a miss.
        const std::string folder = c.name.substr(0, c.name.find_last_of("\\:") + 1);
        EXPECT_EQ(found((folder + "*.DAT").c_str()).empty(), !c.found);
        if (!c.found) {
            EXPECT_EQ(reading_cost_us(c.name.c_str(), config_), reading_cost_us("NONE.DAT", config_));
        }
    }
}

TEST_F(Files, OnlyReadingOfOrdinaryFilesIsOffered) {
    write("a.dat", "x\n");
    fs::create_directories(dir_ / "sub.dat");
    int opened_for_writing = 0, opened_directory = 0, opened_missing = 0;
    run(
        [&] {
            opened_for_writing = fopen("A.DAT", "w") != nullptr;
            opened_directory = fopen("SUB.DAT", "r") != nullptr;
            opened_missing = fopen("NONE.DAT", "r") != nullptr;
            return 0;
        },
        "", config_);
    EXPECT_EQ(opened_for_writing + opened_directory + opened_missing, 0);
}

TEST_F(Files, SearchesListOrdinaryFilesAsTheDirectoryHasThem) {
    for (const char* name : {"zeta.dat", "Alpha.DAT", "b.dat", "LESSON.DAT", "lesson.dat", "notes.txt",
                             "a-much-longer-lesson-name.dat", "notes.v2.dat", ".hidden.dat", "noext"}) {
        write(name, "x\n");
    }
    fs::create_directories(dir_ / "dir.dat");
    // Any case matches; names keep their own, in name order without regard to case.
    const std::vector<std::string> all_dat{"a-much-longer-lesson-name.dat",
                                           "Alpha.DAT",
                                           "b.dat",
                                           "LESSON.DAT",
                                           "lesson.dat",
                                           "notes.v2.dat",
                                           "zeta.dat"};
    EXPECT_EQ(found("*.DAT"), all_dat);
    EXPECT_EQ(found("*.dat", 0x10), all_dat);  // directories are never listed
    EXPECT_EQ(found("*.*").size(), all_dat.size() + 2);
}

TEST_F(Files, SearchesMatchWildcardsAsDos) {
    for (const char* name : {"b.dat", "ab.dat", "lesson1.dat", "lesson12.dat", "lessons-for-june.dat",
                             "zeta.dat", "noext", "notes.txt"}) {
        write(name, "x\n");
    }
    struct wildcard_case {
        const char* pattern;
        std::vector<std::string> names;
    };
    const wildcard_case cases[] = {
        {"?.DAT", {"b.dat"}},  // '?' may stand for nothing at the end
        {"??.DAT", {"ab.dat", "b.dat"}},
        {"LESSON?.DAT", {"lesson1.dat"}},  // but not for two characters
        {"LESSON*.DAT", {"lesson1.dat", "lesson12.dat", "lessons-for-june.dat"}},
        {"LES*X.DAT",
         {"lesson1.dat", "lesson12.dat", "lessons-for-june.dat"}},  // DOS ignores what follows '*'
        {"*", {"noext"}},  // no extension in the template: none in the name
        {"Z*", {}},
        {"Z*.*", {"zeta.dat"}},
        {"*.T?T", {"notes.txt"}},
        {"*.DA", {}},
        {"zeta.dat", {"zeta.dat"}},
        {"*.XYZ", {}},
    };
    for (const wildcard_case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(found(c.pattern), c.names);
    }
}

TEST_F(Files, SearchesLeaveOutNamesNoOneCouldType) {
    write(std::string(79, 'a') + ".dat", "x\n");  // 83 characters: longer than a DOS path
    write(std::string(75, 'b') + ".dat", "x\n");  // 79 characters: listed whole
    write("caf\xC3\xA9.dat", "x\n");
    write("tab\there.dat", "x\n");
    write("with blank.dat", "x\n");
    EXPECT_EQ(found("*.DAT"), (std::vector<std::string>{std::string(75, 'b') + ".dat", "with blank.dat"}));
}

TEST_F(Files, SearchesLookInTheDirectoryThePatternNames) {
    write("Lessons/one.dat", "x\n");
    write("Lessons/two.dat", "x\n");
    EXPECT_EQ(found("LESSONS\\*.DAT"), (std::vector<std::string>{"one.dat", "two.dat"}));
    EXPECT_TRUE(found("LESSONS").empty());  // a directory is not an ordinary file
    EXPECT_TRUE(found("MISSING\\*.DAT").empty());
}

}  // namespace
}  // namespace pc::testing
