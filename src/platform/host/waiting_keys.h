// Keys the host types for the player, each at a moment the program waits for
// a key with none in the BIOS buffer: blocked in a read, or polling. They go
// in through the buffer as a key typed just then would, so that a record of
// the game holds them as typed keys and its replay is the same game. Keys
// the player types meanwhile are the program's first; the host's wait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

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

// What a returning player presses to reach the level menu: Enter at the
// welcome notice, a key at the title's prompt and Escape in the warm-up.
std::vector<std::uint16_t> level_menu_keys();

}  // namespace pc::realtime
