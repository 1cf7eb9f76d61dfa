// Bytes typed at a terminal to BIOS key words.
#include "platform/terminal/terminal_keys.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using words = std::vector<std::uint16_t>;

words decode_all(const std::string& bytes) {
    pc::terminal::key_decoder d;
    words out = d.feed(bytes.data(), bytes.size());
    const words rest = d.flush();
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

TEST(TerminalKeys, BytesToKeyWords) {
    struct key_case {
        const char* bytes;
        words expected;
    };
    const key_case cases[] = {
        {"aZ1", {0x1E61, 0x2C5A, 0x0231}},
        {"\r", {0x1C0D}},
        {"\n", {0x1C0D}},
        {"\r\n", {0x1C0D}},  // one Enter from a pipe's line end
        {"\x7f", {0x0E08}},
        {"\b", {0x0E08}},
        {"\t", {0x0F09}},
        {"\x01", {0x1E01}},  // Ctrl+A
        {"\x1b", {0x011B}},  // a lone Escape, once its time is up
        {"\x1b\x1b", {0x011B, 0x011B}},
        {"\x1b[A\x1b[B\x1b[C\x1b[D", {0x4800, 0x5000, 0x4D00, 0x4B00}},
        {"\x1b[H\x1b[F\x1bOH\x1bOF", {0x4700, 0x4F00, 0x4700, 0x4F00}},
        {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {0x5200, 0x5300, 0x4900, 0x5100}},
        {"\x1b[1~\x1b[4~", {0x4700, 0x4F00}},
        {"\x1bOP\x1bOS", {0x3B00, 0x3E00}},
        {"\x1b[15~\x1b[21~\x1b[23~\x1b[24~", {0x3F00, 0x4400, 0x8500, 0x8600}},
        {"\x1b[[A\x1b[[E", {0x3B00, 0x3F00}},  // the Linux console's F1 and F5
        {"\x1b[1;5C", {0x4D00}},               // modifiers are let go
        {"\x1b[Z", {0x0F00}},                  // Shift+Tab
        {"\x1b[99~x", {0x2D78}},               // an unknown sequence gives nothing
        {"\x1b[", {}},                         // a sequence cut short is no key, nor its bytes
        {"\x1bO", {}},
        {"\x1b[1;", {}},
        // Numbers past any key's name nothing, however long: 2^32 + 3 must
        // not wrap round to Del.
        {"\x1b[4294967299~\x1b[99999999999~x", {0x2D78}},
        {"\x1b[3;99999999999~", {0x5300}},  // a long modifier is let go too
        {"\x1b"
         "a",
         {0x1E00}},              // Alt+A
        {"\xC3\xA9", {0x0082}},  // é in code page 437
        {"\xE2\x82\xAC", {}},    // no euro sign in it
    };
    for (const key_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(decode_all(c.bytes), c.expected);
    }
}

TEST(TerminalKeys, HoldsWhatMayStillGrowIntoAKey) {
    pc::terminal::key_decoder d;
    EXPECT_TRUE(d.feed("\x1b", 1).empty());
    EXPECT_TRUE(d.holding());
    EXPECT_TRUE(d.feed("[", 1).empty());
    EXPECT_EQ(d.feed("B", 1), (words{0x5000}));
    EXPECT_FALSE(d.holding());
    // A UTF-8 character cut in two.
    EXPECT_TRUE(d.feed("\xC3", 1).empty());
    EXPECT_EQ(d.feed("\xBC", 1), (words{0x0081}));  // ü
}

TEST(TerminalKeys, FlushTakesAHeldEscapeAsTheKey) {
    pc::terminal::key_decoder d;
    d.feed("x\x1b", 2);
    EXPECT_EQ(d.flush(), (words{0x011B}));
    EXPECT_FALSE(d.holding());
}

}  // namespace
