// Host key events to BIOS key words and shift flags, from tables of event
// sequences as SDL delivers them (a key press, then the text it produced).
#include "platform/sdl/key_translation.h"

#include <cctype>
#include <string>
#include <vector>

#include <SDL_keycode.h>
#include <SDL_scancode.h>
#include <gtest/gtest.h>

namespace {

using pc::sdl::key_actions;
using pc::sdl::key_event;
using pc::sdl::key_translator;

// One host event: a key press or release, or the text of the last press.
struct step {
    // Decides which of the fields below count: a text step carries just utf8, while down and up
    // steps carry the codes and modifiers and leave utf8 null.
    enum kind { down, up, text } what;
    int scancode = 0;
    int keycode = 0;
    // Modifier state as it stands with this event, the key's own effect included: pressing left
    // Shift already carries KMOD_LSHIFT, and releasing the last held Shift carries 0.
    std::uint16_t mod = 0;
    // Borrowed, not copied, so the string must outlive the step; the tables pass string literals.
    const char* utf8 = nullptr;
    bool repeat = false;
};

// Leaves repeat at its default of false, which marks the press as a fresh one; a held key has to
// be built with repeated() instead.
step press(int scancode, int keycode, std::uint16_t mod = 0) {
    return {step::down, scancode, keycode, mod, nullptr};
}
// The host's repeat of a held key's press.
step repeated(int scancode, int keycode, std::uint16_t mod = 0) {
    return {step::down, scancode, keycode, mod, nullptr, true};
}
step release(int scancode, int keycode, std::uint16_t mod = 0) {
    return {step::up, scancode, keycode, mod, nullptr};
}
// The zero codes are placeholders, since run() hands on_text nothing but the string. Which key the
// text belongs to must come from what the translator remembers of earlier steps.
step text(const char* utf8) { return {step::text, 0, 0, 0, utf8}; }

// Everything the translator asked for over a whole sequence, gathered in order. It does not record
// which step gave which word, so a table row checks the total output and not its timing.
struct outcome {
    std::vector<std::uint16_t> words;
    std::vector<int> flag_changes;  // each new shift-flags value, in order
    int fullscreen_toggles = 0;
};

// Each call starts a new translator, so no case can lean on the keys of another. Within one call
// the same translator sees all the steps, which is what lets a text step pair with the press
// before it.
outcome run(const std::vector<step>& steps) {
    key_translator t;
    outcome out;
    for (const step& s : steps) {
        // Text goes to on_text and both key directions go to on_key, with the down flag telling a
        // press from a release.
        const key_actions a =
            s.what == step::text
                ? t.on_text(s.utf8)
                : t.on_key(key_event{s.scancode, s.keycode, s.mod, s.what == step::down, s.repeat});
        out.words.insert(out.words.end(), a.words.begin(), a.words.end());
        // A value is recorded just when the translator reports a change, so the length of
        // flag_changes also shows that other events reported none.
        if (a.shift_changed) out.flag_changes.push_back(a.shift_flags);
        out.fullscreen_toggles += a.toggle_fullscreen ? 1 : 0;
    }
    return out;
}

// A key that types ch on a US layout: its press, then its text.
std::vector<step> typed(int scancode, int keycode, const char* utf8, std::uint16_t mod = 0) {
    // The order matters: the text must follow its press, because the word joins the text's
    // character to that key's scan code. The release comes last and must add no word of its own.
    return {press(scancode, keycode, mod), text(utf8), release(scancode, keycode, mod)};
}

// One table row. A row that leaves out the last field expects zero toggles, so the ordinary keys
// also prove that they do not switch fullscreen.
struct word_case {
    const char* name;
    std::vector<step> steps;
    std::vector<std::uint16_t> words;
    int fullscreen_toggles = 0;
};

// Test listings name a case by its name rather than by its bytes.
void PrintTo(const word_case& c, std::ostream* out) { *out << c.name; }

class KeyWords : public testing::TestWithParam<word_case> {};

TEST_P(KeyWords, GiveTheBiosWords) {
    // The vectors are compared whole, so an extra word, such as one from both the press and its
    // text, fails as surely as a missing or wrong one.
    const word_case& c = GetParam();
    const outcome out = run(c.steps);
    EXPECT_EQ(out.words, c.words) << c.name;
    EXPECT_EQ(out.fullscreen_toggles, c.fullscreen_toggles) << c.name;
}

// Short names for the table's modifier column. They are single bits, so rows combine them with |,
// as in lctrl | lshift.
const std::uint16_t lshift = KMOD_LSHIFT, rshift = KMOD_RSHIFT, lctrl = KMOD_LCTRL, lalt = KMOD_LALT,
                    ralt = KMOD_RALT, num = KMOD_NUM;

// A word holds the scan code in its high byte and the character in its low byte: 0x1E61 is scan
// code 0x1E with 'a' (0x61). Keys without a character have a low byte of 0, such as 0x4800 for up.
// Printable keys get their word from the text step, while Ctrl, Alt and the editing keys get
// theirs from the press alone. In the dead key row, 0x1282 is the E key's 0x12 with 0x82, the code
// page 437 byte for the composed letter.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyWords,
    testing::Values(
        word_case{"letter", typed(SDL_SCANCODE_A, SDLK_a, "a"), {0x1E61}},
        word_case{"shifted letter", typed(SDL_SCANCODE_A, SDLK_a, "A", lshift), {0x1E41}},
        word_case{"shifted digit", typed(SDL_SCANCODE_1, SDLK_1, "!", rshift), {0x0221}},
        word_case{"space", typed(SDL_SCANCODE_SPACE, SDLK_SPACE, " "), {0x3920}},
        word_case{"enter", {press(SDL_SCANCODE_RETURN, SDLK_RETURN)}, {0x1C0D}},
        word_case{"keypad enter", {press(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER)}, {0x1C0D}},
        word_case{"escape", {press(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE)}, {0x011B}},
        word_case{"tab", {press(SDL_SCANCODE_TAB, SDLK_TAB)}, {0x0F09}},
        word_case{"shift tab", {press(SDL_SCANCODE_TAB, SDLK_TAB, lshift)}, {0x0F00}},
        word_case{"backspace", {press(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE)}, {0x0E08}},
        word_case{"ctrl a", {press(SDL_SCANCODE_A, SDLK_a, lctrl)}, {0x1E01}},
        word_case{"ctrl z", {press(SDL_SCANCODE_Z, SDLK_z, lctrl)}, {0x2C1A}},
        word_case{"ctrl shift c", {press(SDL_SCANCODE_C, SDLK_c, lctrl | lshift)}, {0x2E03}},
        // AZERTY: the key in the Q position makes 'a'; Ctrl+A is 1 with that key's scan code.
        word_case{"ctrl a on azerty", {press(SDL_SCANCODE_Q, SDLK_a, lctrl)}, {0x1001}},
        word_case{"ctrl bracket", {press(SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, lctrl)}, {0x1A1B}},
        word_case{"ctrl digit gives nothing", {press(SDL_SCANCODE_1, SDLK_1, lctrl), text("1")}, {}},
        word_case{"up", {press(SDL_SCANCODE_UP, SDLK_UP)}, {0x4800}},
        word_case{"down", {press(SDL_SCANCODE_DOWN, SDLK_DOWN)}, {0x5000}},
        word_case{"left", {press(SDL_SCANCODE_LEFT, SDLK_LEFT)}, {0x4B00}},
        word_case{"right", {press(SDL_SCANCODE_RIGHT, SDLK_RIGHT)}, {0x4D00}},
        word_case{"home", {press(SDL_SCANCODE_HOME, SDLK_HOME)}, {0x4700}},
        word_case{"end", {press(SDL_SCANCODE_END, SDLK_END)}, {0x4F00}},
        word_case{"page up", {press(SDL_SCANCODE_PAGEUP, SDLK_PAGEUP)}, {0x4900}},
        word_case{"page down", {press(SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN)}, {0x5100}},
        word_case{"insert", {press(SDL_SCANCODE_INSERT, SDLK_INSERT)}, {0x5200}},
        word_case{"delete", {press(SDL_SCANCODE_DELETE, SDLK_DELETE)}, {0x5300}},
        word_case{"ctrl left", {press(SDL_SCANCODE_LEFT, SDLK_LEFT, lctrl)}, {0x7300}},
        word_case{"f1", {press(SDL_SCANCODE_F1, SDLK_F1)}, {0x3B00}},
        word_case{"f10", {press(SDL_SCANCODE_F10, SDLK_F10)}, {0x4400}},
        word_case{"f11", {press(SDL_SCANCODE_F11, SDLK_F11)}, {0x8500}},
        word_case{"f12", {press(SDL_SCANCODE_F12, SDLK_F12)}, {0x8600}},
        word_case{"shift f1", {press(SDL_SCANCODE_F1, SDLK_F1, lshift)}, {0x5400}},
        word_case{"alt f4", {press(SDL_SCANCODE_F4, SDLK_F4, lalt)}, {0x6B00}},
        word_case{"alt letter drops its text", {press(SDL_SCANCODE_X, SDLK_x, lalt), text("x")}, {0x2D00}},
        word_case{"alt digit", {press(SDL_SCANCODE_1, SDLK_1, lalt)}, {0x7800}},
        // German layout: the key in the Y position makes 'z'.
        word_case{"layout letter keeps its key's scan", typed(SDL_SCANCODE_Y, SDLK_z, "z"), {0x157A}},
        // AltGr (right Alt) + Q makes '@' on a German layout: text, not an Alt combination.
        word_case{"altgr character", typed(SDL_SCANCODE_Q, SDLK_q, "@", ralt), {0x1040}},
        // A dead key makes no text of its own; the next key's text is the composed character.
        word_case{"dead key then e",
                  {press(SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE), release(SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE),
                   press(SDL_SCANCODE_E, SDLK_e), text("\xC3\xA9")},
                  {0x1282}},
        word_case{"text without a key takes the US scan", {text("b")}, {0x3062}},
        word_case{"text outside code page 437 is dropped", {text("\xE2\x82\xAC")}, {}},
        word_case{"keypad digit with num lock", typed(SDL_SCANCODE_KP_7, SDLK_KP_7, "7", num), {0x4737}},
        word_case{"keypad digit without num lock", {press(SDL_SCANCODE_KP_7, SDLK_KP_7)}, {0x4700}},
        word_case{
            "shift turns num lock round", {press(SDL_SCANCODE_KP_4, SDLK_KP_4, num | lshift)}, {0x4B00}},
        word_case{"keypad slash", typed(SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, "/"), {0x352F}},
        word_case{"host repeat repeats",
                  {press(SDL_SCANCODE_K, SDLK_k), text("k"), repeated(SDL_SCANCODE_K, SDLK_k), text("k")},
                  {0x256B, 0x256B}},
        word_case{"alt enter is the host's", {press(SDL_SCANCODE_RETURN, SDLK_RETURN, lalt)}, {}, 1},
        word_case{
            "held alt enter toggles once",
            {press(SDL_SCANCODE_RETURN, SDLK_RETURN, lalt), repeated(SDL_SCANCODE_RETURN, SDLK_RETURN, lalt),
             repeated(SDL_SCANCODE_RETURN, SDLK_RETURN, lalt)},
            {},
            1}),
    [](const testing::TestParamInfo<word_case>& case_info) {
        // GoogleTest accepts just letters, digits and underscores in a parameter name, and names
        // must be unique in the suite. "ctrl a" becomes "ctrl_a", so two rows whose names differ
        // merely in punctuation would collide.
        std::string name = case_info.param.name;
        for (char& c : name) {
            // The cast is needed because isalnum is undefined for a negative char value.
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

TEST(KeyTranslation, AltEnterTogglesFullscreen) {
    // The pair differs in the Alt modifier alone, so it shows that Alt, and not Enter itself,
    // causes the toggle.
    EXPECT_EQ(run({press(SDL_SCANCODE_RETURN, SDLK_RETURN, lalt)}).fullscreen_toggles, 1);
    EXPECT_EQ(run({press(SDL_SCANCODE_RETURN, SDLK_RETURN)}).fullscreen_toggles, 0);
}

// Shift flags follow each event's own modifier state: left and right apart.
TEST(KeyTranslation, ShiftFlagsComeFromEachEvent) {
    // Left Shift is bit 0x02 and right Shift is bit 0x01. The steps go 0x02, then 0x03 with both
    // held, then 0x01 when the left is let go, then 0x00. Pressing B and its text leave the state
    // at 0x01, so they add no entry.
    const outcome out = run({
        press(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, lshift),
        press(SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, lshift | rshift),
        release(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, rshift),
        press(SDL_SCANCODE_B, SDLK_b, rshift),
        text("B"),
        release(SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, 0),
    });
    EXPECT_EQ(out.flag_changes, (std::vector<int>{0x02, 0x03, 0x01, 0x00}));
    // The Shift presses and releases give no words; the one word is B's scan code 0x30 with the
    // 'B' (0x42) from the text.
    EXPECT_EQ(out.words, (std::vector<std::uint16_t>{0x3042}));
}

// The machine keeps only the two Shift flags: Ctrl, Alt and the locks give
// none, so holding them is no keyboard change of its own.
TEST(KeyTranslation, OnlyTheShiftKeysSetFlags) {
    // Right Ctrl and left Alt stand in for their pairs here; all five bits together must still
    // give 0.
    EXPECT_EQ(pc::sdl::bios_shift_flags(KMOD_RCTRL | KMOD_LALT | KMOD_NUM | KMOD_CAPS | KMOD_SCROLL), 0);
    EXPECT_EQ(pc::sdl::bios_shift_flags(KMOD_RSHIFT | KMOD_LCTRL), 0x01);
}

TEST(KeyTranslation, EveryLetterKeyHasItsPcScanCode) {
    // The letters of a US keyboard's rows, by SDL's alphabetical scan codes.
    const std::uint8_t expected[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                       0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                       0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    // SDL numbers its letter scan codes consecutively from A to Z, so adding i to SDL_SCANCODE_A
    // reaches each letter. For i = 16 that is Q, whose expected code is 0x10.
    for (int i = 0; i < 26; ++i)
        EXPECT_EQ(pc::sdl::pc_scan_code(SDL_SCANCODE_A + i), expected[i]) << char('a' + i);
    // A key with no PC scan code gives 0 and not some neighbouring code.
    EXPECT_EQ(pc::sdl::pc_scan_code(SDL_SCANCODE_APPLICATION), 0);
}

}  // namespace

namespace {

// Emulating a layout: the keys type its characters, as a US PC delivers
// them, and the host's text (its own layout's) is dropped.
TEST(KeyTranslation, AnEmulatedLayoutsCharactersComeFromTheKeysPositions) {
    const pc::layouts::table* dvorak = pc::layouts::find("dvorak");
    const pc::layouts::table* de = pc::layouts::find("de");
    // ASSERT ends the test at once if a layout is not found, so no case runs with a null layout
    // under a real layout's name.
    ASSERT_NE(dvorak, nullptr);
    ASSERT_NE(de, nullptr);
    struct emulated_case {
        const char* name;
        const pc::layouts::table* layout;
        std::vector<step> steps;
        std::vector<std::uint16_t> words;
    };
    const std::uint16_t caps = KMOD_CAPS;
    const std::uint16_t altgr = KMOD_RALT;
    // The scan code is that of the US key for the produced character, not of the key pressed: S
    // types 'o' on Dvorak and gives 0x18, O's code, instead of S's own 0x1F. AltGr+Q on the German
    // board gives '@' with 0x03, the US 2 key. Ctrl differs: B's position makes 'x', so the low
    // byte is 0x18 (Ctrl+X), but the high byte stays 0x30, the pressed key's own code. A character
    // that no US key types gets scan code 0.
    const emulated_case cases[] = {
        {"the S key types o", dvorak, typed(SDL_SCANCODE_S, SDLK_s, "s"), {0x186F}},
        {"with Shift, O", dvorak, typed(SDL_SCANCODE_S, SDLK_s, "S", lshift), {0x184F}},
        {"Caps Lock on a letter", dvorak, typed(SDL_SCANCODE_S, SDLK_s, "S", caps), {0x184F}},
        {"Caps Lock leaves a symbol", dvorak, typed(SDL_SCANCODE_Q, SDLK_q, "q", caps), {0x2827}},
        {"the Q key types an apostrophe", dvorak, typed(SDL_SCANCODE_Q, SDLK_q, "q"), {0x2827}},
        {"the minus key types [", dvorak, typed(SDL_SCANCODE_MINUS, SDLK_MINUS, "-"), {0x1A5B}},
        {"Enter is still Enter", dvorak, typed(SDL_SCANCODE_RETURN, SDLK_RETURN, "\r"), {0x1C0D}},
        {"Ctrl with the emulated letter", dvorak, {press(SDL_SCANCODE_B, SDLK_b, KMOD_LCTRL)}, {0x3018}},
        {"AltGr and Q on a German board", de, typed(SDL_SCANCODE_Q, SDLK_q, "q", altgr), {0x0340}},
        {"Y and Z swap on a German board", de, typed(SDL_SCANCODE_Y, SDLK_y, "y"), {0x2C7A}},
        {"a letter code page 437 has: scan 0",
         de,
         typed(SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, "["),
         {0x0081}},
    };
    for (const emulated_case& c : cases) {
        // Adds the case name to a failure below, since all cases share one test body.
        SCOPED_TRACE(c.name);
        // run() builds its translator without a layout, so this loop repeats its dispatch with one
        // that has the case's layout. A new translator per case keeps key state from leaking
        // between them.
        key_translator t(c.layout);
        std::vector<std::uint16_t> words;
        for (const step& s : c.steps) {
            const key_actions a =
                s.what == step::text
                    ? t.on_text(s.utf8)
                    : t.on_key(key_event{s.scancode, s.keycode, s.mod, s.what == step::down, s.repeat});
            words.insert(words.end(), a.words.begin(), a.words.end());
        }
        // Exact equality also proves that the host's text was dropped: the "s" that follows the S
        // key would otherwise add a second word.
        EXPECT_EQ(words, c.words);
    }
}

}  // namespace
