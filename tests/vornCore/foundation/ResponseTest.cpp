/*
 * Pins down the exact JSON text, equality, hash, text form, setters and serializer of a record
 * that holds a boolean s and a JSON object d, and then the paused flag of the app state. Payloads
 * are built with orderedObject, handed to VornNativeResponse and compared with literal strings or
 * numbers, so a change in spacing or key order fails too. The response tests share no state. The
 * app state sits behind static calls, so its test needs the flag still to have its starting value.
 */
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "client/BridgeAppStateUtils.h"
#include "client/VornNativeResponse.h"
#include "core/utils/JavaHash.h"

using VornCore::VornNativeResponse;
using Json = VornNativeResponse::Json;

namespace {

// Assigns key by key in list order, so the object keeps that order and a repeated key would keep
// its first place with its last value. Starting from Json::object() makes an empty list give {}
// and not null.
Json orderedObject(std::initializer_list<std::pair<std::string, Json>> entries) {
    Json o = Json::object();
    for (const auto& [k, v] : entries) o[k] = v;
    return o;
}

}  // namespace

TEST(NativeResponse, JsonTextWritesDOnlyWhenItHoldsAKey) {
    struct Case {
        VornNativeResponse response;
        std::string json;
    };
    // An empty d is left out of the text altogether, as the first two cases show. In the list case
    // 2.5 stays 2.5, and the quote and line break come out escaped. The \xff literal is split
    // before b because a hex escape takes in the hex digits that follow it, and b is one.
    const std::vector<Case> cases = {
        {VornNativeResponse(), R"({"s":true})"},
        {VornNativeResponse(false), R"({"s":false})"},
        {VornNativeResponse(false, orderedObject({{"k", "v"}})), R"({"s":false,"d":{"k":"v"}})"},
        {VornNativeResponse(true, orderedObject({{"a", 1}, {"b", "x"}})),
         R"({"s":true,"d":{"a":1,"b":"x"}})"},
        // Keys keep the order in which they were put, not their sorted order.
        {VornNativeResponse(true, orderedObject({{"z", true}, {"a", nullptr}})),
         R"({"s":true,"d":{"z":true,"a":null}})"},
        {VornNativeResponse(true,
                            orderedObject({{"n", orderedObject({{"l", Json::array({1, 2.5, "q\"\n"})}})}})),
         R"({"s":true,"d":{"n":{"l":[1,2.5,"q\"\n"]}}})"},
        // Invalid UTF-8 never makes the text fail: the bad byte becomes U+FFFD.
        {VornNativeResponse(true, orderedObject({{"t",
                                                  "a\xff"
                                                  "b"}})),
         "{\"s\":true,\"d\":{\"t\":\"a\xEF\xBF\xBD"
         "b\"}}"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.response.toJsonString(), c.json);
}

TEST(NativeResponse, JsonObjectAlwaysHasBothKeys) {
    // Unlike the text form, the object form keeps an empty d as {}, so a reader can look up d
    // without first asking whether it is there.
    EXPECT_EQ(VornNativeResponse().toJsonObject().dump(), R"({"s":true,"d":{}})");
    EXPECT_EQ(VornNativeResponse(false, orderedObject({{"k", 1}})).toJsonObject().dump(),
              R"({"s":false,"d":{"k":1}})");
}

TEST(NativeResponse, EqualityIgnoresKeyOrderAndHashesAgree) {
    // The keys differ in order at both levels, so equality has to look members up by key, and the
    // hash has to combine entries in a way that does not depend on their order.
    const VornNativeResponse a(true, orderedObject({{"a", 1}, {"b", orderedObject({{"x", 1}, {"y", 2}})}}));
    const VornNativeResponse b(true, orderedObject({{"b", orderedObject({{"y", 2}, {"x", 1}})}, {"a", 1}}));
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.hash(), b.hash());

    // Numbers equal by value compare and hash alike, whatever their JSON kind.
    const VornNativeResponse i(true, orderedObject({{"n", 1}}));
    // 1, 1u and 1.0 are stored as signed, unsigned and floating kinds. Values that compare equal
    // must hash alike, or a hashed container could miss one when asked for another.
    const VornNativeResponse u(true, orderedObject({{"n", 1u}}));
    const VornNativeResponse f(true, orderedObject({{"n", 1.0}}));
    EXPECT_TRUE(i == u && u == f);
    EXPECT_EQ(i.hash(), u.hash());
    EXPECT_EQ(u.hash(), f.hash());

    // Each entry differs from a in one respect or more: s, a missing key, a number, or text "1" in
    // place of number 1. The last two lists hold the same members in another order, which counts
    // in an array though not among keys.
    const std::vector<VornNativeResponse> different = {
        VornNativeResponse(false, a.d()),
        VornNativeResponse(true, orderedObject({{"a", 1}})),
        VornNativeResponse(true, orderedObject({{"a", 2}, {"b", a.d()["b"]}})),
        VornNativeResponse(true, orderedObject({{"a", "1"}, {"b", a.d()["b"]}})),
        VornNativeResponse(true, orderedObject({{"n", 1.5}})),
        VornNativeResponse(true, orderedObject({{"n", Json::array({1, 2})}})),
        VornNativeResponse(true, orderedObject({{"n", Json::array({2, 1})}})),
    };
    for (size_t x = 0; x < different.size(); ++x) {
        EXPECT_FALSE(a == different[x]) << x;
        // Starting at x + 1 takes each pair once: 7 entries give 21 pairs.
        for (size_t y = x + 1; y < different.size(); ++y)
            EXPECT_FALSE(different[x] == different[y]) << x << "," << y;
    }
}

