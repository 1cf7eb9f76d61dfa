// layoutgen: reads keyboard layouts from the host's layout database with
// libxkbcommon and writes the virtual PC's layout tables
// (src/platform/keyboard_layouts.h): for each layout, what every key of the
// PC's main block types plain, with Shift, with AltGr and with both, as code
// page 437 bytes, and which of those a dead key types (its accent alone, as
// the dead key followed by the space bar gives it). The build runs it.
//
//   layoutgen --output layout_data.cpp NAME=LAYOUT[:VARIANT]...

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include "platform/code_page.h"
#include "platform/keyboard_layouts.h"

namespace {

// An evdev key code is the PC's scan code for every key of the main block;
// libxkbcommon numbers keys 8 above evdev.
constexpr xkb_keycode_t xkb_key(int scan) { return static_cast<xkb_keycode_t>(scan + 8); }
constexpr int left_shift_scan = 0x2A;
constexpr int right_alt_evdev = 100;

// The keys of the main block that type characters: the four rows, the key
// left of 1, the space bar and the key beside the left Shift.
bool is_typing_key(int scan) {
    return (scan >= 0x02 && scan <= 0x0D) || (scan >= 0x10 && scan <= 0x1B) ||
           (scan >= 0x1E && scan <= 0x29) || (scan >= 0x2B && scan <= 0x35) || scan == 0x39 || scan == 0x56;
}

struct wanted {
    std::string name;
    std::string layout;
    std::string variant;
};

bool parse_wanted(const std::string& arg, wanted* out) {
    const auto eq = arg.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    out->name = arg.substr(0, eq);
    std::string spec = arg.substr(eq + 1);
    const auto colon = spec.find(':');
    out->layout = spec.substr(0, colon);
    out->variant = colon == std::string::npos ? "" : spec.substr(colon + 1);
    return !out->layout.empty();
}

// What a dead key types when the space bar follows it; 0 when nothing.
char32_t dead_key_character(xkb_compose_table* compose, xkb_keysym_t dead) {
    if (compose == nullptr) return 0;
    xkb_compose_state* state = xkb_compose_state_new(compose, XKB_COMPOSE_STATE_NO_FLAGS);
    xkb_compose_state_feed(state, dead);
    xkb_compose_state_feed(state, XKB_KEY_space);
    char32_t result = 0;
    if (xkb_compose_state_get_status(state) == XKB_COMPOSE_COMPOSED) {
        result = xkb_keysym_to_utf32(xkb_compose_state_get_one_sym(state));
        if (result == 0) {
            char utf8[16] = {};
            xkb_compose_state_get_utf8(state, utf8, sizeof utf8);
            const auto* bytes = reinterpret_cast<const unsigned char*>(utf8);
            pc::detail::next_utf8(bytes, std::char_traits<char>::length(utf8), &result);
        }
    }
    xkb_compose_state_unref(state);
    return result;
}

bool is_dead(xkb_keysym_t sym) {
    char name[64] = {};
    xkb_keysym_get_name(sym, name, sizeof name);
    return std::string(name).rfind("dead_", 0) == 0;
}

// Reads one layout's table; false when the database has no such layout.
bool read_layout(xkb_context* context, xkb_compose_table* compose, const wanted& w,
                 std::vector<std::uint8_t>* chars, std::vector<std::uint8_t>* dead) {
    xkb_rule_names names{"evdev", "pc105", w.layout.c_str(), w.variant.c_str(), ""};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap == nullptr) return false;
    chars->assign(pc::layouts::key_count * pc::layouts::level_count, 0);
    dead->assign(pc::layouts::key_count, 0);
    for (int level = 0; level < pc::layouts::level_count; ++level) {
        xkb_state* state = xkb_state_new(keymap);
        const bool shift = (level & 1) != 0;
        const bool altgr = (level & 2) != 0;
        if (shift) xkb_state_update_key(state, xkb_key(left_shift_scan), XKB_KEY_DOWN);
        if (altgr) xkb_state_update_key(state, static_cast<xkb_keycode_t>(right_alt_evdev + 8), XKB_KEY_DOWN);
        for (int scan = 1; scan < pc::layouts::key_count; ++scan) {
            if (!is_typing_key(scan)) continue;
            const xkb_keycode_t key = xkb_key(scan);
            // A layout without AltGr gives its plain levels with the right Alt.
            if (altgr && xkb_state_key_get_level(state, key, 0) < 2) continue;
            const xkb_keysym_t sym = xkb_state_key_get_one_sym(state, key);
            char32_t c = xkb_state_key_get_utf32(state, key);
            if (c == 0 && is_dead(sym)) {
                c = dead_key_character(compose, sym);
                if (c != 0) (*dead)[static_cast<std::size_t>(scan)] |= static_cast<std::uint8_t>(1 << level);
            }
            (*chars)[static_cast<std::size_t>(scan * pc::layouts::level_count + level)] =
                c == 0 ? 0 : pc::detail::unicode_to_cp437(c);
        }
        xkb_state_unref(state);
    }
    xkb_keymap_unref(keymap);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string output;
    std::vector<wanted> layouts;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--output" && i + 1 < argc) {
            output = argv[++i];
        } else if (wanted w; parse_wanted(arg, &w)) {
            layouts.push_back(w);
        } else {
            std::cerr << "layoutgen: cannot read " << arg << " (NAME=LAYOUT[:VARIANT] or --output FILE)\n";
            return 2;
        }
    }
    if (output.empty() || layouts.empty()) {
        std::cerr << "usage: layoutgen --output FILE NAME=LAYOUT[:VARIANT]...\n";
        return 2;
    }
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (context == nullptr) {
        std::cerr << "layoutgen: libxkbcommon could not start\n";
        return 1;
    }
    xkb_compose_table* compose =
        xkb_compose_table_new_from_locale(context, "en_US.UTF-8", XKB_COMPOSE_COMPILE_NO_FLAGS);
    if (compose == nullptr) {
        std::cerr << "layoutgen: no compose table for en_US.UTF-8 (libx11-data): dead keys stay untyped\n";
    }

    std::ofstream out(output);
    out << "// Generated by layoutgen from the host's keyboard layout database. Do not edit.\n"
           "#include \"platform/keyboard_layouts.h\"\n\n"
           "namespace pc::layouts {\n\n"
           "const table tables[] = {\n";
    for (const wanted& w : layouts) {
        std::vector<std::uint8_t> chars, dead;
        if (!read_layout(context, compose, w, &chars, &dead)) {
            std::cerr << "layoutgen: the layout database has no layout " << w.layout
                      << (w.variant.empty() ? "" : "(" + w.variant + ")") << "\n";
            return 1;
        }
        const std::string xkb = w.variant.empty() ? w.layout : w.layout + "(" + w.variant + ")";
        out << "    {\"" << w.name << "\", \"" << xkb << "\",\n     {";
        for (int scan = 0; scan < pc::layouts::key_count; ++scan) {
            out << (scan % 8 == 0 ? "\n      " : " ") << "{";
            for (int level = 0; level < pc::layouts::level_count; ++level) {
                out << (level ? ", " : "")
                    << int(chars[static_cast<std::size_t>(scan * pc::layouts::level_count + level)]);
            }
            out << "},";
        }
        out << "},\n     {";
        for (int scan = 0; scan < pc::layouts::key_count; ++scan) {
            out << (scan % 16 == 0 ? "\n      " : " ") << int(dead[static_cast<std::size_t>(scan)]) << ",";
        }
        out << "}},\n";
    }
    out << "};\n\nconst int table_count = " << layouts.size() << ";\n\n}  // namespace pc::layouts\n";
    if (compose != nullptr) xkb_compose_table_unref(compose);
    xkb_context_unref(context);
    out.close();
    if (!out) {
        std::cerr << "layoutgen: could not write " << output << "\n";
        return 1;
    }
    return 0;
}
