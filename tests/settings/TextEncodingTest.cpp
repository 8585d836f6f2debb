/*
 * Checks the text helpers on literal bytes: one tells well-formed UTF-8 from other input, one
 * turns Windows-1252 bytes into UTF-8, and one gives the byte length of a string's first
 * characters. The validator also judges the converter's output.
 */
#include <gtest/gtest.h>

#include "settings/TextEncoding.h"

namespace tagablage {
namespace {

TEST(IsValidUtf8, AcceptsOnlyWellFormedText) {
    const struct {
        const char* bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"digitale Fotos\\", true},
        {"Grüße €", true},
        {"\xF0\x9F\x93\xB7", true},  // a four-byte character (camera)
        {"Gr\xFC\xDF"
         "e",
         false},                      // Windows-1252 umlauts
        {"\xC3", false},              // cut short
        {"\xC0\xAF", false},          // overlong "/"
        {"\xE0\x80\xAF", false},      // overlong "/"
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
        {"\x80", false},              // a lone continuation byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid);
    }
}

TEST(Windows1252ToUtf8, MapsEveryByte) {
    EXPECT_EQ(Windows1252ToUtf8("M\xFCller \xC4\xD6\xDC\xE4\xF6\xFC\xDF"), "Müller ÄÖÜäöüß");
    EXPECT_EQ(Windows1252ToUtf8("\x80\x84\x9F\xA0\xFF"), "\u20AC\u201E\u0178\u00A0\u00FF");
    // Windows-1252 assigns no character to these five bytes; they become the control characters of
    // the same number.
    EXPECT_EQ(Windows1252ToUtf8("\x81\x8D\x8F\x90\x9D"), "\u0081\u008D\u008F\u0090\u009D");
    std::string all;
    // An int counter, since an unsigned char would wrap from 255 to 0 and loop forever.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_TRUE(IsValidUtf8(Windows1252ToUtf8(all)));
}

TEST(Utf8PrefixBytes, NeverSplitsACharacter) {
    EXPECT_EQ(Utf8PrefixBytes("abc", 2), 2u);
    // The argument counts characters, the result bytes: two umlauts take 4. Asking for 5 of 3
    // stops at the end, 6.
    EXPECT_EQ(Utf8PrefixBytes("äöü", 2), 4u);
    EXPECT_EQ(Utf8PrefixBytes("äöü", 5), 6u);
    EXPECT_EQ(Utf8PrefixBytes("", 0), 0u);
}

}  // namespace
}  // namespace tagablage
