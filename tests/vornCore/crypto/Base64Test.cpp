/*
 * These tests fix the Base64 text format in both directions: padded encoding, optional line
 * breaks, and a strict decoder that returns no value for malformed text.
 */
#include <gtest/gtest.h>

#include "core/utils/Base64.h"

using VornCore::Base64;

TEST(Base64, EncodesAndDecodesTheRfc4648Vectors) {
    // The last entry reaches both special characters: bytes 00 FF FE split into the six-bit values
    // 0, 15, 63 and 62, which are "A", "P", "/" and "+".
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\0\xff\xfe", 3), "AP/+"},
    };
    for (const auto& [plain, text] : vectors) {
        EXPECT_EQ(Base64::encode(plain), text);
        EXPECT_EQ(Base64::decodeStrict(text), plain) << text;
    }
}

TEST(Base64, BreaksLinesWithoutATrailingLineFeed) {
    const std::string bytes57(57, 'x');  // exactly 76 characters
    EXPECT_EQ(Base64::encode(bytes57, 76).find('\n'), std::string::npos);
    EXPECT_EQ(Base64::encode(bytes57, 76).size(), 76u);

    const std::string text = Base64::encode(std::string(130, 'y'), 76);  // 176 characters
    // 130 bytes fill 44 groups of four, so 176 characters. Breaks follow characters 76 and 152,
    // and the second sits at index 153 because the first line feed takes a place itself.
    ASSERT_EQ(text.size(), 176u + 2);
    EXPECT_EQ(text[76], '\n');
    EXPECT_EQ(text[153], '\n');
    EXPECT_NE(text.back(), '\n');
    std::string joined = text;
    std::erase(joined, '\n');
    EXPECT_EQ(joined, Base64::encode(std::string(130, 'y')));
}

TEST(Base64, StrictDecodingRejectsEverythingButWholePaddedGroups) {
    const std::vector<std::string> rejected = {
        "Zg",            // not padded
        "Zg=",           // short padding
        "Zm9v\n",        // line feed
        "Zm9v\r\nZm9v",  // line break inside
        "Zm 9v",         // blank
        " Zm9v",         // leading blank
        "Zm9v!A==",      // outside the alphabet
        "Zm9-",          // URL-safe alphabet
        "Z===",          // three pad characters
        "====",          // padding only
        "Zg==Zm9v",      // padding before the end
        "Zm=v",          // "=" inside a group
        std::string("Zm9\0", 4),
    };
    // Rejection is an empty optional, which differs from the valid empty result that "" decodes
    // to.
    for (const auto& text : rejected) EXPECT_FALSE(Base64::decodeStrict(text).has_value()) << text;
}
