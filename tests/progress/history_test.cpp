// The history file: its lines read back as written, two writers at once, a
// line torn by a crash, and folders that cannot take the history.
#include "progress/history.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "scratch_files.h"

namespace fs = std::filesystem;
using progress::history_entry;
using progress::history_place;
using progress_test::read_file;
using progress_test::scratch_dir;

namespace {

// The sample entry behind most of these tests. It mixes full and empty cases: a line with a
// measurement and one without, a key with times and one never timed, a file template that matched
// names and one that matched none.
history_entry drill_entry() {
    history_entry e;
    e.when = "2026-12-25T22:49:24+01:00";
    e.version = "2.0";
    e.where = "window";
    e.kind = "drill";
    e.file = "DRIFTKEY.DAT";
    // As long as the hex hashes that store_text returns, 64 characters.
    e.text = std::string(64, 'a');
    e.level = 3;
    e.mode = "VGA";
    e.record = "records/r.rec";
    e.start_s = 9.300179;
    e.end_s = 34.167616;
    e.ended = "escape";
    progress::line_entry typed{"typed", 80, 30, 30,
                               30,      10, 2,  progress::measured_line{11.401238, 13.531071, 62, 5.6}};
    progress::line_entry lost{"lost", 0, 0, 15, 30, 0, 12, std::nullopt};
    e.lines = {typed, lost};
    e.best_burst = 30;
    e.typed = 10;
    // The carriage return is a control character, so it has to be escaped in the JSON line and
    // come back as the same key.
    e.wrong_keys = {{"a", 1}, {"\r", 1}};
    e.keys["a"] = {4, 1, {{"q", 1}}, 199.99, 239.958, 4};
    e.keys["f"] = {1, 0, {}, 0, 0, 0};
    e.files = {{"DRIFTKEY.DAT", e.text}};
    e.listed = {{"*.DAT", {"DRIFTKEY.DAT", "notes.dat"}}, {"*.TXT", {}}};
    return e;
}

// Compares the written form, so no equality operator is needed. A field that reading drops shows
// up when its value in the entry differs from the default and the writer puts it in the line.
void expect_same(const history_entry& a, const history_entry& b) {
    EXPECT_EQ(progress::to_json_line(a), progress::to_json_line(b));
}

}  // namespace

TEST(HistoryLine, ReadsBackWhatItWrote) {
    const history_entry drill = drill_entry();
    const std::string line = progress::to_json_line(drill);
    // Searching backwards from position 0 can match at the very start and nowhere else, so this
    // checks the prefix: the format number comes first in the line.
    EXPECT_EQ(line.rfind("{\"format\":1,", 0), 0u) << line;
    // The history file keeps one entry per line, so a newline inside an entry would split it into
    // two broken ones.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    // A character never timed has no time rather than a time of 0.
    EXPECT_NE(line.find("\"f\":{\"presses\":1,\"wrong\":0,\"instead\":{},\"timed\":0,\"median_ms\":null"),
              std::string::npos);
    history_entry back;
    std::string error;
    ASSERT_TRUE(progress::from_json_line(line, &back, &error)) << error;
    expect_same(drill, back);
    // The second line was written without a measurement and must come back without one, not with a
    // measurement of zeros.
    EXPECT_FALSE(back.lines[1].measured.has_value());
    EXPECT_EQ(back.wrong_keys.at("\r"), 1);

    // Guided practice shows no figures and keeps none.
    history_entry guided = drill;
    // The copy is cleared of the figures that a guided line leaves out, so that it equals what
    // reading such a line can give back.
    guided.kind = "guided";
    guided.level = 0;
    guided.ended = "done";
    guided.best_burst = guided.typed = 0;
    guided.wrong_keys.clear();
    // Rebuilds each line from its result and measurement, with the counts between them set to 0.
    for (auto& l : guided.lines) l = {l.result, 0, 0, 0, 0, 0, 0, l.measured};
    const std::string guided_line = progress::to_json_line(guided);
    for (const char* absent : {"\"level\"", "\"pct\"", "\"best_burst\"", "\"wrong_keys\""})
        EXPECT_EQ(guided_line.find(absent), std::string::npos) << absent;
    // The entry read into still holds the drill from above, so this also reads a guided line over
    // an entry already in use.
    ASSERT_TRUE(progress::from_json_line(guided_line, &back, &error)) << error;
    expect_same(guided, back);
}

