// The page's keyboard events to BIOS key words and shift flags, from tables
// of events as a browser delivers them (KeyboardEvent.code and .key, with
// the modifiers of each event).
#include "platform/web/web_keys.h"

#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using pc::web::web_key_event;

// Modifiers held at an event.
enum : unsigned { shift = 1, ctrl = 2, alt = 4, num = 8 };

// Turns the held bit mask into the event's separate modifier flags: ctrl | shift is 3, so the
// shift and ctrl tests are true and alt and num false. The values are given by position, so their
// order here must match web_key_event's. Caps lock has no bit in the mask; a test that needs it
// sets caps_lock on the event afterwards.
web_key_event down(const char* code, const char* key, unsigned held = 0, bool repeat = false) {
    return {code,
            key,
            true,
            repeat,
            (held & shift) != 0,
            (held & ctrl) != 0,
            (held & alt) != 0,
            (held & num) != 0};
}
// Builds the press first and then flips down, so both kinds of event fill the modifiers alike.
// Here held means what is still held after the release: letting go of the last Shift passes 0, but
// letting go of one while the other is down still passes shift.
web_key_event up(const char* code, const char* key, unsigned held = 0) {
    web_key_event e = down(code, key, held);
    e.down = false;
    return e;
}

// Gathers the results of a whole sequence of events, so a test can check order and totals and not
// just the last event.
struct outcome {
    std::vector<std::uint16_t> words;
    std::vector<int> flag_changes;  // each new shift-flags value, in order
    int fullscreen_toggles = 0;
};

// Each call starts with a new translator, so nothing held or half typed in one sequence reaches
// the next. Within a call the same translator sees every event in order, which the dead key,
// repeat and Shift cases depend on.
outcome run(const std::vector<web_key_event>& events) {
    pc::web::web_key_translator t;
    outcome out;
    for (const web_key_event& e : events) {
        const pc::realtime::key_actions a = t.on_key(e);
        out.words.insert(out.words.end(), a.words.begin(), a.words.end());
        // The value is recorded just when the translator reports a change, so a key typed while
        // Shift stays down adds no entry. That is why five events can give four flag values.
        if (a.shift_changed) out.flag_changes.push_back(a.shift_flags);
        out.fullscreen_toggles += a.toggle_fullscreen ? 1 : 0;
    }
    return out;
}

