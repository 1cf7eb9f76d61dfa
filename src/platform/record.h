// Records of the machine's input: a game played once, written as a key
// script that the simulator replays, event for event, to the same trace.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace pc {

// The version of the record format this machine writes and reads.
constexpr int record_version = 1;

// Writes the head of a record: its version, and what a replay needs to start
// the same way (the calendar time and BIOS clock at start, the adapter, the
// game's arguments). The machine then writes the rest as the game is played,
// to the record given in its configuration.
void write_record_header(std::FILE* out, const machine_config& config,
                         const std::vector<std::string>& game_args, const char* made_by);

}  // namespace pc
