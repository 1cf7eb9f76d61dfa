// The real-time machine's host options, before the game's own command line.
#include "platform/realtime/host_options.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pc::realtime {
namespace {

// Command lines are fed to the host's option parser, and the tests check which words it keeps,
// which it leaves to the game, and the exact message when it refuses. The parse helper puts a
// program name in front, as argv[0], so a test lists only the arguments. Several tests hand the
// same host_options to one call after another and rely on each call starting again from the
// defaults.
bool parse(const std::vector<const char*>& args, host_options* opts, std::string* error) {
    std::vector<const char*> argv{"driftkey"};
    argv.insert(argv.end(), args.begin(), args.end());
    return parse_host_options(static_cast<int>(argv.size()), argv.data(), opts, error);
}

TEST(HostOptions, HostOptionsComeFirstAndTheGameKeepsTheRestAsItIs) {
    host_options opts;
    std::string error;
    ASSERT_TRUE(
        parse({"--mute", "--record", "game.rec", "--history", "h", "LESSON.DAT", "-V"}, &opts, &error))
        << error;
    EXPECT_TRUE(opts.mute);
    EXPECT_EQ(opts.record_path, "game.rec");
    EXPECT_EQ(opts.history_dir, "h");
    EXPECT_FALSE(opts.no_history);
    // The first word that is no host option, LESSON.DAT, ends the host's part; it and all that
    // follows reach the game in order.
    EXPECT_EQ(opts.game_args, (std::vector<std::string>{"LESSON.DAT", "-V"}));

    // After the first game argument, one that looks like a host option is the game's.
    ASSERT_TRUE(parse({"LESSON.DAT", "--mute"}, &opts, &error)) << error;
    // The parse before this one set mute in the same opts, so false also shows that nothing is
    // carried over.
    EXPECT_FALSE(opts.mute);
    EXPECT_EQ(opts.game_args, (std::vector<std::string>{"LESSON.DAT", "--mute"}));
    // A lone "--" hands the game a file whose name begins with "--".
    ASSERT_TRUE(parse({"--fullscreen", "--", "--trace", "-C"}, &opts, &error)) << error;
    EXPECT_TRUE(opts.fullscreen);
    // The "--" itself is dropped, and --trace after it is no longer read as an option, so it needs
    // no file name.
    EXPECT_TRUE(opts.trace_path.empty());
    EXPECT_EQ(opts.game_args, (std::vector<std::string>{"--trace", "-C"}));
    // A file named like an option is a file after --replay.
    ASSERT_TRUE(parse({"--replay", "--mute"}, &opts, &error)) << error;
    EXPECT_EQ(opts.replay_path, "--mute");
    EXPECT_FALSE(opts.mute);
}

TEST(HostOptions, MenuAndDirAreTheHostsAndGoWithARecord) {
    host_options opts;
    std::string error;
    // -V begins the game's arguments without a "--" before it. A menu may go with --record, while
    // the table of refusals below has it refused with --replay.
    ASSERT_TRUE(parse({"--menu", "--dir", "lessons", "--record", "g.rec", "-V"}, &opts, &error)) << error;
    EXPECT_TRUE(opts.menu);
    EXPECT_EQ(opts.dir, "lessons");
    EXPECT_EQ(opts.game_args, std::vector<std::string>{"-V"});
}

TEST(HostOptions, LayoutsAreNamedByTheirOwnNamesOrTheDatabases) {
    host_options opts;
    std::string error;
    ASSERT_TRUE(parse({}, &opts, &error)) << error;
    EXPECT_TRUE(opts.layout_auto);
    EXPECT_EQ(opts.layout, nullptr);
    // Layout names are matched whatever their case, so DE finds de, and the database's us(dvorak)
    // finds the layout named dvorak.
    ASSERT_TRUE(parse({"--layout", "DE", "--emulate", "us(dvorak)"}, &opts, &error)) << error;
    EXPECT_FALSE(opts.layout_auto);
    // A null layout has to stop the test here, since the next line reads its name.
    ASSERT_NE(opts.layout, nullptr);
    EXPECT_STREQ(opts.layout->name, "de");
    ASSERT_NE(opts.emulate, nullptr);
    EXPECT_STREQ(opts.emulate->name, "dvorak");
    // The word list asks for the names to be shown instead of choosing a layout.
    ASSERT_TRUE(parse({"--layout", "list", "LESSON.DAT"}, &opts, &error)) << error;
    EXPECT_TRUE(opts.list_layouts);
}

TEST(HostOptions, WrongOptionsAreRefusedWithTheirCause) {
    // Vectors, not initializer lists: a list's array would not outlive the
    // table's initialisation.
    const std::pair<std::vector<const char*>, const char*> cases[] = {
        {{"--sound"}, "unknown option --sound (driftkey --help lists the options)"},
        {{"--mute", "--Record", "x"}, "unknown option --Record (driftkey --help lists the options)"},
        {{"--trace"}, "--trace needs a file name"},
        {{"--record", ""}, "--record needs a file name"},
        {{"--record", "a", "--replay", "b"}, "--record and --replay do not go together"},
        {{"--menu", "--replay", "a"}, "--menu and --replay do not go together: the record holds its keys"},
        {{"--history"}, "--history needs a folder"},
        {{"--no-history", "--history", "h"}, "--history and --no-history do not go together"},
        {{"--replay", "a", "LESSON.DAT"},
         "a replay plays the record's own game arguments: give none after --replay FILE"},
        {{"--layout", "klingon"}, "unknown layout klingon (driftkey --layout list names them)"},
        {{"--emulate", "auto"}, "unknown layout auto (driftkey --layout list names them)"},
        {{"--layout"}, "--layout needs a value"},
    };
    // Among the cases, an empty file name counts as a missing one, --Record is unknown because
    // option names keep their case, and auto is refused for --emulate.
    for (const auto& [args, message] : cases) {
        // Fresh for each case, so a message left from the case before cannot pass for this one's.
        host_options opts;
        std::string error;
        EXPECT_FALSE(parse(args, &opts, &error)) << message;
        EXPECT_EQ(error, message);
    }
}

}  // namespace
}  // namespace pc::realtime
