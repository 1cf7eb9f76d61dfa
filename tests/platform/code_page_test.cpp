// Code page 437 and Unicode, both ways, and the UTF-8 reader that the window's
// text input and the terminal's bytes both go through.
#include "platform/code_page.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using pc::detail::cp437_to_unicode;
using pc::detail::unicode_to_cp437;

TEST(CodePage, UnicodeToCodePage437) {
    EXPECT_EQ(unicode_to_cp437(U'A'), 'A');
    EXPECT_EQ(unicode_to_cp437(U'\u00E9'), 0x82);  // é
    EXPECT_EQ(unicode_to_cp437(U'\u00A0'), 0xFF);  // no-break space
    EXPECT_EQ(unicode_to_cp437(U'\u2500'), 0xC4);  // box drawing
    EXPECT_EQ(unicode_to_cp437(U'\n'), 0);
    EXPECT_EQ(unicode_to_cp437(U'\u20AC'), 0);  // euro sign: none
}

// Every upper-half byte comes back as itself: the two directions agree.
TEST(CodePage, UpperHalfRoundTrips) {
    for (int code = 0x80; code <= 0xFF; ++code) {
        EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(static_cast<unsigned char>(code))), code) << code;
    }
}

TEST(CodePage, ReadsUtf8Sequences) {
    struct utf8_case {
        const char* bytes;
        std::size_t available;
        std::size_t taken;
        char32_t code;
    };
    const utf8_case cases[] = {
        {"a", 1, 1, U'a'},
        {"\xC3\xA9", 2, 2, U'\u00E9'},
        {"\xE2\x82\xAC", 3, 3, U'\u20AC'},
        {"\xF0\x9F\x98\x80", 4, 4, U'\U0001F600'},
        {"\xC3", 1, 0, 0},  // cut short: more may come
        {"\xE2\x82", 2, 0, 0},
        {"\xC3"
         "a",
         2, 1, 0xFFFD},          // broken: the 'a' starts afresh
        {"\xA9", 1, 1, 0xFFFD},  // a stray continuation byte
        {"\xFF", 1, 1, 0xFFFD},
    };
    for (const utf8_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes, c.available)));
        char32_t code = 0;
        EXPECT_EQ(pc::detail::next_utf8(reinterpret_cast<const unsigned char*>(c.bytes), c.available, &code),
                  c.taken);
        if (c.taken != 0) {
            EXPECT_EQ(code, c.code);
        }
    }
}

}  // namespace
