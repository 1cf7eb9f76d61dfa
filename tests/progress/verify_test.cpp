// The replay proof: a history the golden games left is proved by its
// records, and each kind of damage is named by its line.
#include "progress/verify.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/startup.h"
#include "scratch_files.h"

namespace fs = std::filesystem;
using progress_test::read_file;
using progress_test::scratch_dir;

namespace {

std::vector<std::string> history_lines(const progress::history_place& place) {
    std::vector<std::string> lines;
    std::ifstream in(place.history_file());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void write_lines(const progress::history_place& place, const std::vector<std::string>& lines) {
    std::ofstream out(place.history_file(), std::ios::trunc);
    for (const std::string& line : lines) out << line << "\n";
}

// A history of three games (two drill games, one guided practice), each from a
// run of its own, as driftkey-sim --history leaves it; made once for all.
class Verify : public testing::Test {
protected:
    static void SetUpTestSuite() {
        made_ = scratch_dir();
        for (const char* game : {"clean-beginner", "wrong-keys-lost-line", "guided-practice"}) {
            const std::string command = std::string(DRIFTKEY_SIM) +
                                        " --dir " GOLDEN_DIR " --script " GOLDEN_DIR "/" + game +
                                        ".rec --history " + made_ + "/history >/dev/null";
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
        }
    }
    static void TearDownTestSuite() { fs::remove_all(made_); }

    void SetUp() override {
        place_.dir = made_ + "/copy-" + std::to_string(counter_++);
        fs::copy(made_ + "/history", place_.dir, fs::copy_options::recursive);
        lines_ = history_lines(place_);
        ASSERT_EQ(lines_.size(), 3u);
    }
    void TearDown() override { fs::remove_all(place_.dir); }

    progress::verify_report verify() { return progress::verify_history(place_, driftkey::driftkey_main, 2); }

    // The record a history line names.
    std::string record_of(std::size_t line) {
        progress::history_entry entry;
        std::string error;
        EXPECT_TRUE(progress::from_json_line(lines_[line], &entry, &error)) << error;
        return place_.dir + "/" + entry.record;
    }

    static inline std::string made_;
    static inline int counter_ = 0;
    progress::history_place place_;
    std::vector<std::string> lines_;
};

void expect_findings(const progress::verify_report& report,
                     const std::vector<std::pair<std::size_t, std::string>>& wanted) {
    std::string found;
    for (const progress::verify_finding& f : report.findings)
        found += std::to_string(f.line_number) + ": " + f.message + "\n";
    ASSERT_EQ(report.findings.size(), wanted.size()) << found;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        EXPECT_EQ(report.findings[i].line_number, wanted[i].first);
        EXPECT_NE(report.findings[i].message.find(wanted[i].second), std::string::npos)
            << report.findings[i].message;
    }
}

}  // namespace

TEST_F(Verify, TheRecordsProveTheirHistory) {
    const progress::verify_report report = verify();
    EXPECT_TRUE(report.ok()) << report.findings.front().message;
    EXPECT_EQ(report.entries, 3u);
    EXPECT_EQ(report.reproduced, 3u);
    EXPECT_EQ(report.records, 3u);
}

TEST_F(Verify, ALineChangedByOneDigitIsNamed) {
    // The second game's first line showed a burst of 30.
    const std::size_t at = lines_[1].find("\"burst\":30");
    ASSERT_NE(at, std::string::npos);
    lines_[1].replace(at, 10, "\"burst\":31");
    write_lines(place_, lines_);
    const progress::verify_report report = verify();
    expect_findings(report, {{2, "lines[1].burst: kept 31, replayed 30"}});
    EXPECT_EQ(report.reproduced, 2u);
}

TEST_F(Verify, AMomentMovedOrAFigureAddedIsNamed) {
    // The moment a game starts picks its game out of the record; a measured
    // figure stands for the record's keys.
    const std::size_t start = lines_[0].find("\"start_s\":9.3");
    const std::size_t gross = lines_[2].find("\"gross_wpm\":");
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(gross, std::string::npos);
    lines_[0].replace(start, 13, "\"start_s\":9.4");
    lines_[2].insert(gross + 12, "1");
    write_lines(place_, lines_);
    expect_findings(verify(), {{1, "has no game that starts at"}, {3, "gross_wpm"}});
}

TEST_F(Verify, AMissingRecordOrTextIsNamed) {
    fs::remove(record_of(0));
    progress::history_entry guided;
    std::string error;
    ASSERT_TRUE(progress::from_json_line(lines_[2], &guided, &error));
    // The guided run's text is the drill runs' too: all three lose it.
    fs::remove(place_.texts_dir() + "/" + guided.text);
    expect_findings(verify(), {{1, "its record"}, {2, "practice text"}, {3, "practice text"}});
}