// One row of the table: the events go through run() and must give exactly these words. A word has
// the scan code in its high byte and the character in its low byte, so 0x1E61 is scan 0x1E with
// 'a' (0x61). Rows that leave out fullscreen_toggles expect 0.
struct word_case {
    const char* name;
    std::vector<web_key_event> events;
    std::vector<std::uint16_t> words;
    int fullscreen_toggles = 0;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in word_case's own
// namespace. Without it a row would be printed as raw bytes.
void PrintTo(const word_case& c, std::ostream* out) { *out << c.name; }

class WebKeyWords : public testing::TestWithParam<word_case> {};

TEST_P(WebKeyWords, GiveTheBiosWords) {
    const word_case& c = GetParam();
    const outcome out = run(c.events);
    // Compares the whole list, so a missing, extra or reordered word fails the row. An empty list
    // states that the events must type nothing.
    EXPECT_EQ(out.words, c.words) << c.name;
    EXPECT_EQ(out.fullscreen_toggles, c.fullscreen_toggles) << c.name;
}

// With Ctrl, the low byte is the character's low five bits: 'a' (0x61) gives 0x01 and '[' (0x5B)
// gives 0x1B. Arrows, function keys and Alt combinations have a low byte of 0, so the scan byte
// alone tells them apart. Characters outside ASCII become their code page 437 byte: e with an
// acute accent is 0x82, which with scan 0x12 makes 0x1282.
INSTANTIATE_TEST_SUITE_P(
    Table, WebKeyWords,
    testing::Values(
        word_case{"letter", {down("KeyA", "a"), up("KeyA", "a")}, {0x1E61}},
        word_case{"shifted letter", {down("KeyA", "A", shift)}, {0x1E41}},
        word_case{"caps lock letter", {down("KeyM", "M")}, {0x324D}},
        word_case{"shifted digit", {down("Digit1", "!", shift)}, {0x0221}},
        word_case{"digit zero", {down("Digit0", "0")}, {0x0B30}},
        word_case{"space", {down("Space", " ")}, {0x3920}},
        word_case{"enter", {down("Enter", "Enter")}, {0x1C0D}},
        word_case{"keypad enter", {down("NumpadEnter", "Enter")}, {0x1C0D}},
        word_case{"escape", {down("Escape", "Escape")}, {0x011B}},
        word_case{"tab", {down("Tab", "Tab")}, {0x0F09}},
        word_case{"shift tab", {down("Tab", "Tab", shift)}, {0x0F00}},
        word_case{"backspace", {down("Backspace", "Backspace")}, {0x0E08}},
        word_case{"ctrl a", {down("KeyA", "a", ctrl)}, {0x1E01}},
        word_case{"ctrl shift c", {down("KeyC", "C", ctrl | shift)}, {0x2E03}},
        // AZERTY: the key in the Q position makes 'a'; Ctrl+A is 1 with that key's scan code.
        word_case{"ctrl a on azerty", {down("KeyQ", "a", ctrl)}, {0x1001}},
        word_case{"ctrl bracket", {down("BracketLeft", "[", ctrl)}, {0x1A1B}},
        word_case{"ctrl digit gives nothing", {down("Digit1", "1", ctrl)}, {}},
        word_case{"arrows",
                  {down("ArrowUp", "ArrowUp"), down("ArrowDown", "ArrowDown"), down("ArrowLeft", "ArrowLeft"),
                   down("ArrowRight", "ArrowRight")},
                  {0x4800, 0x5000, 0x4B00, 0x4D00}},
        word_case{"grey keys",
                  {down("Home", "Home"), down("End", "End"), down("PageUp", "PageUp"),
                   down("PageDown", "PageDown"), down("Insert", "Insert"), down("Delete", "Delete")},
                  {0x4700, 0x4F00, 0x4900, 0x5100, 0x5200, 0x5300}},
        word_case{"ctrl left", {down("ArrowLeft", "ArrowLeft", ctrl)}, {0x7300}},
        word_case{"function keys",
                  {down("F1", "F1"), down("F10", "F10"), down("F11", "F11"), down("F12", "F12")},
                  {0x3B00, 0x4400, 0x8500, 0x8600}},
        word_case{"shift f1", {down("F1", "F1", shift)}, {0x5400}},
        word_case{"alt f4", {down("F4", "F4", alt)}, {0x6B00}},
        word_case{"alt letter", {down("KeyX", "x", alt)}, {0x2D00}},
        word_case{"alt digit", {down("Digit1", "1", alt)}, {0x7800}},
        // German layout: the key in the Y position makes 'z'.
        word_case{"layout letter keeps its key's scan", {down("KeyY", "z")}, {0x157A}},
        word_case{"dead key then e",
                  {down("Quote", "Dead"), up("Quote", "Dead"), down("KeyE", "\xC3\xA9")},
                  {0x1282}},
        word_case{"unknown key takes the US scan", {down("Lang1", "b")}, {0x3062}},
        word_case{"outside code page 437 is dropped", {down("KeyE", "\xE2\x82\xAC")}, {}},
        word_case{"a key name is no character", {down("AudioVolumeUp", "AudioVolumeUp")}, {}},
        word_case{"keypad digit with num lock", {down("Numpad7", "7", num)}, {0x4737}},
        word_case{"keypad digit without num lock", {down("Numpad7", "Home")}, {0x4700}},
        word_case{"shift turns num lock round", {down("Numpad4", "ArrowLeft", num | shift)}, {0x4B00}},
        word_case{"keypad slash", {down("NumpadDivide", "/")}, {0x352F}},
        word_case{"modifiers give no word",
                  {down("ControlLeft", "Control", ctrl), down("MetaLeft", "Meta"),
                   down("CapsLock", "CapsLock"), down("AltRight", "AltGraph")},
                  {}},
        word_case{
            "browser repeat repeats", {down("KeyK", "k"), down("KeyK", "k", 0, true)}, {0x256B, 0x256B}},
        word_case{"alt enter is the page's", {down("Enter", "Enter", alt)}, {}, 1},
        word_case{"held alt enter toggles once",
                  {down("Enter", "Enter", alt), down("Enter", "Enter", alt, true),
                   down("Enter", "Enter", alt, true)},
                  {},
                  1}),
    [](const testing::TestParamInfo<word_case>& case_info) {
        // GoogleTest takes just letters, digits and underscores in these names and needs them
        // unique, so "ctrl a" becomes ctrl_a. Two rows whose names differ in punctuation alone
        // would clash.
        std::string name = case_info.param.name;
        for (char& c : name) {
            // The cast matters because isalnum is undefined for a negative char other than EOF.
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

// Shift's side comes from the ShiftLeft and ShiftRight events themselves.
TEST(WebKeys, ShiftFlagsFollowEachSide) {
    // The right side is bit 0x01 and the left 0x02. Left down gives 0x02, right down 0x03, left up
    // 0x01, B changes nothing, and right up gives 0x00. The left key's release still carries the
    // shift modifier, as the right one is down, so the modifier alone could not tell which side
    // went up.
    const outcome out = run({
        down("ShiftLeft", "Shift", shift),
        down("ShiftRight", "Shift", shift),
        up("ShiftLeft", "Shift", shift),
        down("KeyB", "B", shift),
        up("ShiftRight", "Shift"),
    });
    EXPECT_EQ(out.flag_changes, (std::vector<int>{0x02, 0x03, 0x01, 0x00}));
    // Shift presses and releases type no word themselves; the B typed under the right Shift is the
    // sole entry.
    EXPECT_EQ(out.words, (std::vector<std::uint16_t>{0x3042}));
}

// Shift held while the page had no focus: the first event shows it held with
// no side seen, and the release the page never saw does not leave it stuck.
TEST(WebKeys, ShiftUnseenIsTheLeftAndNeverSticks) {
    // A letter event with the shift modifier but no earlier Shift press is enough to set 0x02.
    EXPECT_EQ(run({down("KeyB", "B", shift)}).flag_changes, (std::vector<int>{0x02}));
    // The right Shift goes down (0x01) and its release never arrives. The next event has no shift
    // modifier, and that alone must bring the flags back to 0x00.
    EXPECT_EQ(run({down("ShiftRight", "Shift", shift), down("KeyB", "b")}).flag_changes,
              (std::vector<int>{0x01, 0x00}));
}

TEST(WebKeys, EveryKeyHasItsPcScanCode) {
    // Indexed by letter from A to Z. The codes follow the rows of the PC keyboard, not the
    // alphabet, so they have to be listed and can't be computed.
    const std::uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                      0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                      0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    for (int i = 0; i < 26; ++i) {
        const std::string code = std::string("Key") + char('A' + i);
        EXPECT_EQ(pc::web::web_key_position(code).scan, letters[i]) << code;
    }
    for (int d = 0; d <= 9; ++d) {
        const std::string code = "Digit" + std::to_string(d);
        // The digit row starts at 0x02 for 1 and runs to 0x0A for 9, with 0 after it at 0x0B, so
        // zero needs its own case.
        EXPECT_EQ(pc::web::web_key_position(code).scan, d == 0 ? 0x0B : 0x01 + d) << code;
    }
    for (int n = 1; n <= 12; ++n) {
        const std::string code = "F" + std::to_string(n);
        // F1 to F10 run from 0x3B to 0x44, but F11 and F12 are 0x57 and 0x58, hence the second
        // base. These are key positions: the word typed by F11 has 0x85 in its high byte instead,
        // as the table of words shows.
        EXPECT_EQ(pc::web::web_key_position(code).scan, n <= 10 ? 0x3A + n : 0x4C + n) << code;
    }
    // The grey keys share their keypad twins' codes and are told apart.
    EXPECT_EQ(pc::web::web_key_position("Home").scan, pc::web::web_key_position("Numpad7").scan);
    // The scan codes are equal, so this flag is the sole difference checked between the two keys.
    EXPECT_TRUE(pc::web::web_key_position("Home").grey);
    EXPECT_FALSE(pc::web::web_key_position("Numpad7").grey);
    // Near misses of the known patterns: a number out of range, a leading zero, a prefix with
    // nothing after it, or one letter too many. Scan 0 means no known key.
    for (const char* unknown : {"", "F0", "F13", "F01", "Key", "KeyAB", "Digit", "Fn", "IntlRo"})
        EXPECT_EQ(pc::web::web_key_position(unknown).scan, 0) << unknown;
}

// Emulating a layout, a key types what it types there by its position,
// whatever the player's layout made of it.
TEST(WebKeys, AnEmulatedLayoutTypesByPosition) {
    // run() builds a translator without a layout, so this test makes its own and feeds it
    // directly.
    pc::web::web_key_translator t(pc::layouts::find("colemak"));
    std::vector<std::uint16_t> words;
    web_key_event caps = down("KeyE", "e");
    // The event's key is still a lower-case e, so the capital F expected for it can come from the
    // caps lock flag and nowhere else.
    caps.caps_lock = true;
    // A plain character takes the scan code of its own US key: KeyE (0x12) types f as 0x2166, and
    // KeyP (0x19) types a semicolon as 0x273B. With Ctrl the pressed key's scan stays: KeyF gives
    // 0x2114, scan 0x21 with Ctrl+T's 0x14.
    for (const web_key_event& e : {down("KeyE", "e"), down("KeyE", "E", shift), caps, down("KeyP", ";"),
                                   down("Enter", "Enter"), down("KeyF", "f", ctrl)}) {
        const auto a = t.on_key(e);
        words.insert(words.end(), a.words.begin(), a.words.end());
    }
    // Colemak's f, F, F, then ; on the P key, Enter, and Ctrl with its T.
    EXPECT_EQ(words, (std::vector<std::uint16_t>{0x2166, 0x2146, 0x2146, 0x273B, 0x1C0D, 0x2114}));
}

TEST(WebKeys, TheBrowsersKeyMapNamesTheLayout) {
    // What a browser's getLayoutMap gives, less the keys that do not tell.
    const std::string german =
        "KeyQ q\nKeyW w\nKeyE e\nKeyR r\nKeyT t\nKeyY z\nKeyU u\nKeyI i\nKeyO o\n"
        "KeyP p\nBracketLeft \u00fc\nKeyA a\nKeyS s\nKeyD d\nKeyF f\nKeyG g\nKeyH h\n"
        "KeyJ j\nKeyK k\nKeyL l\nSemicolon \u00f6\nQuote \u00e4\nKeyZ y\nKeyX x\n"
        "KeyC c\nKeyV v\nKeyB b\nKeyN n\nKeyM m\nComma ,\nPeriod .\nSlash -\n"
        "Digit1 1\nDigit2 2\nMinus \u00df";
    // The map is text with one key per line, its code, a space and the character it types. Here Y
    // and Z are swapped and the umlauts sit on the bracket, semicolon and quote keys.
    const pc::layouts::table* found = pc::web::layout_of_key_map(german);
    // Has to stop the test on failure, since the next line reads through the pointer.
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->name, "de");
    // Too few keys known (a script code page 437 lacks): none.
    EXPECT_EQ(pc::web::layout_of_key_map("KeyQ \u0439\nKeyW \u0446\nKeyE \u0443"), nullptr);
}

}  // namespace
