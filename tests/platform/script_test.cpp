// The simulator's script language and a whole run of driftkey-sim.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include <gtest/gtest.h>
#include <png.h>

#include "platform/headless/simulation.h"
#include "platform/record.h"

namespace fs = std::filesystem;

namespace pc::sim {
namespace {

TEST(Script, KeysArePlacedAtTheScriptClockWhichMovesOnByTheSpacing) {
    script s;
    std::string error;
    ASSERT_TRUE(
        parse_script("# a comment\nwait 2s\nevery 50ms\ntype \"a\\r\"  # the Enter key\n"
                     "hold left\nkey Esc F1 0x1234 #\nshot out.png\n",
                     &s, &error))
        << error;
    ASSERT_EQ(s.events.size(), 7u);
    EXPECT_EQ(s.events[0].at_us, 2'000'000u);
    EXPECT_EQ(s.events[0].word, 0x1E61);
    EXPECT_EQ(s.events[1].at_us, 2'050'000u);
    EXPECT_EQ(s.events[1].word, 0x1C0D);
    EXPECT_EQ(s.events[2].what, script_event::kind::shift);
    EXPECT_EQ(s.events[2].flags, 2);
    EXPECT_EQ(s.events[3].word, 0x011B);
    EXPECT_EQ(s.events[4].word, 0x3B00);
    EXPECT_EQ(s.events[5].word, 0x1234);
    EXPECT_EQ(s.events[6].what, script_event::kind::shot);
    EXPECT_EQ(s.events[6].at_us, 2'250'000u);
    EXPECT_EQ(s.end_us, 2'250'000u);
}

TEST(Script, EscapesGiveTheirKeys) {
    script s;
    std::string error;
    ASSERT_TRUE(parse_script("type \"\\e\\t\\b\\\\\\\"\\x41#\"", &s, &error)) << error;
    const std::uint16_t expected[] = {0x011B, 0x0F09, 0x0E08, 0x2B5C, 0x2822, 0x1E41, 0x0423};
    ASSERT_EQ(s.events.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(s.events[i].word, expected[i]) << i;
}

// The script is refused with an error that begins with message.
void expect_refused(const std::string& text, const std::string& message) {
    SCOPED_TRACE(text);
    script s;
    std::string error;
    EXPECT_FALSE(parse_script(text, &s, &error));
    EXPECT_EQ(error.rfind(message, 0), 0u) << error;
}

TEST(Script, BadLinesAreReportedWithTheirNumber) {
    const std::pair<const char*, const char*> cases[] = {
        {"wait soon", "line 1: a duration"},
        {"\njump 3", "line 2: unknown command jump"},
        {"type abc", "line 1: a text in double quotes"},
        {"type \"abc", "line 1: the closing quote"},
        {"key Hyper", "line 1: unknown key Hyper"},
        {"hold middle", "line 1: hold takes"},
        {"hold", "line 1: hold needs"},
        {"type \"\\q\"", "line 1: unknown escape \\q"},
        {"shot", "line 1: shot needs a file name"},
        // One argument each: a second word is a mistake, not a word to drop.
        {"wait 1s 2s", "line 1: unexpected words after wait 1s"},
        {"every 50ms x", "line 1: unexpected words after every 50ms"},
        {"hold left right", "line 1: unexpected words after hold left"},
        {"shot my pic.png", "line 1: unexpected words after shot my"},
        {"dump a.txt b.txt # both", "line 1: unexpected words after dump a.txt"},
        // A day is the limit once the unit is applied.
        {"wait 86400000000s", "line 1: a duration of at most a day"},
        {"every 86400001ms", "line 1: a duration of at most a day"},
        {"wait 1e300us", "line 1: a duration of at most a day"},
        // Bytes that would not show are escaped; a mark inside a line is no mark.
        {"wait 1s\n\xEF\xBB\xBFwait 1s", "line 2: unknown command \\xEF\\xBB\\xBFwait"},
        {"\tkey\x01 a", "line 1: unknown command key\\x01"},
        {"key ab\x7F", "line 1: unknown key ab\\x7F"},
    };
    for (const auto& [text, message] : cases) expect_refused(text, message);
}

TEST(Script, DurationsUpToADayPassAndALeadingByteOrderMarkIsSkipped) {
    script s;
    std::string error;
    ASSERT_TRUE(parse_script("\xEF\xBB\xBFwait 86400s\nwait 86400000ms\r\nshot x.png\r\n", &s, &error))
        << error;
    ASSERT_EQ(s.events.size(), 1u);
    EXPECT_EQ(s.events[0].at_us, 2 * 86'400'000'000u);
}

TEST(Script, TheScriptClockStopsAtAYearInsteadOfWrapping) {
    std::string days;
    for (int i = 0; i < 365; ++i) days += "wait 86400s\n";
    script s;
    std::string error;
    ASSERT_TRUE(parse_script(days, &s, &error)) << error;
    EXPECT_EQ(s.end_us, 365 * 86'400'000'000u);
    EXPECT_FALSE(parse_script(days + "wait 1us\n", &s, &error));
    EXPECT_EQ(error, "line 366: the script's clock would pass a year");
    EXPECT_FALSE(parse_script(days + "type \"a\"\n", &s, &error));
    EXPECT_EQ(error, "line 366: the script's clock would pass a year");
}

// A record as driftkey writes one, with its head, moments and end.
const char a_record[] =
    "# a game\nrecord 1\ntime 1766500000\nticks 1000\nadapter ega\ngame \"LESSON.DAT\" \"a\\\\b\\n\" \"-E\"\n"
    "every 0us\nat 1.371659s key 0x1C0D\nat 10.761685s hold left\nat 10.761685s key 0x1454\n"
    "at 12s stop 0\nat 12.000000s end 0\n";

TEST(Record, AHeadSaysHowTheGameStartedAndEveryEventStandsAtItsMoment) {
    ASSERT_TRUE(begins_as_record(a_record));
    script s;
    std::string error;
    ASSERT_TRUE(parse_script(a_record, &s, &error)) << error;
    EXPECT_EQ(s.record_version, 1);
    EXPECT_EQ(s.start_time_s, 1766500000);
    EXPECT_EQ(s.start_ticks, 1000);
    EXPECT_EQ(s.detected, adapter::ega);
    EXPECT_EQ(s.game_args, (std::vector<std::string>{"LESSON.DAT", "a\\b\n", "-E"}));
    ASSERT_EQ(s.events.size(), 4u);
    EXPECT_EQ(s.events[0].at_us, 1'371'659u);
    EXPECT_EQ(s.events[1].at_us, 10'761'685u);
    EXPECT_EQ(s.events[1].what, script_event::kind::shift);
    EXPECT_EQ(s.events[2].at_us, 10'761'685u);
    EXPECT_EQ(s.events[2].word, 0x1454);
    EXPECT_EQ(s.events[3].what, script_event::kind::stop);
    EXPECT_EQ(s.end_us, 12'000'000u);
    EXPECT_EQ(s.end_status, 0);
    // The keyboard's part of it, as a replay feeds it.
    const std::vector<input_event> input = input_events(s);
    ASSERT_EQ(input.size(), 4u);
    EXPECT_EQ(input[1].what, input_event::kind::shift);
    EXPECT_EQ(input[1].flags, 2);
    EXPECT_EQ(input[3].what, input_event::kind::stop);
}

TEST(Record, EveryWayARecordCanBeBadIsNamed) {
    const std::string head = "record 1\nevery 0us\n";
    const std::pair<std::string, const char*> cases[] = {
        {head + "at 2s key a\nat 1.999999s key b\nat 3s end 0\n",
         "line 4: at 1.999999s is earlier than the script's clock: the lines are out of time order"},
        {"record 2\nat 1s end 0\n", "line 1: a record of version 2; this program reads version 1"},
        // A byte that cannot be shown in a message is shown escaped.
        {head + "at 2s key a\nat 1s" + std::string(1, '\0') + " key b\nat 3s end 0\n",
         "line 4: at 1s\\x00 is earlier than the script's clock"},
        {"record one\n", "line 1: record needs its version"},
        {"key a\nrecord 1\n", "line 2: record must be the first command"},
        {head + "at 1s end 0\nkey a\n", "line 4: nothing may follow the end of a record"},
        {head + "at 1s\n", "line 3: at needs a command after its moment"},
        {head + "at 400d key a\n", "line 3: at needs a moment"},
        {"time 1\ntime 2\n", "line 2: time is given twice"},
        {"ticks 1573040\n", "line 1: ticks takes a tick count within a day"},
        {"adapter pga\n", "line 1: unknown adapter pga"},
        {"game LESSON.DAT\n", "line 1: a text in double quotes"},
        {"stop now\n", "line 1: stop takes a status"},
        {"stall long\n", "line 1: stall takes the time the host fell behind"},
        {"end\n", "line 1: end takes the program's exit status"},
    };
    for (const auto& [text, message] : cases) expect_refused(text, message);
    // What is not a record at all is told apart before its lines are read.
    EXPECT_FALSE(
        begins_as_record("\x7F"
                         "ELF\x02\x01"));
    EXPECT_FALSE(begins_as_record("# a script\nkey a\nrecord 1\n"));
    EXPECT_TRUE(begins_as_record("\xEF\xBB\xBF# made by hand\n\n  record 7  # a later version\n"));
}

TEST(Record, ACutRecordIsReadToItsLastWholeLineAndStopsASecondLater) {
    const std::string head = "record 1\nevery 0us\n";
    struct cut_case {
        std::string text;
        std::size_t keys;  // the keys read before the stop
        std::uint64_t stop_us;
        const char* where;
    };
    const cut_case cases[] = {
        // Killed between two lines: every line whole, no end.
        {head + "at 1s key a\n", 1, 2'000'000,
         "the record ends here: line 3, at 1.000000 s, without its end line"},
        // Cut inside a line: a key word cut short is another key, and is not read.
        {head + "at 1s key a\nat 2s key 0x1C", 1, 2'000'000,
         "the record ends here: line 3, at 1.000000 s, followed by a line cut in the middle"},
        {head + "at 1s key a\nat 2.5", 1, 2'000'000, "followed by a line cut in the middle"},
        // A full disk: the writer's mark after the last whole line is a comment.
        {head + "at 1s key a\nat 1.5s hold left\n# cut here\n", 1, 2'500'000,
         "line 4, at 1.500000 s, without its end line"},
        // The head alone: the game is stopped a second in.
        {head, 0, 1'000'000, "the record ends here: line 2, at 0.000000 s"},
    };
    for (const cut_case& c : cases) {
        SCOPED_TRACE(c.text);
        script s;
        std::string error;
        ASSERT_TRUE(parse_script(c.text, &s, &error)) << error;
        EXPECT_NE(s.cut.find(c.where), std::string::npos) << s.cut;
        ASSERT_EQ(s.events.size(), c.keys + (c.text.find("hold") != std::string::npos) + 1);
        EXPECT_EQ(s.events.back().what, script_event::kind::stop);
        EXPECT_EQ(s.events.back().status, cut_record_status);
        EXPECT_EQ(s.events.back().at_us, c.stop_us);
        // A cut record has no end of its own to compare a replay's with.
        EXPECT_EQ(replay_mismatch(s, cut_record_status, c.stop_us), "");
        EXPECT_EQ(replay_mismatch(s, 0, 5), "");
    }
    // A whole record is not cut, and a script by hand never is.
    script s;
    std::string error;
    // An end line without its line end may be cut from a longer status.
    ASSERT_TRUE(parse_script(head + "at 1s key a\nat 2s end 12", &s, &error));
    EXPECT_NE(s.cut, "");
    ASSERT_TRUE(parse_script(head + "at 1s key a\nat 2s end 0\n", &s, &error));
    EXPECT_EQ(s.cut, "");
    ASSERT_TRUE(parse_script("key a\nkey b", &s, &error));
    EXPECT_EQ(s.events.size(), 2u);
    EXPECT_EQ(s.cut, "");
}

// Reads a PNG's size and colour type; false when it is not a PNG.
bool png_shape(const std::string& path, png_uint_32* width, png_uint_32* height, int* colour_type) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    *width = image.width;
    *height = image.height;
    *colour_type = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0 ? PNG_COLOR_TYPE_PALETTE : -1;
    png_image_free(&image);
    return true;
}

std::string slurp(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(Simulator, ARoundTripGivesScreenshotsDumpAndTrace) {
    const fs::path dir = fs::temp_directory_path() / ("driftkey-sim-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "play.txt") << "wait 1s\nshot " << (dir / "welcome.png").string() << "\n"
                                    << "dump " << (dir / "welcome.txt").string() << "\nkey Enter\n";
    const std::string command = std::string(DRIFTKEY_SIM_PATH) + " --script " + (dir / "play.txt").string() +
                                " --dir " + DRIFTKEY_SOURCE_DIR + "/data --trace " +
                                (dir / "trace.txt").string() + " --final-shot " +
                                (dir / "final.png").string() + " -- help > " + (dir / "out.txt").string();
    ASSERT_EQ(std::system(command.c_str()), 0);

    png_uint_32 width = 0, height = 0;
    int colour_type = 0;
    ASSERT_TRUE(png_shape((dir / "welcome.png").string(), &width, &height, &colour_type));
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(height, 400u);
    EXPECT_EQ(colour_type, PNG_COLOR_TYPE_PALETTE);
    ASSERT_TRUE(png_shape((dir / "final.png").string(), &width, &height, &colour_type));

    EXPECT_NE(slurp(dir / "welcome.txt").find("DRIFT-KEY 2"), std::string::npos);
    const std::string trace = slurp(dir / "trace.txt");
    EXPECT_NE(trace.find(" key 0x1C0D\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find(" exit 0\n"), std::string::npos);
    EXPECT_NE(slurp(dir / "out.txt").find("Call format for DRIFT-KEY 2 is as follows:"), std::string::npos);
    fs::remove_all(dir);
}

// A scratch folder to run driftkey-sim in, on the bundled practice file.
class sim_folder {
public:
    sim_folder() {
        std::string pattern = (fs::temp_directory_path() / "driftkey-sim-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make " << pattern;
        dir_ = pattern;
        fs::copy_file(fs::path(DRIFTKEY_SOURCE_DIR) / "data" / "DRIFTKEY.DAT", dir_ / "DRIFTKEY.DAT");
    }
    ~sim_folder() {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    const fs::path& dir() const { return dir_; }

    // Runs driftkey-sim with args in the folder, standard input fed by the
    // shell command feed when given; returns its exit status, and what it
    // wrote on standard error in *errors.
    int run(const std::string& args, std::string* errors, const std::string& feed = "") const {
        const std::string command = "cd '" + dir_.string() + "' && " + (feed.empty() ? "" : feed + " | ") +
                                    DRIFTKEY_SIM_PATH + " " + args + " >out.txt 2>err.txt" +
                                    (feed.empty() ? " </dev/null" : "");
        const int status = std::system(command.c_str());
        *errors = slurp(dir_ / "err.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    fs::path dir_;
};

TEST(Simulator, AScriptThatIsNoFileOrPipeOrTooLongIsRefused) {
    sim_folder folder;
    fs::create_directory(folder.dir() / "folder");
    const std::string too_long = std::string(max_script_bytes + 1, '#');
    std::ofstream(folder.dir() / "long.txt", std::ios::binary) << too_long;
    struct refusal {
        const char* args;
        const char* feed;
        const char* message;
    };
    const refusal cases[] = {
        {"--script folder", "", "cannot read folder: not a file or a pipe"},
        {"--script /dev/zero", "", "cannot read /dev/zero: not a file or a pipe"},
        {"--script missing.txt", "", "cannot read missing.txt: No such file or directory"},
        {"--script long.txt", "", "cannot read long.txt: a script holds at most 1 MiB"},
        {"--script -", "yes '# a comment'", "cannot read standard input: a script holds at most 1 MiB"},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.args);
        std::string errors;
        EXPECT_EQ(folder.run(c.args, &errors, c.feed), 2);
        EXPECT_EQ(errors.rfind(std::string("driftkey-sim: ") + c.message + "\n", 0), 0u) << errors;
    }
}

TEST(Simulator, AScriptOfTheWholeMibIsReadFromAFileOrAPipe) {
    sim_folder folder;
    std::string script = "key Enter Esc\n";
    script += std::string(max_script_bytes - script.size() - 1, '#') + "\n";
    std::ofstream(folder.dir() / "full.txt", std::ios::binary) << script;
    std::string errors;
    EXPECT_EQ(folder.run("--script full.txt -- help", &errors), 0) << errors;
    EXPECT_EQ(folder.run("--script - -- help", &errors, "cat full.txt"), 0) << errors;
    // A record is as long as its game was: hours of keys are read back whole.
    std::string record = "record 1\ngame \"help\"\nevery 0us\n";
    for (int i = 0; record.size() <= 2 * max_script_bytes; ++i)
        record += "at " + std::to_string(i / 1000) + "." + std::to_string(100000 + i % 1000).substr(1) +
                  "s key 0x1E61\n";
    record += "at 9999s end 0\n";
    std::ofstream(folder.dir() / "long.rec", std::ios::binary) << record;
    EXPECT_EQ(folder.run("--script long.rec --trace trace.txt", &errors), 0) << errors;
    EXPECT_EQ(errors.find("1 MiB"), std::string::npos) << errors;
    EXPECT_EQ(folder.run("--script - --trace trace.txt", &errors, "cat long.rec"), 0) << errors;
    EXPECT_EQ(errors.find("1 MiB"), std::string::npos) << errors;
}

TEST(Simulator, IdleTimeIsHeldToADayOnceInMicroseconds) {
    sim_folder folder;
    std::string errors;
    EXPECT_EQ(folder.run("--idle 86400000000 -- help", &errors), 2);
    EXPECT_NE(errors.find("--idle takes seconds, at most a day"), std::string::npos) << errors;
    EXPECT_EQ(folder.run("--idle 0.5 --script - -- help", &errors, "echo key Enter"), 0) << errors;
}

TEST(Simulator, AnOutputThatCannotBeWrittenFailsTheRunWithItsOwnStatus) {
    sim_folder folder;
    struct output_case {
        const char* args;
        const char* script;
        const char* message;
    };
    // Each case ends the program normally (status 0) or through the idle stop
    // (124): neither may hide the missing output.
    const output_case cases[] = {
        {"--trace no/such/folder/trace.txt", "key Enter", "cannot write no/such/folder/trace.txt"},
        {"--trace /dev/full", "key Enter",
         "the trace /dev/full was not written whole (No space left on device): it holds none of its lines"},
        {"--final-shot no/such/folder/end.png", "key Enter", "cannot write no/such/folder/end.png"},
        {"--final-shot /dev/full", "key Enter", "cannot write /dev/full"},
        {"--idle 0", "shot no/such/folder/pic.png", "cannot write no/such/folder/pic.png"},
        {"--idle 0", "wait 1s\ndump /dev/full", "cannot write /dev/full: No space left on device"},
    };
    for (const output_case& c : cases) {
        SCOPED_TRACE(c.args + std::string(" / ") + c.script);
        std::ofstream(folder.dir() / "play.txt") << c.script << "\n";
        std::string errors;
        EXPECT_EQ(folder.run(std::string(c.args) + " --script play.txt -- help", &errors),
                  output_failure_status);
        EXPECT_NE(errors.find(std::string("driftkey-sim: ") + c.message), std::string::npos) << errors;
    }
    // A picture the script asks for after the program has ended is missing too.
    std::ofstream(folder.dir() / "play.txt") << "key Enter\nwait 10s\nshot late.png\n";
    std::string late_errors;
    EXPECT_EQ(folder.run("--script play.txt -- help", &late_errors), output_failure_status);
    EXPECT_NE(late_errors.find("driftkey-sim: late.png was not written: the program ended at "),
              std::string::npos)
        << late_errors;
    EXPECT_FALSE(fs::exists(folder.dir() / "late.png"));

    // Every output that fails says so, not only the first.
    std::ofstream(folder.dir() / "play.txt") << "dump none/a.txt\nshot none/b.png\nkey Enter\n";
    std::string errors;
    EXPECT_EQ(folder.run("--script play.txt --trace /dev/full -- help", &errors), output_failure_status);
    for (const char* output : {"none/a.txt", "none/b.png"}) {
        EXPECT_NE(errors.find(std::string("driftkey-sim: cannot write ") + output), std::string::npos)
            << output;
    }
    EXPECT_NE(errors.find("driftkey-sim: the trace /dev/full was not written whole"), std::string::npos)
        << errors;
}

TEST(Simulator, ARecordStartsTheGameAsItSaysUnlessTheCommandLineSaysOtherwise) {
    sim_folder folder;
    std::ofstream(folder.dir() / "game.rec")
        << "record 1\nadapter ega\ngame \"-C\"\nevery 0us\nat 0.5s key Enter\nat 2s stop 0\nat 2s end 0\n";
    std::string errors;
    ASSERT_EQ(folder.run("--script game.rec --trace trace.txt", &errors), 0) << errors;
    EXPECT_NE(slurp(folder.dir() / "trace.txt").find(" mode graphics CGA CGAHI 640x200\n"),
              std::string::npos);
    // The stop lands when the clock passes 2 s, so this hand-made record
    // does not end where its end line says.
    EXPECT_NE(
        errors.find("driftkey-sim: the replay went another way: the program ended with status 0 at 2.000"),
        std::string::npos)
        << errors;
    EXPECT_NE(errors.find(", the record with 0 at 2.000000 s\n"), std::string::npos) << errors;
    ASSERT_EQ(folder.run("--adapter vga --script game.rec --trace trace.txt -- -V", &errors), 0) << errors;
    EXPECT_NE(slurp(folder.dir() / "trace.txt").find(" mode graphics VGA VGAHI 640x480\n"),
              std::string::npos);
}

TEST(Simulator, ARunRecordedByTheSimulatorReplaysToTheSameTraceWithoutAWord) {
    sim_folder folder;
    std::ofstream(folder.dir() / "play.txt")
        << "key Enter\nwait 6s\nkey Space\nwait 1s\nkey Esc\nwait 1s\nkey 2\nwait 3s\nhold left\ntype \"T\"\n"
           "hold none\ntype \"he\"\nwait 2s\nkey Esc\nwait 1s\nkey n\n";
    std::string errors;
    ASSERT_EQ(folder.run("--script play.txt --trace first.txt --record game.rec", &errors), 0) << errors;
    ASSERT_EQ(folder.run("--script game.rec --trace again.txt", &errors), 0) << errors;
    EXPECT_EQ(errors, "");
    EXPECT_EQ(slurp(folder.dir() / "again.txt"), slurp(folder.dir() / "first.txt"));
    EXPECT_NE(slurp(folder.dir() / "game.rec").find(" hold left\n"), std::string::npos);
}

TEST(Simulator, ABadOptionIsRefusedWithItsCause) {
    sim_folder folder;
    const std::pair<const char*, const char*> cases[] = {
        {"--bogus", "unknown option --bogus"},
        {"--idle 0 --bogus", "unknown option --bogus"},
        {"--idle", "--idle needs a value"},
        {"--trace ''", "--trace needs a file name"},
        {"--record ''", "--record needs a file name"},
        {"--final-shot ''", "--final-shot needs a file name"},
        {"--dir nowhere", "--dir nowhere: No such file or directory"},
        {"--dir DRIFTKEY.DAT", "--dir DRIFTKEY.DAT: not a folder"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(args);
        std::string errors;
        EXPECT_EQ(folder.run(args, &errors), 2);
        EXPECT_EQ(errors.rfind(std::string("driftkey-sim: ") + message + "\n", 0), 0u) << errors;
    }
}

// An output named after another output or an input of the run would mix
// with it or destroy it before it is read: refused, the file as it was.
TEST(Simulator, AnOutputThatIsAnotherFileOfTheRunIsRefused) {
    sim_folder folder;
    const std::string play = "key Enter\nshot pic.png\n";
    std::ofstream(folder.dir() / "play.txt") << play;
    std::ofstream(folder.dir() / "dumps.txt") << "dump out.txt\ndump out.txt\nkey Enter\n";
    fs::create_directory(folder.dir() / "sub");
    std::ofstream(folder.dir() / "sub" / "LESSON.DAT") << "asdf\n";
    fs::create_hard_link(folder.dir() / "play.txt", folder.dir() / "linked.txt");
    const std::pair<const char*, const char*> cases[] = {
        {"--script play.txt --record same --trace same", "--trace and --record name one file, same"},
        {"--script play.txt --trace play.txt", "--script and --trace name one file, play.txt"},
        {"--script play.txt --record linked.txt", "--script and --record name one file, play.txt"},
        {"--script play.txt --final-shot pic.png",
         "--final-shot and the script's shot name one file, pic.png"},
        {"--script play.txt --trace DRIFTKEY.DAT",
         "--trace and the practice file name one file, DRIFTKEY.DAT"},
        {"--script play.txt --dir sub --record sub/LESSON.DAT -- lesson.dat",
         "--record and the practice file name one file, sub/LESSON.DAT"},
        {"--script play.txt --trace ./sub/../new.txt --record new.txt",
         "--trace and --record name one file, ./sub/../new.txt"},
        {"--script play.txt --history sub --trace sub/history.jsonl",
         "--trace and the history name one file, sub/history.jsonl"},
    };
    std::ofstream(folder.dir() / "sub" / "history.jsonl") << "{}\n";
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(args);
        std::string errors;
        EXPECT_EQ(folder.run(args, &errors), 2);
        EXPECT_EQ(errors, std::string("driftkey-sim: ") + message + ": give each output a file of its own\n");
    }
    EXPECT_EQ(slurp(folder.dir() / "play.txt"), play);
    EXPECT_EQ(slurp(folder.dir() / "sub" / "LESSON.DAT"), "asdf\n");
    EXPECT_EQ(slurp(folder.dir() / "sub" / "history.jsonl"), "{}\n");
    EXPECT_FALSE(fs::exists(folder.dir() / "same"));
    EXPECT_FALSE(fs::exists(folder.dir() / "new.txt"));
    // The script may write one dump again and again, and the null device
    // takes any number of outputs.
    std::string errors;
    EXPECT_EQ(folder.run("--script dumps.txt --trace /dev/null --record /dev/null -- help", &errors), 0)
        << errors;
}

// A script's stop may ask for any status but those the simulator gives of
// its own, so a job can tell the two apart.
TEST(Simulator, AStopAsksForAnyStatusButTheSimulatorsOwn) {
    sim_folder folder;
    for (const int status : {0, 7, 255}) {
        std::ofstream(folder.dir() / "stop.txt") << "wait 1s\nstop " << status << "\n";
        std::string errors;
        EXPECT_EQ(folder.run("--script stop.txt", &errors), status) << errors;
    }
    for (const int status : {2, 3, 124}) {
        std::ofstream(folder.dir() / "stop.txt") << "wait 1s\nstop " << status << "\n";
        std::string errors;
        EXPECT_EQ(folder.run("--script stop.txt", &errors), 2);
        EXPECT_EQ(errors.rfind("driftkey-sim: the script's stop " + std::to_string(status) +
                                   " at 1s asks for a status of the simulator's own",
                               0),
                  0u)
            << errors;
    }
}

// With no idle time at all, a record still ends as recorded: the program's
// own end at the record's last moment comes before the idle stop there.
TEST(Simulator, ARecordReplayedWithNoIdleTimeEndsAsRecorded) {
    sim_folder folder;
    const std::string golden = std::string(DRIFTKEY_SOURCE_DIR) + "/tests/golden";
    std::string errors;
    EXPECT_EQ(folder.run("--idle 0 --dir " + golden + " --script " + golden + "/clean-expert.rec", &errors),
              0);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(folder.run("--idle 0 --dir " + golden + " --script " + golden + "/chooser.rec", &errors), 0);
    EXPECT_EQ(errors, "");
}

// The trace goes to its own file and nowhere else: a /tmp that is read-only
// or full leaves it whole, the same as a run with room there.
TEST(Simulator, ATraceNeedsNoRoomInTheTemporaryFolder) {
    sim_folder folder;
    // Past the welcome notice and the level menu: a trace of some 6 KB.
    std::ofstream(folder.dir() / "play.txt") << "key Enter\nwait 1s\nkey Space\nwait 30s\n";
    if (std::system("unshare -rm true 2>/dev/null") != 0) GTEST_SKIP() << "no mount namespace here";
    std::string errors;
    ASSERT_EQ(folder.run("--idle 0 --script play.txt --trace room.txt", &errors), 124) << errors;
    const std::string whole = slurp(folder.dir() / "room.txt");
    ASSERT_GT(whole.size(), 4096u);
    for (const char* mount : {"ro", "size=4k"}) {
        SCOPED_TRACE(mount);
        // A /tmp of its own for the simulator alone; the run's folder stays
        // its current one, and the simulator is started through a descriptor
        // opened before the mount, since the build itself may be under /tmp.
        const std::string command = "cd '" + folder.dir().string() +
                                    "' && unshare -rm sh -c 'exec 9<\"$0\" && mount -t tmpfs -o " + mount +
                                    " tmpfs /tmp && exec /proc/self/fd/9 \"$@\"' " + DRIFTKEY_SIM_PATH +
                                    " --idle 0 --script play.txt --trace trace.txt >/dev/null 2>/dev/null";
        const int status = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 124);
        EXPECT_EQ(slurp(folder.dir() / "trace.txt"), whole);
    }
}

// Started with standard output closed, the simulator keeps the game's text
// out of the record that would otherwise have taken descriptor 1.
TEST(Simulator, AClosedStandardOutputIsNotTakenByTheRecord) {
    sim_folder folder;
    std::ofstream(folder.dir() / "play.txt") << "key Enter\n";
    const std::string command = "cd '" + folder.dir().string() + "' && " + DRIFTKEY_SIM_PATH +
                                " --script play.txt --record game.rec -- help >&- 2>/dev/null";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    const std::string record = slurp(folder.dir() / "game.rec");
    EXPECT_EQ(record.find("Call format"), std::string::npos) << record;
    script parsed;
    std::string error;
    EXPECT_TRUE(parse_script(record, &parsed, &error)) << error;
}

}  // namespace
}  // namespace pc::sim
