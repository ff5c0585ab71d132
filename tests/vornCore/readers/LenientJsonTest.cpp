/*
 * Pins down what parseLenientJson reads and refuses, mostly by comparing the compact dump of the
 * result with an expected text. Because the value is an ordered_json, key order counts in those
 * comparisons. The remaining tests cover the literal number mode, the texts that must throw
 * LenientJsonError, and the nesting limit.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/utils/LenientJson.h"

using namespace VornCore;
using Json = nlohmann::ordered_json;

TEST(LenientJsonTest, ReadsStrictAndLenientFormsAlike) {
    // A bare token becomes a number only in strict JSON number form: -12 and 1e3 qualify, the
    // latter as a double that dumps as 1000.0, while 01, +1 and 1. stay strings.
    const std::vector<std::pair<std::string, std::string>> cases = {
        // text, compact JSON of what it reads as
        {R"({"a":"x","b":1,"c":true,"d":null})", R"({"a":"x","b":1,"c":true,"d":null})"},
        {R"({a:x, b:1, c:true, d:null})", R"({"a":"x","b":1,"c":true,"d":null})"},
        {"{ name : exp_1 ,\n arr : [ {v:2.5}, word, \"q\" ] }",
         R"({"name":"exp_1","arr":[{"v":2.5},"word","q"]})"},
        {R"({"k":"a\"b\\c\u00e9"})", R"({"k":"a\"b\\cé"})"},
        {R"({b:1,a:2,b:3})", R"({"b":3,"a":2})"},  // a repeated key keeps its place, takes the last value
        {R"({v:-12, w:1e3, x:01, y:+1, z:1.})", R"({"v":-12,"w":1000.0,"x":"01","y":"+1","z":"1."})"},
        {"[]", "[]"},
        {"  {}  ", "{}"},
        {"word", R"("word")"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseLenientJson(text).dump(), expected);
    }
}

TEST(LenientJsonTest, LiteralTextKeepsNumbersAsWritten) {
    // Converted to a double, 1.50 would dump as 1.5, so the literal mode must keep the digits as a
    // string.
    const Json doc = parseLenientJson(R"({"lu":"5","price":1.50,"n":-0,"e":2E3,"flag":true,w:word})",
                                      LenientNumbers::LiteralText);
    EXPECT_EQ(doc.dump(), R"({"lu":"5","price":"1.50","n":"-0","e":"2E3","flag":true,"w":"word"})");
}

TEST(LenientJsonTest, MalformedTextFailsWithItsPosition) {
    // The last entry has valid number form but overflows a double, so it is refused rather than
    // read as infinity.
    const std::vector<std::string> bad = {
        "",          "{",       "{a}",          "{a:}",          "{a:1,}",   "[1,]",
        "{a:1}}",    "{a:1} x", "\"open",       R"({"a":"\q"})", "{,}",      ":",
        "{a:1 b:2}", "[1 2]",   "{a:\"\x01\"}", "{a:\"\xff\"}",  "{a:\xff}", "{a:1e400}",
    };
    for (const auto& text : bad) {
        SCOPED_TRACE(text);
        try {
            (void)parseLenientJson(text);
            ADD_FAILURE() << "accepted";
        } catch (const LenientJsonError& e) {
            EXPECT_NE(std::string(e.what()).find("lenient JSON at byte "), std::string::npos);
        }
    }
}

TEST(LenientJsonTest, NestingIsCappedAt64Levels) {
    const auto nested = [](int depth) {
        return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']');
    };
    EXPECT_NO_THROW((void)parseLenientJson(nested(64)));
    EXPECT_THROW((void)parseLenientJson(nested(65)), LenientJsonError);
    EXPECT_THROW((void)parseLenientJson(std::string(200000, '{')), LenientJsonError);
}
