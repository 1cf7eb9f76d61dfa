// The X server's keyboard layout, read with libxkbcommon over a connection of
// its own, and the machine's layout that has the same plain characters.
#include <cstdint>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include "platform/code_page.h"
#include "platform/sdl/window.h"

namespace pc::sdl {

namespace {

// The server's keymap and the layout (group) active in it.
struct server_keymap {
    xkb_keymap* keymap;
    xkb_state* state;
};

std::uint8_t plain_character(int scan, void* context) {
    const auto* server = static_cast<const server_keymap*>(context);
    // An X key code is the PC's scan code 8 up, for the main block.
    const auto key = static_cast<xkb_keycode_t>(scan + 8);
    const xkb_layout_index_t group = xkb_state_key_get_layout(server->state, key);
    if (group == XKB_LAYOUT_INVALID) return 0;
    const xkb_keysym_t* syms = nullptr;
    if (xkb_keymap_key_get_syms_by_level(server->keymap, key, group, 0, &syms) != 1) return 0;
    const char32_t c = xkb_keysym_to_utf32(syms[0]);
    return c == 0 ? 0 : detail::unicode_to_cp437(c);
}

}  // namespace

const layouts::table* host_layout() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const layouts::table* found = nullptr;
    if (xcb_connection_has_error(connection) == 0 &&
        xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr,
                                    nullptr) == 1) {
        const std::int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
        xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
        xkb_keymap* keymap =
            device < 0 || context == nullptr
                ? nullptr
                : xkb_x11_keymap_new_from_device(context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (keymap != nullptr) {
            server_keymap server{keymap, xkb_x11_state_new_from_device(keymap, connection, device)};
            if (server.state != nullptr) {
                found = layouts::matching(plain_character, &server);
                xkb_state_unref(server.state);
            }
            xkb_keymap_unref(keymap);
        }
        if (context != nullptr) xkb_context_unref(context);
    }
    xcb_disconnect(connection);
    return found;
}

}  // namespace pc::sdl
