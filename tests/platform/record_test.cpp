// Records of the machine's input and their replays: a run recorded once and
// replayed, by the simulator's script or by the machine's own replay under a
// backend whose keyboard is not heard, is the same run.
#include "platform/record.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "machine_fixture.h"
#include "platform/bios.h"
#include "platform/console.h"
#include "platform/internal.h"
#include "platform/record.h"
#include "platform/runtime.h"
#include "platform/speaker.h"

namespace pc::testing {
namespace {

// Waits for keys both ways a game does, blocked in a read and polling
// between delays of odd lengths, and shows each key with the Shift flags of
// its moment; Escape ends it.
int key_reader() {
    for (int i = 0;; ++i) {
        if (i % 2 == 1) {
            while (kbhit() == 0) delay(3);
        }
        const int word = bioskey(0);
        printf("%04X %d\n", word, bioskey(2));
        if (word == 0x011B) return 7;
    }
}

const char played[] =
    "wait 1s\nkey a\nwait 337ms\nhold left\nevery 41ms\ntype \"Bc\"\nhold none\nwait 1.2s\ntype \"de\"\n"
    "wait 2s\nkey Esc\n";

// The run of played, recorded.
struct recorded_run {
    sim::result result;
    std::string record;
};

recorded_run record_played(machine_config config = {}) {
    std::string text;
    line_output record("the record", -1, &text);
    write_record_header(record, config, {"ARG"}, "a test");
    config.record = &record;
    return recorded_run{run(key_reader, played, config), text};
}

TEST(Recording, ARecordReplaysToTheSameRunInTheSimulatorAndOnTheMachine) {
    const recorded_run original = record_played();
    ASSERT_EQ(original.result.status, 7);
    // Polled keys enter the buffer when the clock passes their moment, not at it.
    EXPECT_NE(original.record.find("\nat 1.000000s key 0x1E61\n"), std::string::npos) << original.record;
    EXPECT_NE(original.record.find(" hold left\n"), std::string::npos);
    EXPECT_NE(original.record.find("\ngame \"ARG\"\n"), std::string::npos);
    EXPECT_NE(original.record.find(" end 7\n"), std::string::npos);

    // The record is a script.
    const sim::result replayed = run(key_reader, original.record);
    EXPECT_EQ(replayed.trace, original.result.trace);
    EXPECT_EQ(replayed.stdout_text, original.result.stdout_text);

    // The machine's own replay, under a backend that types keys of its own
    // at other moments: none of them is heard, and the replay's keys come at
    // their moments even where the backend moves the clock straight on to its
    // next key.
    pc::script record;
    std::string error;
    ASSERT_TRUE(pc::parse_script(original.record, &record, &error)) << error;
    machine_config config;
    config.replaying = true;
    config.replay = pc::input_events(record);
    const sim::result on_machine =
        run(key_reader, "wait 700ms\ntype \"xyz\"\nhold both\nwait 5s\nkey q", config);
    EXPECT_EQ(on_machine.trace, original.result.trace);
    EXPECT_EQ(on_machine.stdout_text, original.result.stdout_text);
}

TEST(Recording, TheHostsEscapeEndsAReplayAndTheEndIsRecordedOnce) {
    std::string record;
    line_output out("the record", -1, &record);
    machine_config config;
    config.record = &out;
    config.replaying = true;
    input_event key;
    key.at_us = 1'000'000;
    key.word = 0x1E61;
    config.replay = {key, key};
    config.replay[1].at_us = 1'500'000;
    // The backend's Escape comes while the program is blocked in a read, in
    // a clock move inside the backend's own key wait.
    const sim::result result = run(key_reader, "wait 2s\nkey Esc\nkey Esc", config);
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.trace.find("1000000 key 0x1E61\n"), std::string::npos) << result.trace;
    EXPECT_NE(result.trace.find("\n2000000 exit 0\n"), std::string::npos) << result.trace;
    // The polled key enters when the clock passes its moment; the end is noted once.
    EXPECT_EQ(record,
              "at 1.000000s key 0x1E61\nat 1.502820s key 0x1E61\nat 2.000000s stop 0\nat 2.000000s end 0\n");
}

TEST(Recording, AStallOfTheHostIsANoteThatAReplayPassesOver) {
    std::string lines;
    line_output record("the record", -1, &lines);
    machine_config config;
    config.record = &record;
    reset_machine(config, nullptr);
    the_machine().now_us = 2'500'000;
    note_stall(350'123);
    note_stall(400ull * 86'400'000'000ull);    // a process suspended for longer than a script's year
    reset_machine(machine_config{}, nullptr);  // the record is closed next
    EXPECT_EQ(lines, "at 2.500000s stall 0.350123s\nat 2.500000s stall 31536000.000000s\n");
    pc::script s;
    std::string error;
    EXPECT_TRUE(pc::parse_script(lines, &s, &error)) << error;
    EXPECT_TRUE(s.events.empty());
}

// A disk that fills after limit bytes: the process may write no file past
// them (and is told so by an error, not a signal) while it lives.
class full_disk {
public:
    explicit full_disk(rlim_t limit_bytes) {
        getrlimit(RLIMIT_FSIZE, &before_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit tiny{limit_bytes, before_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &tiny);
    }
    ~full_disk() {
        setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit before_{};
    void (*previous_)(int) = nullptr;
};

std::string file_text(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(Recording, EachLineIsInTheFileAsSoonAsItIsWritten) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("driftkey-lines-" + std::to_string(::getpid()))).string();
    std::string why;
    std::unique_ptr<line_output> out = line_output::create("the record", path, &why);
    ASSERT_NE(out, nullptr) << why;
    machine_config config;
    config.record = out.get();
    reset_machine(config, nullptr);
    write_record_header(*out, config, {}, "a test");
    the_machine().now_us = 1'250'000;
    detail::record_line("key 0x%04X", 0x1E61);
    // Read while the file is still open, as after a process killed here.
    EXPECT_EQ(file_text(path).substr(file_text(path).find("record 1\n")),
              "record 1\ntime 567993600\nticks 0\nadapter vga\ngame\nevery 0us\nat 1.250000s key 0x1E61\n");
    reset_machine(machine_config{}, nullptr);
    EXPECT_TRUE(out->close());
    std::remove(path.c_str());
}

TEST(Recording, AFullDiskLeavesWholeLinesAndSaysWhatItKept) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("driftkey-full-" + std::to_string(::getpid()))).string();
    const std::string line(29, 'k');  // 30 bytes with its line end
    struct fill_case {
        rlim_t limit_bytes;
        const char* file;  // what the file holds after the lines
        const char* said;
    };
    const fill_case cases[] = {
        // The fourth line goes in a part; it is taken back, and the mark fits.
        {101, "# cut here\n", "it keeps its first 3 lines, then a line that says it was cut"},
        // The fourth line's part is taken back, and there is no room for the mark.
        {95, "", "it keeps its first 3 lines, and nothing says it was cut"},
        // Full at a line's edge: no part of the line to take back.
        {90, "", "it keeps its first 3 lines, and nothing says it was cut"},
        {0, "", "it holds none of its lines, and nothing says it was cut"},
    };
    for (const fill_case& c : cases) {
        SCOPED_TRACE(c.limit_bytes);
        std::string why;
        std::unique_ptr<line_output> out = line_output::create("the trace", path, &why);
        ASSERT_NE(out, nullptr) << why;
        int written = 0;
        {
            full_disk disk(c.limit_bytes);
            for (int i = 0; i < 6; ++i) written += out->write_line(line) ? 1 : 0;
        }
        EXPECT_FALSE(out->close());
        // Nothing after the first failure goes in: no line is missing from the middle.
        const int kept = c.limit_bytes >= 90 ? 3 : 0;
        EXPECT_EQ(written, kept);
        std::string expected;
        for (int i = 0; i < kept; ++i) expected += line + "\n";
        EXPECT_EQ(file_text(path), expected + c.file);
        EXPECT_EQ(out->shortfall(),
                  "the trace " + path + " was not written whole (File too large): " + c.said);
    }
    std::remove(path.c_str());
}

}  // namespace
}  // namespace pc::testing