TEST_F(Verify, ATextWhoseBytesAreNotItsNameIsNamedDamaged) {
    progress::history_entry entry;
    std::string error;
    ASSERT_TRUE(progress::from_json_line(lines_[0], &entry, &error)) << error;
    const std::string path = place_.texts_dir() + "/" + entry.text;
    std::string text = read_file(path);
    ASSERT_FALSE(text.empty());
    text[0] = static_cast<char>(text[0] ^ 1);  // the same size
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    // The three games share the text.
    expect_findings(verify(), {{1, "texts/" + entry.text + " is damaged"},
                               {2, "texts/" + entry.text + " is damaged"},
                               {3, "texts/" + entry.text + " is damaged"}});
}

TEST_F(Verify, AHistoryWhoseRecordsAreGoneSaysSo) {
    fs::remove_all(place_.records_dir());
    const progress::verify_report report = verify();
    ASSERT_EQ(report.findings.size(), 4u);
    EXPECT_EQ(report.findings[0].line_number, 0u);
    EXPECT_NE(report.findings[0].message.find("the records are gone"), std::string::npos);

    fs::remove(place_.history_file());
    expect_findings(verify(), {{0, "there is no history"}});
}

TEST_F(Verify, AGarbledLineIsDamageButATornEndIsOnlyAWarning) {
    std::vector<std::string> lines = lines_;
    lines.insert(lines.begin() + 1, "{\"format\":1,");
    write_lines(place_, lines);
    std::ofstream(place_.history_file(), std::ios::app) << lines_[0].substr(0, 30);
    const progress::verify_report report = verify();
    expect_findings(report, {{2, "not a whole history line"}});
    EXPECT_EQ(report.warnings.size(), 2u);
    EXPECT_EQ(report.reproduced, 3u);
}

TEST_F(Verify, ANameReachingOutOfTheFolderIsNamedAndNeverRead) {
    // Files outside the history that would reproduce its lines: a record and
    // the practice text, each under a name that reaches out to it.
    progress::history_entry entry;
    std::string error;
    ASSERT_TRUE(progress::from_json_line(lines_[0], &entry, &error)) << error;
    const std::string outside = place_.dir + "-outside";
    fs::create_directories(outside);
    fs::copy_file(record_of(0), outside + "/game.rec");
    fs::copy_file(place_.texts_dir() + "/" + entry.text, outside + "/text");
    auto with = [&](std::size_t line, const std::string& from, const std::string& to) {
        const std::size_t at = lines_[line].find(from);
        ASSERT_NE(at, std::string::npos) << from;
        lines_[line].replace(at, from.size(), to);
    };
    with(0, "\"record\":\"" + entry.record,
         "\"record\":\"records/../../" + fs::path(outside).filename().string() + "/game.rec");
    for (int i = 0; i < 2; ++i)
        with(1, entry.text, "../../" + fs::path(outside).filename().string() + "/text");
    with(2, "\"record\":\"records/",
         "\"record\":\"" + outside + "/../" + fs::path(place_.dir).filename().string() + "/records/");
    write_lines(place_, lines_);
    const progress::verify_report report = verify();
    expect_findings(report, {{1, "not a record's name: records/../../"},
                             {2, "not a text's name: ../../"},
                             {3, "not a record's name: /"}});
    EXPECT_EQ(report.reproduced, 0u);
    fs::remove_all(outside);
}

TEST_F(Verify, AnEditedRecordDoesNotReproduce) {
    // A key of the first line struck 10 ms later.
    std::string record = read_file(record_of(0));
    const std::size_t at = record.find("at 11.4");
    ASSERT_NE(at, std::string::npos);
    record.replace(at, 7, "at 11.5");
    std::ofstream(record_of(0), std::ios::trunc) << record;
    const progress::verify_report report = verify();
    ASSERT_EQ(report.findings.size(), 1u);
    EXPECT_EQ(report.findings[0].line_number, 1u);
    EXPECT_NE(report.findings[0].message.find("does not reproduce"), std::string::npos)
        << report.findings[0].message;
}

namespace {

// A game of SECOND.DAT chosen from a folder that holds other practice files,
// which the chooser lists and the game never opens: the list costs the
// machine time by its names, so a replay beside the opened texts alone
// starts the game at another moment. second.dat is in lower case on the
// host, as the chooser lists it; the game opens it as SECOND.DAT.
class VerifyListing : public testing::Test {
protected:
    void SetUp() override {
        scratch_ = scratch_dir();
        const std::string folder = scratch_ + "/lessons";
        fs::create_directory(folder);
        fs::copy_file(GOLDEN_DIR "/GOLDEN.DAT", folder + "/GOLDEN.DAT");
        fs::copy_file(GOLDEN_DIR "/SECOND.DAT", folder + "/second.dat");
        // A drive letter and a '\' are part of a host name.
        for (const char* other : {"ALPHA.DAT", "Notes.dat", "ZED.DAT", "A:B.DAT", "BACK\\SLASH.DAT"})
            std::ofstream(folder + "/" + other) << "x\n";
        place_.dir = scratch_ + "/history";
        play("second");
        // The replays' scratch folders go here, where the test sees what
        // they leave.
        replays_ = scratch_ + "/replays";
        fs::create_directory(replays_);
        const char* tmp = std::getenv("TMPDIR");
        if (tmp != nullptr) saved_tmpdir_ = tmp;
        ::setenv("TMPDIR", replays_.c_str(), 1);
    }
    void TearDown() override {
        if (saved_tmpdir_)
            ::setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        fs::remove_all(scratch_);
    }

