// The headless backend: the machine runs as fast as the host allows, keys
// come from a script at their virtual times, and pictures are taken on cue.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/record.h"

namespace pc::sim {

class headless_backend final : public backend {
public:
    // Plays the_script; idle_us after the script's end the run is stopped
    // with status 124.
    headless_backend(script the_script, std::uint64_t idle_us);

    std::uint64_t on_deadline(std::uint64_t now_us) override;
    bool wait_for_key() override;
    bool wait_for_line_key() override;

    // A message for each picture or dump of the script that could not be
    // written, and for each one still ahead when the program ended.
    std::vector<std::string> capture_errors() const;

private:
    void apply(const script_event& event);
    bool keys_remain() const;
    [[noreturn]] void stop_idle();

    script script_;
    std::size_t next_ = 0;
    std::uint64_t idle_deadline_us_;
    std::uint64_t idle_us_;
    bool waiting_for_key_ = false;  // the clock moves on in a key read
    std::vector<std::string> capture_errors_;
};

}  // namespace pc::sim
