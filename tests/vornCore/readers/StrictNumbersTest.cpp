/*
 * Tables of texts and expected results fix what the strict number parsers take: the entire text
 * must be a number that fits the type, otherwise the result is nullopt. The last test applies the
 * same rule to narrowing a 64-bit value to 32 bits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/utils/StrictNumbers.h"

using namespace VornCore;

TEST(StrictNumbersTest, Int32TakesTheWholeTextWithinRange) {
    // The range is tested at both ends and one step past them: 2147483647 is read, 2147483648 is
    // not.
    const std::vector<std::pair<std::string, std::optional<int32_t>>> cases = {
        {"0", 0},
        {"42", 42},
        {"+7", 7},
        {"-7", -7},
        {"007", 7},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"+-1", std::nullopt},
        {"12a", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseInt32Strict(text), expected) << "'" << text << "'";
    EXPECT_EQ(parseInt64Strict("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(parseInt64Strict("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(parseInt64Strict("9223372036854775808"), std::nullopt);
}

TEST(StrictNumbersTest, DecimalIsFiniteAndWhole) {
    // Magnitudes out of range are treated differently at the two ends: 1e-400 underflows to 0.0
    // and is accepted, while 1e400 would be infinite and gives nullopt.
    const std::vector<std::pair<std::string, std::optional<double>>> cases = {
        {"0", 0.0},
        {"1.5", 1.5},
        {"-2.25", -2.25},
        {"+3", 3.0},
        {"1.", 1.0},
        {".5", 0.5},
        {"1e3", 1000.0},
        {"2.5E-1", 0.25},
        {"1e-400", 0.0},
        {"", std::nullopt},
        {".", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1e400", std::nullopt},
        {"0x1p3", std::nullopt},
        {" 1", std::nullopt},
        {"1,5", std::nullopt},
        {"--1", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseDecimalStrict(text), expected) << "'" << text << "'";
}

TEST(StrictNumbersTest, NarrowingIsChecked) {
    EXPECT_EQ(narrowToInt32(INT32_MAX), INT32_MAX);
    EXPECT_EQ(narrowToInt32(INT32_MIN), INT32_MIN);
    // Widening to int64_t comes before the addition, so the sum is 2147483648; adding 1 to a plain
    // INT32_MAX would overflow int.
    EXPECT_EQ(narrowToInt32(int64_t{INT32_MAX} + 1), std::nullopt);
    EXPECT_EQ(narrowToInt32(int64_t{INT32_MIN} - 1), std::nullopt);
}
