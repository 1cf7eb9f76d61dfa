// The DOS file services over a host folder: names without regard to case,
// text-mode reads, and 8.3 searches with wildcards.
#include "platform/files.h"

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
    std::vector<std::string> pieces(const char* name, int size) {
        std::vector<std::string> out;
        run(
            [&] {
                FILE* file = fopen(name, "r");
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

TEST_F(Files, FgetsCutsLongLinesIntoPieces) {
    write("long.txt", std::string(10, 'a') + "\n");
    EXPECT_EQ(pieces("long.txt", 5), (std::vector<std::string>{"aaaa", "aaaa", "aa\n"}));
}

TEST_F(Files, PathsMatchEachPartWithoutRegardToCase) {
    write("Lessons/Week1/Intro.Dat", "hi\n");
    EXPECT_EQ(pieces("LESSONS\\WEEK1\\INTRO.DAT", 80).size(), 1u);
    EXPECT_EQ(pieces("lessons/week1/intro.dat", 80).size(), 1u);
    EXPECT_EQ(pieces("C:LESSONS\\WEEK1\\..\\WEEK1\\.\\INTRO.DAT", 80).size(), 1u);
    write("plain", "x\n");
    EXPECT_EQ(pieces("PLAIN.", 80).size(), 1u);  // a final dot is an empty extension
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

TEST_F(Files, SearchesListOrdinary83FilesInNameOrderUpperCased) {
    for (const char* name : {"zeta.dat", "Alpha.DAT", "b.dat", "notes.txt", "toolongname.dat", ".hidden.dat",
                             "two.dots.dat", "noext"}) {
        write(name, "x\n");
    }
    fs::create_directories(dir_ / "dir.dat");
    EXPECT_EQ(found("*.DAT"), (std::vector<std::string>{"ALPHA.DAT", "B.DAT", "ZETA.DAT"}));
    EXPECT_EQ(found("*.dat", FA_DIREC),
              (std::vector<std::string>{"ALPHA.DAT", "B.DAT", "DIR.DAT", "ZETA.DAT"}));
    EXPECT_EQ(found("?.DAT"), (std::vector<std::string>{"B.DAT"}));
    EXPECT_EQ(found("*.*").size(), 5u);
    EXPECT_EQ(found("*"), (std::vector<std::string>{"NOEXT"}));
    EXPECT_EQ(found("Z*"), (std::vector<std::string>{}));
    EXPECT_EQ(found("Z*.*"), (std::vector<std::string>{"ZETA.DAT"}));
    EXPECT_TRUE(found("*.XYZ").empty());
}

TEST_F(Files, SearchesLookInTheDirectoryThePatternNames) {
    write("Lessons/one.dat", "x\n");
    write("Lessons/two.dat", "x\n");
    EXPECT_EQ(found("LESSONS\\*.DAT"), (std::vector<std::string>{"ONE.DAT", "TWO.DAT"}));
    EXPECT_TRUE(found("LESSONS").empty());  // a directory is not an ordinary file
    EXPECT_TRUE(found("MISSING\\*.DAT").empty());
}

}  // namespace
}  // namespace pc::testing
