// driftkey's host options from outside: a bad option or record ends the
// program with one line naming the cause and status 2, before anything of the
// game starts; --version and --help print and end.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A scratch folder to run driftkey in, with no display and no input.
class HostOptions : public ::testing::Test {
protected:
    HostOptions() {
        std::string pattern = (fs::temp_directory_path() / "driftkey-host-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make " << pattern;
        dir_ = pattern;
    }
    ~HostOptions() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }
    // Runs driftkey with args, typing keys (bytes, as a terminal sends
    // them) at it; its exit status, with what it printed in out_ and err_.
    int run(const std::string& args, const std::string& keys = "") {
        const std::string command = "cd '" + dir_.string() + "' && printf '" + keys +
                                    "' | env -u DISPLAY -u WAYLAND_DISPLAY " + DRIFTKEY_PATH + " " + args +
                                    " >out.txt 2>err.txt";
        const int status = std::system(command.c_str());
        out_ = slurp(dir_ / "out.txt");
        err_ = slurp(dir_ / "err.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir_;
    std::string out_, err_;
};

TEST_F(HostOptions, EveryBadRecordOrOptionIsOneLineAndStatusTwoBeforeTheGame) {
    const std::string head = "record 1\nevery 0us\n";
    write("unordered.rec", head + "at 2s key a\nat 1s key b\nat 3s end 0\n");
    write("later.rec", "# from a later DRIFT-KEY 2\nrecord 9\nat 1s end 0\n");
    write("script.txt", "key Enter\nwait 2s\n");
    write("binary.rec", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    fs::create_directory(dir_ / "folder");
    const std::pair<const char*, const char*> cases[] = {
        {"--replay unordered.rec",
         "unordered.rec: line 4: at 1s is earlier than the script's clock: the lines are out of time order"},
        {"--replay later.rec", "later.rec: line 2: a record of version 9; this program reads version 1"},
        {"--replay script.txt", "script.txt is not a record: it does not begin with record"},
        {"--replay binary.rec", "binary.rec is not a record: it does not begin with record"},
        {"--replay missing.rec", "cannot read missing.rec: No such file or directory"},
        {"--replay folder", "cannot read folder: not a file or a pipe"},
        {"--record none/game.rec", "cannot write none/game.rec: No such file or directory"},
        {"--record game.rec --trace none/trace.txt",
         "cannot write none/trace.txt: No such file or directory"},
        {"--trace trace.txt --record none/game.rec", "cannot write none/game.rec: No such file or directory"},
        {"--mute --sound LESSON.DAT", "unknown option --sound (driftkey --help lists the options)"},
        {"--dir missing", "--dir missing: not a folder"},
        {"--dir unordered.rec", "--dir unordered.rec: not a folder"},
        {"--menu --replay later.rec", "--menu and --replay do not go together: the record holds its keys"},
        {"--layout qwerty LESSON.DAT", "unknown layout qwerty (driftkey --layout list names them)"},
        {"--emulate", "--emulate needs a value"},
        {"--replay later.rec -V",
         "a replay plays the record's own game arguments: give none after --replay FILE"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(args);
        EXPECT_EQ(run(args), 2);
        EXPECT_EQ(err_, std::string("driftkey: ") + message + "\n");
        EXPECT_EQ(out_, "");
    }
    // Nothing was begun: no record or trace was left behind by the refused runs.
    EXPECT_FALSE(fs::exists(dir_ / "game.rec"));
    EXPECT_FALSE(fs::exists(dir_ / "trace.txt"));
}

TEST_F(HostOptions, ARecordCutShortReplaysToItsLastLineAndEndsWithItsOwnStatus) {
    // The game killed, or its disk full: every whole line is replayed, and
    // the host stops the game a second after the last one.
    const std::string head = "record 1\nevery 0us\n";
    const std::pair<std::string, const char*> cases[] = {
        {head + "at 0.5s key 0x1C0D\n", "line 3, at 0.500000 s, without its end line"},
        {head + "at 0.5s key 0x1C0D\nat 2s key 0x1C",
         "line 3, at 0.500000 s, followed by a line cut in the middle"},
        {head + "at 0.5s key 0x1C0D\n# cut here\n", "line 3, at 0.500000 s, without its end line"},
    };
    for (const auto& [text, where] : cases) {
        SCOPED_TRACE(text);
        write("cut.rec", text);
        EXPECT_EQ(run("--replay cut.rec --trace trace.txt"), 4);
        EXPECT_EQ(err_, std::string("driftkey: cut.rec: the record ends here: ") + where + "\n");
        // The replay took the last key (Enter past the welcome notice) and
        // was stopped then.
        const std::string trace = slurp(dir_ / "trace.txt");
        EXPECT_NE(trace.find(" key 0x1C0D\n"), std::string::npos) << trace;
        EXPECT_NE(trace.find(" exit 4\n"), std::string::npos) << trace;
    }
}

TEST_F(HostOptions, ARecordOfHoursOfKeysReplays) {
    // More than a script written by hand may hold: an Enter past the welcome
    // notice, then keys at the usage text's end that nothing reads.
    std::string record = "record 1\ngame \"help\"\nevery 0us\nat 0.2s key 0x1C0D\n";
    while (record.size() <= (3u << 20)) record += "at 0.300000s key 0x1E61\n";
    write("long.rec", record + "at 0.4s end 0\n");
    EXPECT_EQ(run("--replay long.rec"), 0) << err_;
    EXPECT_EQ(err_, "");
    EXPECT_NE(out_.find("DRIFTKEY [file] [-mode]"), std::string::npos) << out_;
}

TEST_F(HostOptions, AFullDiskEndsWithStatusThreeAndSaysWhatTheFileKeeps) {
    const std::pair<const char*, const char*> cases[] = {
        {"--record /dev/full help", "the record /dev/full"},
        {"--trace /dev/full help", "the trace /dev/full"},
    };
    for (const auto& [args, what] : cases) {
        SCOPED_TRACE(args);
        EXPECT_EQ(run(args, "\\r"), 3);
        EXPECT_NE(
            err_.find(std::string("driftkey: ") + what +
                      " was not written whole (No space left on device): it holds none of its lines, and "
                      "nothing says it was cut\n"),
            std::string::npos)
            << err_;
    }
}

TEST_F(HostOptions, TheGamesOwnArgumentsFollowTheHostOptionsAndKeepTheirMeaning) {
    // With a practice file at hand, only an argument that reaches the game
    // ends it with its usage text; one taken as a host option would start
    // the game.
    write("DRIFTKEY.DAT", "asdf jkl;\n");
    // HELP after a host option, and a display switch after it: the game's
    // usage text, past the welcome notice (Enter).
    EXPECT_EQ(run("--mute HELP -V", "\\r"), 0);
    EXPECT_NE(out_.find("Call format for DRIFT-KEY 2 is as follows:"), std::string::npos) << out_;
    // After "--", an argument that looks like a host option is the game's:
    // a display switch it does not know, so again its usage text.
    EXPECT_EQ(run("-- --mute", "\\r"), 0);
    EXPECT_NE(out_.find("Call format for DRIFT-KEY 2 is as follows:"), std::string::npos) << out_;
    EXPECT_EQ(out_.find("Cannot find data file"), std::string::npos) << out_;
    EXPECT_EQ(err_, "");
    // Without the "--", the same word is a host option and the game starts:
    // here, with no display, as far as its graphics.
    EXPECT_EQ(run("--mute", "\\r"), 1);
    EXPECT_NE(out_.find("DRIFT-KEY 2 needs a graphics screen"), std::string::npos) << out_;
}

TEST_F(HostOptions, VersionAndHelpPrintAndEnd) {
    EXPECT_EQ(run("--version"), 0);
    EXPECT_EQ(out_, "DRIFT-KEY 2 2.0\n");
    EXPECT_EQ(run("--mute --help"), 0);
    EXPECT_EQ(out_.rfind("usage: driftkey [host options] [file] [-mode]\n", 0), 0u) << out_;
    EXPECT_NE(out_.find("  --replay FILE "), std::string::npos);
    // Then the game's own usage text.
    EXPECT_NE(out_.find("Call format for DRIFT-KEY 2 is as follows:"), std::string::npos) << out_;
    EXPECT_EQ(err_, "");
    // The layouts, one a line, with the database's names.
    EXPECT_EQ(run("--layout list"), 0);
    for (const char* line :
         {"us        us\n", "de        de\n", "dvorak    us(dvorak)\n", "colemak   us(colemak)\n"})
        EXPECT_NE(out_.find(line), std::string::npos) << line;
    EXPECT_EQ(err_, "");
}

// An output named after another output, the record replayed or the practice
// file would be written over it before it is read: refused, the file as it was.
// The game finds its practice file without regard to case: lesson.dat is
// LESSON.DAT, and so is a hard link to it.
TEST_F(HostOptions, AnOutputThatIsAnotherFileOfTheGameIsRefused) {
    write("mine.rec", "record 1\nevery 0us\nat 1s end 0\n");
    write("LESSON.DAT", "asdf jkl;\n");
    write("DRIFTKEY.DAT", "fdsa ;lkj\n");
    fs::create_hard_link(dir_ / "LESSON.DAT", dir_ / "linked.txt");
    const std::pair<const char*, const char*> cases[] = {
        {"--record same --trace same", "--trace and --record name one file, same"},
        {"--replay mine.rec --trace mine.rec", "--replay and --trace name one file, mine.rec"},
        {"--trace LESSON.DAT LESSON.DAT", "--trace and the practice file name one file, LESSON.DAT"},
        {"--record linked.txt -V lesson.dat", "--record and the practice file name one file, linked.txt"},
        {"--trace DRIFTKEY.DAT", "--trace and the practice file name one file, DRIFTKEY.DAT"},
        {"--trace ./sub/../same --record same", "--trace and --record name one file, ./sub/../same"},
        {"--history sub --record sub/history.jsonl",
         "--record and the history name one file, sub/history.jsonl"},
    };
    fs::create_directory(dir_ / "sub");
    write("sub/history.jsonl", "{}\n");
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(args);
        EXPECT_EQ(run(args), 2);
        EXPECT_EQ(err_, std::string("driftkey: ") + message + ": give each output a file of its own\n");
    }
    EXPECT_FALSE(fs::exists(dir_ / "same"));
    EXPECT_EQ(slurp(dir_ / "mine.rec"), "record 1\nevery 0us\nat 1s end 0\n");
    EXPECT_EQ(slurp(dir_ / "LESSON.DAT"), "asdf jkl;\n");
    EXPECT_EQ(slurp(dir_ / "DRIFTKEY.DAT"), "fdsa ;lkj\n");
    EXPECT_EQ(slurp(dir_ / "sub" / "history.jsonl"), "{}\n");
    // The null device takes both outputs: nothing is mixed there.
    EXPECT_EQ(run("--trace /dev/null --record /dev/null HELP", "\\r"), 0) << err_;
}

// Standard output that takes nothing (a full disk) fails each program's
// printing with a status of its own and the cause, never 0.
TEST_F(HostOptions, EveryProgramFailsWhenStandardOutputTakesNothing) {
    const std::pair<std::string, const char*> cases[] = {
        {std::string(DRIFTKEY_PATH) + " --help", "driftkey"},
        {std::string(DRIFTKEY_PATH) + " --version", "driftkey"},
        {std::string(DRIFTKEY_SIM_PATH) + " --help", "driftkey-sim"},
        {std::string(DRIFTKEY_SIM_PATH) + " --version", "driftkey-sim"},
    };
    for (const auto& [command, program] : cases) {
        SCOPED_TRACE(command);
        const int status =
            std::system((command + " >/dev/full 2>'" + (dir_ / "err.txt").string() + "'").c_str());
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 3);
        EXPECT_EQ(slurp(dir_ / "err.txt"),
                  std::string(program) + ": cannot write standard output: No space left on device\n");
    }
}

}  // namespace
