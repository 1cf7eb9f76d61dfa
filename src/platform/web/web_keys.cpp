// The page's keyboard events to BIOS key words (see web_keys.h).
#include "platform/web/web_keys.h"

#include "platform/code_page.h"
#include "platform/keys.h"
#include "platform/scancodes.h"

namespace pc::web {

namespace {

using namespace key_words;

struct named_position {
    std::string_view code;
    std::uint8_t scan;
    bool grey = false;
};

// The keys that are not letters, digits or function keys, by their code.
constexpr named_position named_positions[] = {
    {"Escape", 0x01},
    {"Minus", 0x0C},
    {"Equal", 0x0D},
    {"Backspace", 0x0E},
    {"Tab", 0x0F},
    {"BracketLeft", 0x1A},
    {"BracketRight", 0x1B},
    {"Enter", 0x1C},
    {"ControlLeft", 0x1D},
    {"Semicolon", 0x27},
    {"Quote", 0x28},
    {"Backquote", 0x29},
    {"ShiftLeft", 0x2A},
    {"Backslash", 0x2B},
    {"IntlHash", 0x2B},
    {"Comma", 0x33},
    {"Period", 0x34},
    {"Slash", 0x35},
    {"ShiftRight", 0x36},
    {"NumpadMultiply", 0x37},
    {"AltLeft", 0x38},
    {"Space", 0x39},
    {"CapsLock", 0x3A},
    {"NumLock", 0x45},
    {"ScrollLock", 0x46},
    {"Numpad7", 0x47},
    {"Numpad8", 0x48},
    {"Numpad9", 0x49},
    {"NumpadSubtract", 0x4A},
    {"Numpad4", 0x4B},
    {"Numpad5", 0x4C},
    {"Numpad6", 0x4D},
    {"NumpadAdd", 0x4E},
    {"Numpad1", 0x4F},
    {"Numpad2", 0x50},
    {"Numpad3", 0x51},
    {"Numpad0", 0x52},
    {"NumpadDecimal", 0x53},
    {"IntlBackslash", 0x56},
    {"NumpadEnter", 0x1C, true},
    {"ControlRight", 0x1D, true},
    {"NumpadDivide", 0x35, true},
    {"AltRight", 0x38, true},
    {"Home", 0x47, true},
    {"ArrowUp", 0x48, true},
    {"PageUp", 0x49, true},
    {"ArrowLeft", 0x4B, true},
    {"ArrowRight", 0x4D, true},
    {"End", 0x4F, true},
    {"ArrowDown", 0x50, true},
    {"PageDown", 0x51, true},
    {"Insert", 0x52, true},
    {"Delete", 0x53, true},
};

// The letters' scan codes, row by row of the keyboard: Q to P from 0x10,
// A to L from 0x1E, Z to M from 0x2C.
constexpr std::string_view letter_rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
constexpr std::uint8_t letter_row_scans[] = {0x10, 0x1E, 0x2C};

std::uint8_t letter_scan(char letter) {
    for (int row = 0; row < 3; ++row) {
        const std::size_t at = letter_rows[row].find(letter);
        if (at != std::string_view::npos) return static_cast<std::uint8_t>(letter_row_scans[row] + at);
    }
    return 0;
}

// The number n of "F<n>" (1 to 12), 0 for anything else.
int function_number(std::string_view code) {
    if (code.size() < 2 || code.size() > 3 || code[0] != 'F') return 0;
    int n = 0;
    for (const char c : code.substr(1)) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n >= 1 && n <= 12 && code[1] != '0' ? n : 0;
}

// The one character that key names, or 0 when it names a key ("Enter",
// "Dead") or more than one character.
char32_t single_character(std::string_view key) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(key.data());
    char32_t c = 0;
    const std::size_t taken = detail::next_utf8(bytes, key.size(), &c);
    return taken != 0 && taken == key.size() ? c : 0;
}

bool is_modifier_code(std::string_view code) {
    return code == "MetaLeft" || code == "MetaRight" || code == "OSLeft" || code == "OSRight" ||
           code == "ContextMenu" || is_modifier_position(web_key_position(code));
}

}  // namespace

