// The keeper inside a whole run of the simulator: a history folder that cannot
// take the games costs one line on standard error at the end, and nothing of
// the game (its status and its trace stay the golden ones).
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "scratch_files.h"

namespace fs = std::filesystem;
using progress_test::read_file;
using progress_test::scratch_dir;

namespace {

struct run_result {
    int status = -1;
    std::string error_output;
    std::string trace;
};

// Plays the golden game NAME with the history in dir.
run_result play_golden(const std::string& scratch, const std::string& name, const std::string& dir) {
    const std::string command = std::string(DRIFTKEY_SIM) + " --dir " GOLDEN_DIR " --script " GOLDEN_DIR "/" +
                                name + ".rec --history " + dir + " --trace " + scratch +
                                "/trace >/dev/null 2>" + scratch + "/stderr";
    run_result result;
    const int raw = std::system(command.c_str());
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.error_output = read_file(scratch + "/stderr");
    result.trace = read_file(scratch + "/trace");
    return result;
}

void expect_game_untouched_and_one_line(const run_result& run, const std::string& name) {
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.trace, read_file(GOLDEN_DIR "/" + name + ".trace"));
    EXPECT_EQ(std::count(run.error_output.begin(), run.error_output.end(), '\n'), 1) << run.error_output;
    EXPECT_NE(run.error_output.find("was not kept whole"), std::string::npos) << run.error_output;
}

}  // namespace

TEST(Keeper, AFolderThatCannotBeMadeCostsOneLine) {
    const std::string scratch = scratch_dir();
    std::ofstream(scratch + "/plain-file") << "x";
    expect_game_untouched_and_one_line(
        play_golden(scratch, "wrong-keys-lost-line", scratch + "/plain-file/history"),
        "wrong-keys-lost-line");
    fs::remove_all(scratch);
}

TEST(Keeper, AFullDiskCostsOneLineAndKeepsNoLineWithoutItsRecord) {
    const std::string scratch = scratch_dir();
    const std::string disk = scratch + "/disk";
    fs::create_directory(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=4k") != 0) {
        fs::remove_all(scratch);
        GTEST_SKIP() << "no tmpfs can be mounted here (" << std::strerror(errno) << ")";
    }
    // The folders fit; the record soon does not.
    fs::create_directories(disk + "/history/records");
    {
        std::ofstream filler(disk + "/filler", std::ios::binary);
        filler << std::string(4096, 'x');
    }
    expect_game_untouched_and_one_line(play_golden(scratch, "clean-beginner", disk + "/history"),
                                       "clean-beginner");
    EXPECT_FALSE(fs::exists(disk + "/history/history.jsonl") &&
                 fs::file_size(disk + "/history/history.jsonl") > 0);
    ::umount(disk.c_str());
    fs::remove_all(scratch);
}
