/*
 * Checks UTF-8 validation and the conversion to UTF-16 code units against hand-written byte
 * strings.
 */
#include <gtest/gtest.h>

#include "core/utils/Utf8.h"

using VornCore::Utf8;

TEST(Utf8, AcceptsOnlyWellFormedText) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},
        {"plain ascii ~", true},
        {"\xc3\xa9", true},           // é
        {"\xe2\x82\xac", true},       // €
        {"\xf0\x9f\x98\x80", true},   // U+1F600
        {"\xf4\x8f\xbf\xbf", true},   // U+10FFFF
        {"\xc0\x80", false},          // overlong NUL
        {"\xe0\x80\xaf", false},      // overlong "/"
        {"\xed\xa0\x80", false},      // a surrogate
        {"\xf4\x90\x80\x80", false},  // above U+10FFFF
        {"\xe2\x82", false},          // cut short
        {"\x80", false},              // lone continuation byte
        {"ok\xff", false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(Utf8::isValid(text), valid) << testing::PrintToString(text);
}

TEST(Utf8, ConvertsToUtf16CodeUnits) {
    EXPECT_EQ(Utf8::toUtf16("a\xc3\xa9"), (std::u16string{u'a', 0x00E9}));
    // Less 0x10000, U+1F600 is 0xF600: its upper ten bits, 0x3D, give 0xD83D and its lower ten,
    // 0x200, give 0xDE00.
    EXPECT_EQ(Utf8::toUtf16("\xf0\x9f\x98\x80"), (std::u16string{0xD83D, 0xDE00}));
    // The literal is split because "\xffb" would be read as one hex escape. The cut-short pair at
    // the end gives two U+FFFD, one for each byte.
    EXPECT_EQ(Utf8::toUtf16("a\xff"
                            "b\xe2\x82"),
              (std::u16string{u'a', 0xFFFD, u'b', 0xFFFD, 0xFFFD}));
}
