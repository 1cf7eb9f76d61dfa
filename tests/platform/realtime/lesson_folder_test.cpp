// The player's lesson folder: where it is by the environment, its making and
// filling (never over a file the player has), and when a game starts there.
#include "platform/realtime/lesson_folder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Sets a variable of the environment (unsets it for nullopt) for the test's
// length.
class scoped_env {
public:
    scoped_env(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* was = std::getenv(name)) was_ = was;
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    ~scoped_env() {
        if (was_) {
            setenv(name_, was_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> was_;
};

// A scratch folder with an installed lesson set in it, and a player's home.
class LessonFolder : public testing::Test {
protected:
    LessonFolder() {
        std::string pattern = (fs::temp_directory_path() / "driftkey-lessons-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make " << pattern;
        root_ = pattern;
        installed_ = root_ / "share/driftkey";
        home_ = root_ / "home";
        lessons_ = home_ / ".local/share/driftkey/lessons";
        fs::create_directories(installed_);
        fs::create_directories(home_);
        std::ofstream(installed_ / "DRIFTKEY.DAT") << "installed line\n";
        std::ofstream(installed_ / "words.dat") << "the of and\n";
        std::ofstream(installed_ / "README") << "not a lesson\n";
        fs::create_directory(installed_ / "OLD.DAT");  // a folder, not a lesson
    }
    ~LessonFolder() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    std::vector<std::string> names_in(const fs::path& dir) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path root_;
    fs::path installed_, home_, lessons_;
};

TEST(PlayerFolders, FollowXdgDataHomeThenHome) {
    struct row {
        std::optional<std::string> xdg, home;
        std::string data;
    };
    const row rows[] = {
        {"/x/data", "/home/p", "/x/data/driftkey"},
        {std::nullopt, "/home/p", "/home/p/.local/share/driftkey"},
        {"", "/home/p", "/home/p/.local/share/driftkey"},
        {"relative/data", "/home/p", "/home/p/.local/share/driftkey"},
        {"/x/data", std::nullopt, "/x/data/driftkey"},
        {std::nullopt, std::nullopt, ""},
        {std::nullopt, "not/absolute", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.xdg.value_or("(unset)") + " " + r.home.value_or("(unset)"));
        scoped_env xdg("XDG_DATA_HOME", r.xdg);
        scoped_env home("HOME", r.home);
        EXPECT_EQ(pc::realtime::player_data_folder(), r.data);
        EXPECT_EQ(pc::realtime::player_lesson_folder(), r.data.empty() ? "" : r.data + "/lessons");
    }
}

TEST_F(LessonFolder, AFolderMadeNowIsFilledWithTheLessonFilesOnly) {
    std::string why = "stale";
    ASSERT_TRUE(pc::realtime::make_lesson_folder(lessons_.string(), installed_.string(), &why));
    EXPECT_EQ(why, "");
    EXPECT_EQ(names_in(lessons_), (std::vector<std::string>{"DRIFTKEY.DAT", "words.dat"}));
    EXPECT_EQ(slurp(lessons_ / "DRIFTKEY.DAT"), "installed line\n");
    EXPECT_EQ(slurp(lessons_ / "words.dat"), "the of and\n");
}

// Once there, the folder is the player's: a file of theirs is never written
// over, and nothing is added to it, even a lesson they removed.
TEST_F(LessonFolder, AFolderThereAlreadyIsLeftAsItIs) {
    fs::create_directories(lessons_);
    std::ofstream(lessons_ / "DRIFTKEY.DAT") << "my own line\n";
    std::string why;
    ASSERT_TRUE(pc::realtime::make_lesson_folder(lessons_.string(), installed_.string(), &why));
    EXPECT_EQ(names_in(lessons_), std::vector<std::string>{"DRIFTKEY.DAT"});
    EXPECT_EQ(slurp(lessons_ / "DRIFTKEY.DAT"), "my own line\n");
}

TEST_F(LessonFolder, AFolderThatCannotBeMadeSaysWhy) {
    std::ofstream(home_ / "file") << "in the way\n";
    std::string why;
    EXPECT_FALSE(
        pc::realtime::make_lesson_folder((home_ / "file/lessons").string(), installed_.string(), &why));
    EXPECT_NE(why.find("cannot make " + (home_ / "file/lessons").string()), std::string::npos) << why;
}

// Where a game with no folder given starts: the current folder unless no
// file is named and it holds no practice file.
TEST_F(LessonFolder, AGameStartsInTheLessonFolderOnlyWithNothingAtHand) {
    const fs::path here = root_ / "here";
    fs::create_directories(here);
    const fs::path was = fs::current_path();
    fs::current_path(here);
    scoped_env xdg("XDG_DATA_HOME", std::nullopt);
    scoped_env home("HOME", home_.string());
    std::string why;
    using args = std::vector<std::string>;

    // No installed set and no folder yet: the current folder, and none is made.
    EXPECT_EQ(pc::realtime::start_folder({}, "", &why), ".");
    EXPECT_FALSE(fs::exists(lessons_));
    // A file named, HELP among them: the current folder.
    EXPECT_EQ(pc::realtime::start_folder(args{"LESSON.DAT", "-V"}, installed_.string(), &why), ".");
    EXPECT_EQ(pc::realtime::start_folder(args{"help"}, installed_.string(), &why), ".");
    EXPECT_FALSE(fs::exists(lessons_));
    // Nothing at hand (a switch is no file): the lesson folder, made and filled.
    EXPECT_EQ(pc::realtime::start_folder(args{"-C"}, installed_.string(), &why), lessons_.string());
    EXPECT_TRUE(fs::exists(lessons_ / "DRIFTKEY.DAT"));
    // Made once, it is played in with no installed set at all.
    EXPECT_EQ(pc::realtime::start_folder({}, "", &why), lessons_.string());
    // A practice file here, in any case: the current folder.
    std::ofstream(here / "mine.Dat") << "mine\n";
    EXPECT_EQ(pc::realtime::start_folder({}, installed_.string(), &why), ".");
    fs::current_path(was);
}

}  // namespace