TEST(NativeResponse, HashFollowsTheJavaRules) {
    // 31 * Boolean.hashCode(s) + hash(d); the empty object hashes 0.
    EXPECT_EQ(VornNativeResponse().hash(), 31 * 1231);
    // The empty d adds 0, which leaves 31 * 1231 = 38161 for true and 31 * 1237 = 38347 for false.
    EXPECT_EQ(VornNativeResponse(false).hash(), 31 * 1237);
    // One entry: String.hashCode(key) ^ String.hashCode(value).
    EXPECT_EQ(VornNativeResponse(true, orderedObject({{"k", "hello"}})).hash(), 31 * 1231 + (107 ^ 99162322));

    struct Case {
        std::string text;
        int32_t hash;
    };
    // The hash runs h = 31 * h + unit over UTF-16 units, not over the UTF-8 bytes, and wraps at 32
    // bits. The emoji is four bytes but two units: 31 * 55357 + 56832 = 1772899. Signed overflow
    // is undefined in C++, so the wrapping has to be done in unsigned arithmetic.
    const std::vector<Case> strings = {
        {"", 0},
        {"a", 97},
        {"hello", 99162322},
        {"polygenelubricants", INT32_MIN},           // wraps to exactly Integer.MIN_VALUE
        {"\xC3\xA9", 0xE9},                          // é: one UTF-16 unit
        {"\xF0\x9F\x98\x80", 31 * 0xD83D + 0xDE00},  // U+1F600: a surrogate pair
        {"\xFF", 0xFFFD},                            // not UTF-8: the replacement character
    };
    for (const auto& c : strings) EXPECT_EQ(VornCore::javaStringHash(c.text), c.hash) << c.text;
}

TEST(NativeResponse, TextFormCopyAndSettersKeepTheRecordAnObject) {
    VornTest::LogCapture log;
    VornNativeResponse r(true, orderedObject({{"k", "v"}}));
    EXPECT_EQ(r.toString(), R"(VornNativeResponse(s=true, d={"k":"v"}))");
    EXPECT_EQ(VornNativeResponse(false).toString(), "VornNativeResponse(s=false, d={})");

    // A field that is left out, or given as nullopt, keeps its current value: here s changes and d
    // stays, while the second copy keeps s and replaces d. That second copy still shows s as true,
    // so the first one did not touch r.
    const VornNativeResponse copied = r.copy(false);
    EXPECT_FALSE(copied.s());
    EXPECT_EQ(copied.d(), r.d());
    EXPECT_EQ(r.copy(std::nullopt, orderedObject({{"x", 1}})).toJsonString(), R"({"s":true,"d":{"x":1}})");

    r.setS(false);
    r.setD(nullptr);  // null is the empty object, without complaint
    EXPECT_EQ(r.toJsonString(), R"({"s":false})");
    // Checked before the array is set, so that a line written for null could not be mixed up with
    // the one the array causes.
    EXPECT_TRUE(log.lines().empty());

    r.setD(Json::array({1}));  // not an object: refused and reported
    EXPECT_EQ(r.toJsonString(), R"({"s":false})");
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"[Vorn>vorn] => VornNativeResponse: d must be a JSON object, not "
                                       "array; the empty object is used"});
}

TEST(NativeResponse, SerializerReadsWhatItWrites) {
    const auto serializer = VornNativeResponse::serializer();
    const VornNativeResponse r(false, orderedObject({{"a", orderedObject({{"b", 2}})}}));
    const auto back = serializer.deserialize(serializer.serialize(r));
    // Has to stop the test on failure, because the next line dereferences the optional.
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(*back == r);
    // Missing keys are accepted and take the default values, s true and d empty. A key of the
    // wrong kind is different: the cases below give no value at all.
    EXPECT_TRUE(*serializer.deserialize(Json::object()) == VornNativeResponse());
    for (const auto& bad :
         {Json::array(), Json(orderedObject({{"s", "yes"}})), Json(orderedObject({{"d", 3}}))})
        EXPECT_FALSE(serializer.deserialize(bad).has_value()) << bad.dump();
}

TEST(AppState, StartsPausedAndFollowsPauseAndResume) {
    // The flag is static and starts as paused. The test ends with onPause(), so it leaves the flag
    // as it found it.
    EXPECT_TRUE(VornCore::BridgeAppStateUtils::getIsAppPaused());
    VornCore::BridgeAppStateUtils::onResume();
    EXPECT_FALSE(VornCore::BridgeAppStateUtils::getIsAppPaused());
    VornCore::BridgeAppStateUtils::onPause();
    EXPECT_TRUE(VornCore::BridgeAppStateUtils::getIsAppPaused());
}
