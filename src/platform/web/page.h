// The web backend's entry, with nothing of the browser in it: what the
// page's program needs to run the game in the page. The page is the
// monitor, its keyboard events the PC's keyboard, WebAudio the speaker.
#pragma once

#include <cstddef>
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

// The folder of the page's file system where the player's history is kept
// (history.jsonl, records/, texts/): the page puts what the browser's
// storage holds there before the program starts, and takes it back into the
// storage whenever a game is kept (see tell_page_history_kept).
inline constexpr const char* history_folder = "/history";

// The SHA-256 of size bytes into digest (32 bytes), by the browser's own
// digest (the program waits for it); false where the browser gives none (a
// page not served from a secure origin).
bool digest_sha256(const char* bytes, std::size_t size, unsigned char* digest);
// Whether the browser gives the digest at all.
bool page_has_digest();

// Tells the page that a game was kept in history_folder: it takes the
// folder into the browser's storage and shows the player's progress anew.
void tell_page_history_kept();

// Tells the page that the program ended with status (it shows it, and a
// test reads it).
void tell_page_ended(int status);

}  // namespace pc::web
