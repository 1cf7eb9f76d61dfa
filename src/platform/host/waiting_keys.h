// Keys the host types for the player, each at a moment the program waits for
// a key with none in the BIOS buffer: blocked in a read, or polling. They go
// in through the buffer as a key typed just then would, so that a record of
// the game holds them as typed keys and its replay is the same game. Keys
// the player types meanwhile are the program's first; the host's wait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/machine.h"

namespace pc::realtime {

class waiting_keys {
public:
    waiting_keys() = default;
    explicit waiting_keys(std::vector<std::uint16_t> words) : words_(std::move(words)) {}

    // The program waits for a key (a backend's key wait or key poll): the
    // next word into the BIOS buffer if the buffer is empty. True when one
    // went in (during a replay the machine hears none).
    bool release();
    bool empty() const { return next_ >= words_.size(); }

private:
    std::vector<std::uint16_t> words_;
    std::size_t next_ = 0;
};

// A backend that types the given keys (as waiting_keys) for the player
// before its own: every call goes on to the backend it wraps, a key wait
// after a key released for it. A replay hears none of them (its record
// holds them already): do not wrap a replaying machine's backend.
class typing_backend final : public backend {
public:
    // It hears key polls, which release its keys, whether the backend it
    // wraps does or not.
    typing_backend(std::unique_ptr<backend> inner, waiting_keys keys)
        : backend(true), inner_(std::move(inner)), keys_(std::move(keys)) {}

    std::uint64_t on_deadline(std::uint64_t now_us) override { return inner_->on_deadline(now_us); }
    bool wait_for_key() override { return keys_.release() || inner_->wait_for_key(); }
    bool wait_for_line_key() override { return keys_.release() || inner_->wait_for_line_key(); }
    void on_key_poll() override {
        if (!keys_.release() && inner_->hears_key_polls()) inner_->on_key_poll();
    }
    void on_delay() override { inner_->on_delay(); }
    void on_speaker(std::uint64_t at_us, int freq_hz) override { inner_->on_speaker(at_us, freq_hz); }
    void on_mode_change() override { inner_->on_mode_change(); }
    void on_exit(int status) override { inner_->on_exit(status); }
    const backend* inner() const { return inner_.get(); }

private:
    std::unique_ptr<backend> inner_;
    waiting_keys keys_;
};

// What a returning player presses to reach the level menu: Enter at the
// welcome notice, a key at the title's prompt and Escape in the warm-up.
std::vector<std::uint16_t> level_menu_keys();

}  // namespace pc::realtime