TEST(HistoryLine, RefusesWhatIsNotAnEntry) {
    const std::string whole = progress::to_json_line(drill_entry());
    // A count that is no int: a fraction, one too large, one no int can hold.
    auto with_count = [&](const nlohmann::json& presses) {
        // Starts from a good line and changes a single value, so a refusal can be put down to that
        // value. The JSON library keeps object keys sorted, so the first one here is "a".
        nlohmann::json j = nlohmann::json::parse(whole);
        j["keys"].begin().value()["presses"] = presses;
        return j.dump();
    };
    auto with_listed = [&](const char* listed) {
        nlohmann::json j = nlohmann::json::parse(whole);
        j["listed"] = nlohmann::json::parse(listed);
        return j.dump();
    };
    auto with_swaps = [&](const nlohmann::json& times) {
        nlohmann::json j = nlohmann::json::parse(whole);
        // Adds a new key beside the good ones, so one bad count among valid entries must be enough
        // to refuse the line.
        j["wrong_keys"]["q"] = times;
        return j.dump();
    };
    history_entry entry;
    // 4294967296 is 2 to the 32nd: cut down to a 32-bit int it would be 0 and pass for a real
    // count, so the range has to be checked before narrowing. The listed cases are an object in
    // place of the array, names given as a string, a missing template, and a number among the
    // names.
    for (const std::string& bad :
         {std::string("[1,2]"), whole.substr(0, whole.size() / 2), std::string("{\"format\":2}"),
          std::string("{\"format\":1,\"when\":3}"), std::string(""), with_count(2.5), with_count(1e300),
          with_count(4294967296LL), with_count(-4294967296LL), with_swaps(1e300),
          with_listed(R"({"*.DAT":["A.DAT"]})"), with_listed(R"([{"template":"*.DAT","names":"A.DAT"}])"),
          with_listed(R"([{"names":["A.DAT"]}])"), with_listed(R"([{"template":"*.DAT","names":[1]}])")}) {
        // Declared inside the loop, so a message left by one bad line can't pass for the next
        // one's.
        std::string error;
        EXPECT_FALSE(progress::from_json_line(bad, &entry, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

TEST(HistoryFile, SkipsTornAndGarbledLinesWithOneWarningEach) {
    const history_place place{scratch_dir()};
    const std::string line = progress::to_json_line(drill_entry());
    {
        // The inner block closes the stream, which flushes the lines to disk before they are read.
        std::ofstream out(place.history_file());
        out << line << "\n"
            << "not json\n"
            << line << "\n"
            << line.substr(0, 40);  // cut by a crash
    }
    progress::read_history_result read = progress::read_history(place);
    // Stops here on a wrong count, and the same goes for the warnings below, which are then
    // indexed.
    ASSERT_EQ(read.entries.size(), 2u);
    // Numbers count from 1 and include the lines that were skipped, so they match the file as an
    // editor shows it.
    EXPECT_EQ(read.line_numbers, (std::vector<std::size_t>{1, 3}));
    ASSERT_EQ(read.warnings.size(), 2u);
    EXPECT_NE(read.warnings[0].find("history.jsonl:2:"), std::string::npos) << read.warnings[0];
    EXPECT_NE(read.warnings[1].find("history.jsonl:4:"), std::string::npos) << read.warnings[1];
    EXPECT_EQ(read.skipped, (std::vector<std::size_t>{2, 4}));
    // The last line has no newline after it, which is what tells a torn end from the garbled line
    // in the middle.
    EXPECT_TRUE(read.torn_end);

    // The next game's line lands on a line of its own, not glued to the torn one.
    ASSERT_EQ(progress::append_history_line(place, line), "");
    read = progress::read_history(place);
    EXPECT_EQ(read.line_numbers, (std::vector<std::size_t>{1, 3, 5}));
    EXPECT_FALSE(read.torn_end);

    // A folder that does not exist is reported by its own flag.
    EXPECT_TRUE(progress::read_history(history_place{place.dir + "/none"}).missing);
    fs::remove_all(place.dir);
}

TEST(HistoryFile, TwoProcessesAppendingAtOnceBothLand) {
    // None of these nested folders exist yet, so the two writers also race to create them.
    const history_place place{scratch_dir() + "/made/by/the/append"};
    // Long lines, so that a write not made whole would show.
    history_entry entry = drill_entry();
    // The number after the first character keeps all 200 keys different, though that character
    // repeats after 90. The range from space to 'y' includes the quote and the backslash, which
    // JSON must escape.
    for (int i = 0; i < 200; ++i)
        entry.keys[std::string(1, static_cast<char>(' ' + i % 90)) + std::to_string(i)] = {};
    constexpr int lines_each = 100;
    pid_t writers[2];
    for (pid_t& writer : writers) {
        writer = ::fork();
        ASSERT_GE(writer, 0);
        // The child does its appends and leaves through _Exit, so it never returns into GoogleTest
        // to run the remaining tests a second time or flush output buffers copied from the parent.
        if (writer == 0) {
            const std::string line = progress::to_json_line(entry);
            int failed = 0;
            for (int i = 0; i < lines_each; ++i)
                failed += !progress::append_history_line(place, line).empty();
            std::_Exit(failed == 0 ? 0 : 1);
        }
    }
    for (pid_t writer : writers) {
        int status = 0;
        // Both children must have ended before the file is read, or the count could be taken
        // halfway.
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        // An exit status means something just when the child exited by itself, so that is tested
        // first; a child killed by a signal fails here too.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const progress::read_history_result read = progress::read_history(place);
    // Two writers of 100 lines make 200 entries. A lost line would lower the count, and mixed ones
    // would bring warnings.
    EXPECT_EQ(read.entries.size(), 2u * lines_each);
    EXPECT_TRUE(read.warnings.empty());
    fs::remove_all(fs::path(place.dir).parent_path().parent_path().parent_path());
}

TEST(HistoryFile, AFolderThatCannotBeWrittenIsAnErrorNotAStop) {
    const std::string dir = scratch_dir();
    std::ofstream(dir + "/plain-file") << "x";
    // A path that runs through a plain file can't be created even by root, whereas removed write
    // permission would not stop root.
    const history_place under_a_file{dir + "/plain-file/history"};
    EXPECT_NE(progress::append_history_line(under_a_file, "{}"), "");
    std::string error;
    // The empty return stands for failure, and the reason goes into error.
    EXPECT_EQ(progress::store_text(under_a_file, "text", &error), "");
    EXPECT_NE(error, "");
    fs::remove_all(dir);
}

TEST(HistoryFile, AFullFileSystemIsAnErrorAndLeavesNoHalfLine) {
    const std::string dir = scratch_dir();
    // Mounting needs privileges that a normal run lacks, so the test is skipped without them. The
    // 16 KiB limit fills after a few appends.
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=16k") != 0) {
        fs::remove_all(dir);
        GTEST_SKIP() << "no tmpfs can be mounted here (" << std::strerror(errno) << ")";
    }
    const history_place place{dir};
    const std::string line = progress::to_json_line(drill_entry());
    std::string problem;
    // Counts the appends that succeeded; the loop ends at the first error, and the bound of 1000
    // ends it even if none comes.
    int landed = 0;
    while (landed < 1000 && (problem = progress::append_history_line(place, line)).empty()) ++landed;
    EXPECT_NE(problem.find("history.jsonl"), std::string::npos) << problem;
    std::string error;
    // At 64 KiB the text is four times the size of the whole file system, so it can't fit however
    // much the history has taken.
    EXPECT_EQ(progress::store_text(place, std::string(64 * 1024, 'x'), &error), "");
    EXPECT_NE(error, "");
    // Whatever landed reads back, and a write the disk cut short left nothing.
    const progress::read_history_result read = progress::read_history(place);
    EXPECT_EQ(static_cast<int>(read.entries.size()), landed);
    EXPECT_TRUE(read.warnings.empty());
    // The failed store must leave no partial file behind. is_empty throws when the folder is
    // missing, so the folder must have been made before the write failed.
    EXPECT_TRUE(fs::is_empty(place.texts_dir()));
    ::umount(dir.c_str());
    // Comes after the unmount, because a folder with something mounted on it can't be removed.
    fs::remove_all(dir);
}

TEST(History, TextsAreKeptOnceByTheirHash) {
    // The well-known SHA-256 test value for "abc" ties the hash to the standard, so the later
    // checks don't just compare the function with itself.
    EXPECT_EQ(progress::sha256_hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const history_place place{scratch_dir()};
    std::string error;
    const std::string hash = progress::store_text(place, "the cat sat\n", &error);
    EXPECT_EQ(hash, progress::sha256_hex("the cat sat\n"));
    EXPECT_EQ(progress::store_text(place, "the cat sat\n", &error), hash);
    // Storing the same text twice leaves one file in the folder, since the hash is the file's
    // name.
    EXPECT_EQ(std::distance(fs::directory_iterator(place.texts_dir()), fs::directory_iterator()), 1);
    EXPECT_EQ(read_file(place.texts_dir() + "/" + hash), "the cat sat\n");
    // A text damaged to other bytes of the same size is written again whole.
    std::ofstream(place.texts_dir() + "/" + hash, std::ios::binary | std::ios::trunc) << "the cat sad\n";
    // The hash is the same whether or not the file was repaired, so the bytes are read back next
    // to prove it.
    EXPECT_EQ(progress::store_text(place, "the cat sat\n", &error), hash);
    EXPECT_EQ(read_file(place.texts_dir() + "/" + hash), "the cat sat\n");
    fs::remove_all(place.dir);
}

TEST(History, DefaultFolderFollowsXdgDataHome) {
    const char* saved_data = std::getenv("XDG_DATA_HOME");
    // Copied at once, because a later setenv may invalidate what getenv returned. The pointer
    // itself is afterwards just tested for null.
    const std::string saved = saved_data != nullptr ? saved_data : "";
    const char* saved_home_value = std::getenv("HOME");
    const std::string saved_home = saved_home_value != nullptr ? saved_home_value : "";
    ::setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(progress::default_history_dir(), "/data/home/driftkey");
    ::setenv("HOME", "/home/player", 1);
    for (const char* unset_or_relative : {"", "relative/path"}) {
        ::setenv("XDG_DATA_HOME", unset_or_relative, 1);
        // An empty or relative XDG_DATA_HOME counts as unset, so the folder comes from HOME.
        // EXPECT lets the test go on after a failure and reach the lines that restore the
        // environment.
        EXPECT_EQ(progress::default_history_dir(), "/home/player/.local/share/driftkey");
    }
    // A variable that was not set is removed again instead of being set to an empty string, so
    // later tests in this process find the environment as it was.
    if (saved_data != nullptr)
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
    if (saved_home_value != nullptr)
        ::setenv("HOME", saved_home.c_str(), 1);
    else
        ::unsetenv("HOME");
}
