// Records of the machine's input and their replays: a run recorded once and
// replayed, by the simulator's script or by the machine's own replay under a
// backend whose keyboard is not heard, is the same run.
#include "platform/record.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "machine_fixture.h"
#include "platform/bios.h"
#include "platform/console.h"
#include "platform/headless/script.h"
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
    std::FILE* record = std::tmpfile();
    write_record_header(record, config, {"ARG"}, "a test");
    config.record = record;
    recorded_run out{run(key_reader, played, config), ""};
    out.record = sim::read_stream(record);
    std::fclose(record);
    return out;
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
    sim::script record;
    std::string error;
    ASSERT_TRUE(sim::parse_script(original.record, &record, &error)) << error;
    machine_config config;
    config.replaying = true;
    config.replay = sim::input_events(record);
    const sim::result on_machine =
        run(key_reader, "wait 700ms\ntype \"xyz\"\nhold both\nwait 5s\nkey q", config);
    EXPECT_EQ(on_machine.trace, original.result.trace);
    EXPECT_EQ(on_machine.stdout_text, original.result.stdout_text);
}

TEST(Recording, TheHostsEscapeEndsAReplayAndTheEndIsRecordedOnce) {
    std::FILE* record = std::tmpfile();
    machine_config config;
    config.record = record;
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
    EXPECT_EQ(sim::read_stream(record),
              "at 1.000000s key 0x1E61\nat 1.502820s key 0x1E61\nat 2.000000s stop 0\nat 2.000000s end 0\n");
    std::fclose(record);
}

TEST(Recording, AStallOfTheHostIsANoteThatAReplayPassesOver) {
    std::FILE* record = std::tmpfile();
    machine_config config;
    config.record = record;
    reset_machine(config, nullptr);
    the_machine().now_us = 2'500'000;
    note_stall(350'123);
    note_stall(400ull * 86'400'000'000ull);  // a process suspended for longer than a script's year
    const std::string lines = sim::read_stream(record);
    reset_machine(machine_config{}, nullptr);  // the record is closed next
    std::fclose(record);
    EXPECT_EQ(lines, "at 2.500000s stall 0.350123s\nat 2.500000s stall 31536000.000000s\n");
    sim::script s;
    std::string error;
    EXPECT_TRUE(sim::parse_script(lines, &s, &error)) << error;
    EXPECT_TRUE(s.events.empty());
}

}  // namespace
}  // namespace pc::testing
