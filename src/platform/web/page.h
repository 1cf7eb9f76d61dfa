// The web backend's entry, with nothing of the browser in it: what the
// page's program needs to run the game in the page. The page is the
// monitor, its keyboard events the PC's keyboard, WebAudio the speaker.
#pragma once

#include <memory>

#include "platform/host/host_clock.h"  // host_config
#include "platform/keyboard_layouts.h"
#include "platform/machine.h"
#include "platform/web/web_keys.h"  // layout_of_key_map

namespace pc::web {

// The folder of the page's virtual disk that is the DOS current directory:
// the lesson set is built in, and the page's file picker adds the player's
// own practice files here.
inline constexpr const char* disk_folder = "/data";

// Opens the page's canvas, keyboard and speaker. to_level_menu: for a
// returning player, the page presses the keys that reach the level menu,
// each where the game waits for it (see platform/host/waiting_keys.h).
// emulate: the keys type this layout's characters by their positions,
// whatever the player's layout (null: the player's own).
std::unique_ptr<backend> open_page(bool to_level_menu = false, const layouts::table* emulate = nullptr);

// Tells the page that the program ended with status (it shows it, and a
// test reads it).
void tell_page_ended(int status);

}  // namespace pc::web