    // Keeps a game of the practice file the chooser is answered with, alone
    // in the history.
    void play(const std::string& answer) {
        fs::remove_all(place_.dir);
        std::ofstream(scratch_ + "/play.txt", std::ios::trunc)
            << "every 0us\n"
               "at 0.000005s key 0x1C0D\n"
               "at 7.100130s key 0x2D78\n"
               "at 8.200129s key 0x011B\n"
               "at 9.300149s key 0x0231\n"  // 1: the chooser
               "every 150ms\n"
               "wait 1s\n"
               "type \""
            << answer
            << "\\r\"\n"
               "wait 2s\n"
               "type \"2\"\n"
               "wait 2s\n"
               "type \"home row keys\\r\"\n"
               "wait 3s\n"
               "type \"n\"\n";
        const std::string command = std::string(DRIFTKEY_SIM) + " --dir " + scratch_ + "/lessons --script " +
                                    scratch_ + "/play.txt --history " + place_.dir +
                                    " -- GOLDEN.DAT >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        lines_ = history_lines(place_);
        ASSERT_EQ(lines_.size(), 1u);
    }

    progress::verify_report verify() { return progress::verify_history(place_, driftkey::driftkey_main, 1); }

    nlohmann::json line() const { return nlohmann::json::parse(lines_[0]); }

    std::string scratch_;
    std::string replays_;
    std::optional<std::string> saved_tmpdir_;
    progress::history_place place_;
    std::vector<std::string> lines_;
};

}  // namespace

TEST_F(VerifyListing, TheChoosersListingIsKeptAndLaidOutForTheReplay) {
    const nlohmann::json kept = line();
    EXPECT_EQ(kept["file"], "SECOND.DAT");
    EXPECT_EQ(kept["listed"], nlohmann::json::parse(R"([{"template":"*.DAT","names":
        ["A:B.DAT","ALPHA.DAT","BACK\\SLASH.DAT","GOLDEN.DAT","Notes.dat","second.dat","ZED.DAT"]}])"));
    const progress::verify_report report = verify();
    EXPECT_TRUE(report.ok()) << report.findings.front().message;
    EXPECT_EQ(report.reproduced, 1u);

    // Without the listing (a line kept before it was), the replay lists two
    // names and its game starts at another moment.
    nlohmann::json old = kept;
    old.erase("listed");
    write_lines(place_, {old.dump()});
    expect_findings(verify(), {{1, "has no game that starts at"}});
}

TEST_F(VerifyListing, AListedNameThatIsNoPlainFileNameIsRefused) {
    for (const char* name :
         {"../ESCAPE.DAT", "..", ".", "", "/ESCAPE.DAT", "SUB/ESCAPE.DAT", ".HIDDEN.DAT", "TAB\tNAME.DAT"}) {
        nlohmann::json edited = line();
        edited["listed"][0]["names"][0] = name;
        write_lines(place_, {edited.dump()});
        expect_findings(verify(), {{1, "which is no plain file name"}});
    }
    // No replay ran, so nothing was laid out anywhere.
    EXPECT_TRUE(fs::is_empty(replays_));
}

TEST_F(VerifyListing, AFileChosenInAnotherFolderIsNamedAndNotRead) {
    // The player answers the chooser with a file of another folder, which
    // stays on the disk with the same text as the game read.
    const std::string outside = scratch_ + "/outside";
    fs::create_directory(outside);
    fs::copy_file(GOLDEN_DIR "/SECOND.DAT", outside + "/SECOND.DAT");
    std::string answer = outside + "/second";
    std::replace(answer.begin(), answer.end(), '/', '\\');
    std::string typed;
    for (char c : answer) typed += c == '\\' ? std::string("\\\\") : std::string(1, c);
    play(typed);
    nlohmann::json kept = line();
    std::string dos_name = answer + ".DAT";
    std::transform(dos_name.begin(), dos_name.end(), dos_name.begin(), ::toupper);
    ASSERT_TRUE(kept["files"].contains(dos_name)) << kept.dump();
    expect_findings(verify(), {{1, "its game opened \"" + dos_name + "\", a name with a folder"}});
    EXPECT_TRUE(fs::is_empty(replays_));

    // Edited to name the file as though it were in the game's folder, the line
    // is replayed, and the replay's machine does not find the outside file
    // its record types: the game never starts.
    kept["files"]["SECOND.DAT"] = kept["files"][dos_name];
    kept["files"].erase(dos_name);
    write_lines(place_, {kept.dump()});
    expect_findings(verify(), {{1, "has no game that starts at"}});
}
