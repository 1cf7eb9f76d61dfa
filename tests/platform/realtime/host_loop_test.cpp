// The real-time loop the window, the terminal and the page share: its sleeps
// at a deadline, its stall notes and its key wait, against a host whose clock
// and keys the test sets.
#include "platform/host/host_loop.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/machine.h"
#include "platform/record.h"

namespace {

using namespace pc;
using namespace pc::realtime;

constexpr std::uint64_t never = std::numeric_limits<std::uint64_t>::max();

// A host whose clock moves only when the loop waits: to the end of the wait,
// or to the moment of the next key to come, which the next take brings in.
class scripted_host final : public loop_host {
public:
    std::uint64_t wall = 1'000'000;
    std::vector<std::pair<std::uint64_t, std::uint16_t>> keys;  // host time, key word
    bool ends = false;                                          // the input ends after the keys
    std::uint64_t idle_wake_in_us = never;                      // what idle asks for
    std::vector<std::uint64_t> waits;                           // each wait's end, host time
    int idles = 0;

    std::uint64_t wall_us() const override { return wall; }
    bool take_input(bool) override {
        bool changed = false;
        for (; next_ < keys.size() && keys[next_].first <= wall; ++next_)
            changed = push_key(keys[next_].second);
        return changed;
    }
    bool wait_input(std::uint64_t until_wall_us, bool) override {
        waits.push_back(until_wall_us);
        // A loop that waits on and on without its clock moving ends the
        // input, so that the test fails rather than hangs.
        if (until_wall_us <= wall && ++still_waits_ > 100) {
            ADD_FAILURE() << "the loop waits for a moment that has passed";
            next_ = keys.size();
            ends = true;
        }
        std::uint64_t to = until_wall_us;
        if (next_ < keys.size()) to = std::min(to, keys[next_].first);
        wall = std::max(wall, to);
        return true;
    }
    bool input_ended() const override { return ends && next_ == keys.size(); }
    std::uint64_t idle(std::uint64_t now_us) override {
        ++idles;
        return idle_wake_in_us == never ? never : now_us + idle_wake_in_us;
    }

private:
    std::size_t next_ = 0;
    int still_waits_ = 0;
};

// A fresh machine without a backend, whose record the test reads.
class HostLoop : public ::testing::Test {
protected:
    void SetUp() override { fresh_machine(); }
    void TearDown() override { reset_machine({}, nullptr); }
    void fresh_machine() {
        TearDown();
        recorded_.clear();
        record_ = std::make_unique<line_output>("the record", -1, &recorded_);
        machine_config config;
        config.record = record_.get();
        reset_machine(config, nullptr);
    }
    const std::string& record() const { return recorded_; }

    scripted_host host;
    host_loop loop{host};
    std::string recorded_;
    std::unique_ptr<line_output> record_;
};

TEST_F(HostLoop, AMachineAheadSleepsUntilItsMomentIsDue) {
    loop.keep_pace(0);  // both clocks read together: 0 falls at host 1 s
    host.wall = 1'002'000;
    EXPECT_FALSE(loop.keep_pace(10'000));
    EXPECT_EQ(host.waits, (std::vector<std::uint64_t>{1'010'000}));
    EXPECT_EQ(host.wall, 1'010'000u);
    EXPECT_EQ(loop.wall_due_us(25'000), 1'025'000u);  // where the speaker's changes are placed
    EXPECT_EQ(record(), "");
}

TEST_F(HostLoop, AKeyEndsTheSleepAtTheMachinesPresentMoment) {
    loop.keep_pace(0);
    host.keys = {{1'004'000, 0x1E61}};
    the_machine().now_us = 10'000;
    EXPECT_TRUE(loop.keep_pace(10'000));
    EXPECT_EQ(host.wall, 1'004'000u);  // woken by the key, not at the moment due
    EXPECT_EQ(keys_waiting(), 1);
    EXPECT_EQ(record(), "at 0.010000s key 0x1E61\n");
}

TEST_F(HostLoop, AStalledHostIsNotedOnceAndTheClocksGoOnTogether) {
    loop.keep_pace(0);
    host.wall = 1'500'000;
    the_machine().now_us = 10'000;
    EXPECT_FALSE(loop.keep_pace(10'000));  // 490 ms behind: let off, no wait
    host.wall = 1'500'400;
    the_machine().now_us = 11'000;
    EXPECT_FALSE(loop.keep_pace(11'000));  // due again a millisecond on
    EXPECT_EQ(host.waits, (std::vector<std::uint64_t>{1'501'000}));
    EXPECT_EQ(record(), "at 0.010000s stall 0.490000s\n");
}

// The clock follows the host's while the program waits for a key, and
// reaches the moment the key came before the key enters: the key is
// recorded at its own moment, and the machine is not left behind to be let
// off at the next deadline.
TEST_F(HostLoop, AKeyWaitEntersTheKeyAtTheMomentItCame) {
    host.keys = {{2'300'000, 0x1C0D}};
    ASSERT_TRUE(loop.wait_for_key());
    EXPECT_EQ(the_machine().now_us, 1'300'000u);
    EXPECT_EQ(record(), "at 1.300000s key 0x1C0D\n");
    loop.keep_pace(the_machine().now_us);
    EXPECT_EQ(record(), "at 1.300000s key 0x1C0D\n");  // no stall
}

TEST_F(HostLoop, AKeyWaitWakesAtLeastFourTimesASecondOrWhenTheBackendAsks) {
    for (const std::uint64_t asked_us : {never, std::uint64_t{100'000}}) {
        SCOPED_TRACE(asked_us);
        fresh_machine();
        scripted_host waiting;
        host_loop key_wait{waiting};
        waiting.idle_wake_in_us = asked_us;
        waiting.keys = {{1'999'999, 0x1E61}};
        ASSERT_TRUE(key_wait.wait_for_key());
        const std::uint64_t step_us = std::min<std::uint64_t>(asked_us, 250'000);
        ASSERT_EQ(waiting.waits.size(), 1'000'000 / step_us);
        for (std::size_t i = 0; i < waiting.waits.size(); ++i)
            EXPECT_EQ(waiting.waits[i], 1'000'000 + (i + 1) * step_us) << i;
        EXPECT_EQ(waiting.idles, static_cast<int>(waiting.waits.size()));  // shown before each wait
    }
}

TEST_F(HostLoop, AKeyWaitEndsWhenTheInputEndsAndNotBefore) {
    host.keys = {{1'100'000, 0x1E61}};
    host.ends = true;
    EXPECT_TRUE(loop.wait_for_key());
    the_machine().key_head = the_machine().key_tail;  // the program takes it
    EXPECT_FALSE(loop.wait_for_key());
    EXPECT_EQ(host.waits.size(), 1u);  // the first key's wait only
}

}  // namespace