realtime::key_position web_key_position(std::string_view code) {
    if (code.size() == 4 && code.substr(0, 3) == "Key") return {letter_scan(code[3])};
    if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9') {
        // 1 to 9 from 0x02, then 0.
        return {static_cast<std::uint8_t>(code[5] == '0' ? 0x0B : 0x01 + (code[5] - '0'))};
    }
    if (const int n = function_number(code); n != 0) {
        return {static_cast<std::uint8_t>(n <= 10 ? 0x3B + n - 1 : 0x57 + n - 11)};
    }
    for (const named_position& named : named_positions) {
        if (named.code == code) return {named.scan, named.grey};
    }
    return {};
}

realtime::key_actions web_key_translator::on_key(const web_key_event& event) {
    if (event.code == "ShiftLeft") left_shift_ = event.down;
    if (event.code == "ShiftRight") right_shift_ = event.down;
    if (!event.shift) left_shift_ = right_shift_ = false;
    // Shift held with neither side seen (it was pressed before the page had
    // the focus): the left one, the one a typist holds most.
    if (event.shift && !left_shift_ && !right_shift_) left_shift_ = true;
    const std::uint8_t flags = static_cast<std::uint8_t>((left_shift_ ? left_shift_flag : 0) |
                                                         (right_shift_ ? right_shift_flag : 0));
    realtime::key_actions actions = flags_.report(flags);
    if (!event.down || is_modifier_code(event.code)) return actions;

    const realtime::key_position key = web_key_position(event.code);
    if (event.alt && key.scan == 0x1C) {
        actions.toggle_fullscreen = !event.repeat;
        return actions;
    }
    const char32_t c = single_character(event.key);
    // The layout's own letter, unshifted, for the Ctrl combinations.
    const std::uint8_t emulated_plain =
        emulated_ != nullptr ? layouts::character(*emulated_, key.scan, 0) : 0;
    const char32_t layout_char = emulated_plain != 0    ? emulated_plain
                                 : c >= 'A' && c <= 'Z' ? c - 'A' + 'a'
                                                        : c;
    std::uint16_t w = 0;
    if (realtime::press_word(key, {event.shift, event.ctrl, event.alt, event.num_lock}, layout_char, &w)) {
        if (w != 0) actions.words.push_back(w);
        return actions;
    }
    if (emulated_plain != 0) {
        w = realtime::emulated_word(*emulated_, key.scan, event.shift, event.caps_lock, event.altgr);
        if (w != 0) actions.words.push_back(w);
        return actions;
    }
    const unsigned char byte = detail::unicode_to_cp437(c);
    if (byte == 0) return actions;
    // A character whose key a PC does not have takes the scan code of the US
    // key for it, as text from an input method does in the window.
    const std::uint8_t scan =
        key.scan != 0 ? key.scan : static_cast<std::uint8_t>(key_word_for_char(byte) >> 8);
    actions.words.push_back(word(scan, byte));
    return actions;
}

const layouts::table* layout_of_key_map(const std::string& key_map) {
    std::uint8_t plain[layouts::key_count] = {};
    std::size_t at = 0;
    while (at < key_map.size()) {
        std::size_t end = key_map.find('\n', at);
        if (end == std::string::npos) end = key_map.size();
        const std::string_view line(key_map.data() + at, end - at);
        at = end + 1;
        const std::size_t blank = line.find(' ');
        if (blank == std::string_view::npos) continue;
        const std::uint8_t scan = web_key_position(line.substr(0, blank)).scan;
        const char32_t c = single_character(line.substr(blank + 1));
        if (scan != 0 && scan < layouts::key_count && c != 0) plain[scan] = detail::unicode_to_cp437(c);
    }
    return layouts::matching(
        [](int scan, void* context) { return static_cast<std::uint8_t*>(context)[scan]; }, plain);
}

}  // namespace pc::web
