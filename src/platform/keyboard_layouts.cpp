// The machine's keyboard layouts (see keyboard_layouts.h) and the layout in
// force (include/platform/keyboard.h).
#include "platform/keyboard_layouts.h"

#include <strings.h>

#include "platform/keyboard.h"
#include "platform/machine.h"

namespace pc::layouts {

namespace {

constexpr int minimum_known_keys = 30;

bool same_name(const char* a, const std::string& b) { return strcasecmp(a, b.c_str()) == 0; }

const table& in_force() {
    const table* t = the_machine().config.keyboard;
    return t != nullptr ? *t : us();
}

}  // namespace

const table& us() { return tables[0]; }

const table* find(const std::string& name) {
    for (int i = 0; i < table_count; ++i) {
        if (same_name(tables[i].name, name) || same_name(tables[i].xkb, name)) return &tables[i];
    }
    return nullptr;
}

std::string list_text() {
    std::string text;
    for (int i = 0; i < table_count; ++i) {
        std::string name = tables[i].name;
        name.resize(10, ' ');
        text += name + tables[i].xkb + "\n";
    }
    return text;
}

std::uint8_t character(const table& t, int scan, int level) {
    if (scan < 0 || scan >= key_count || level < 0 || level >= level_count) return 0;
    return t.chars[scan][level];
}

const table* matching(std::uint8_t (*plain_of)(int scan, void* context), void* context) {
    for (int i = 0; i < table_count; ++i) {
        bool all = true;
        int known = 0;
        for (int scan = 0; scan < key_count && all; ++scan) {
            // The keys that type a character of their own on a US keyboard;
            // a dead key of either side says nothing.
            if (us().chars[scan][0] == 0 || (tables[i].dead[scan] & 1) != 0) continue;
            const std::uint8_t host = plain_of(scan, context);
            all = host == 0 || host == tables[i].chars[scan][0];
            if (host != 0) ++known;
        }
        // A host whose letters code page 437 lacks (Cyrillic, Greek) knows
        // too few keys to match anything.
        if (all && known >= minimum_known_keys) return &tables[i];
    }
    return nullptr;
}

}  // namespace pc::layouts

namespace pc {

unsigned char key_character(int scan, int level) {
    return layouts::character(layouts::in_force(), scan, level);
}

bool key_is_dead(int scan, int level) {
    if (key_character(scan, level) == 0) return false;
    return (layouts::in_force().dead[scan] >> level & 1) != 0;
}

}  // namespace pc
