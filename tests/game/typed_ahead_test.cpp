// Keys a host types for a returning player where the game waits for them: the
// game reaches its level menu as if they were typed there, and the record of
// that game replays in the simulator to the same game.
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/game_reset.h"
#include "app/startup.h"
#include "game_test_support.h"
#include "platform/host/waiting_keys.h"
#include "platform/keys.h"
#include "platform/machine.h"
#include "platform/record.h"

namespace driftkey {

namespace {

// A host whose only keys are those it types ahead; nothing else moves its
// clock.
class typing_host final : public pc::backend {
public:
    explicit typing_host(std::vector<std::uint16_t> words) : backend(true), keys_(std::move(words)) {}
    std::uint64_t on_deadline(std::uint64_t) override { return std::numeric_limits<std::uint64_t>::max(); }
    bool wait_for_key() override { return keys_.release(); }
    void on_key_poll() override { keys_.release(); }

private:
    pc::realtime::waiting_keys keys_;
};

const std::string data_dir = std::string(DRIFTKEY_SOURCE_DIR) + "/data";

TEST(TypedAhead, TheLevelMenuKeysReachTheMenuAndTheRecordReplaysToTheSameGame) {
    pc::machine_config config;
    config.detected = pc::adapter::vga;
    config.working_dir = data_dir;
    std::string lines;
    std::string typed_trace;
    pc::line_output record("the record", -1, &lines);
    pc::line_output trace("the trace", -1, &typed_trace);
    pc::write_record_header(record, config, {}, "a test");
    config.record = &record;
    config.trace = &trace;
    // The three keys, then 6 at the level menu to leave it.
    std::vector<std::uint16_t> words = pc::realtime::level_menu_keys();
    words.push_back(pc::key_words::word(0x07, '6'));
    typing_host host(words);
    reset_game_state();
    pc::reset_machine(config, &host);
    char name[] = "DRIFTKEY";
    char* argv[] = {name, nullptr};
    const int status = pc::run_program([&] { return driftkey_main(1, argv); });
    pc::detach_backend();
    pc::reset_machine(pc::machine_config{}, nullptr);

    EXPECT_EQ(status, 0);
    // Each key went in once the game waited for it: Enter at the welcome
    // notice (the first key), the title's prompt up before its key, the
    // warm-up's hint before Escape, and the menu drawn before 6.
    const auto at = [&](const std::string& text) {
        const std::size_t found = typed_trace.find(text);
        EXPECT_NE(found, std::string::npos) << text << " in\n" << typed_trace;
        return found;
    };
    EXPECT_EQ(at(" key 0x"), at(" key 0x1C0D"));
    EXPECT_LT(at(" key 0x1C0D"), at("\"Press [ENTER] to continue...\""));
    EXPECT_LT(at("\"Press [ENTER] to continue...\""), at(" key 0x3920"));
    EXPECT_LT(at(" key 0x3920"), at("\"Press [ESC] when done\""));
    EXPECT_LT(at("\"Press [ESC] when done\""), at(" key 0x011B"));
    EXPECT_LT(at(" key 0x011B"), at("\"Select typing level:\""));
    EXPECT_LT(at("\"Select typing level:\""), at(" key 0x0736"));

    // The record is a script of typed keys, and its replay the same game.
    game_test::scratch_dir unused;
    pc::sim::options options = game_test::machine_options(pc::adapter::vga, unused);
    options.machine.working_dir = data_dir;
    options.script = lines;
    const pc::sim::result replayed = game_test::run_driftkey(options, {});
    EXPECT_EQ(replayed.status, 0);
    EXPECT_EQ(replayed.trace, typed_trace);
}

}  // namespace

}  // namespace driftkey
