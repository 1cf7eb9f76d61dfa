// Keys the host types for the player when the program waits (see waiting_keys.h).
#include "platform/host/waiting_keys.h"

#include "platform/keys.h"
#include "platform/machine.h"

namespace pc::realtime {

bool waiting_keys::release() {
    if (empty() || keys_waiting() > 0) return false;
    return push_key(words_[next_++]);
}

std::vector<std::uint16_t> level_menu_keys() {
    return {key_words::enter, key_words::space, key_words::escape};
}

}  // namespace pc::realtime
