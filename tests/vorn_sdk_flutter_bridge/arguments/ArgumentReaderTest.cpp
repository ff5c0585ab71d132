/*
 * Checks how ArgumentReader turns a method call's arguments into texts, booleans, integers, text
 * maps and JSON, and that it refuses what does not fit. The main tables are read twice, once from
 * a decoded value and once from the encoded bytes of a call, and both readings must give the same
 * answers. The readers are made from a pointer or reference to their source, so the tests keep the
 * value and the call alive for as long as a result is used.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "ArgumentReader.h"
#include "flutter/StandardMethodCodec.h"

namespace {

using VornFlutterBridge::ArgumentReader;
using VornPlatform::EncodableList;
using VornPlatform::EncodableMap;
using VornPlatform::EncodableValue;
using Json = nlohmann::ordered_json;

EncodableValue args(EncodableValue v) {
    return EncodableValue(EncodableMap{{"v", std::move(v)}});
}

// An empty optional means that the reader must give nothing, not a default: for int64 -5 only
// int32 holds a value, and text, boolean and json stay empty.
struct Case {
    const char* name;
    EncodableValue value;
    std::optional<std::string> text;
    std::optional<bool> boolean;
    std::optional<int32_t> int32;
    bool textMap;              // read as a text map
    bool textMapList;          // read as a list of text maps
    std::optional<Json> json;  // read as a JSON map
};

const EncodableMap kTexts{{"a", "1"}, {"b", "2"}};

// The call as the channel hands it over: encoded by Dart and decoded again, so that a reader made
// from it reads the arguments in place.
std::unique_ptr<VornPlatform::MethodCall> overTheChannel(const EncodableValue& arguments) {
    const auto& codec = VornPlatform::StandardMethodCodec::GetInstance();
    // The bytes end with this function, so the tests rely on the returned call keeping what its
    // in-place readers need.
    const auto bytes =
        codec.EncodeMethodCall(VornPlatform::MethodCall("m", std::make_unique<EncodableValue>(arguments)));
    return codec.DecodeMethodCall(bytes.data(), bytes.size());
}

// A text map's entries, owned or viewed, as owned pairs.
template <class Map>
std::vector<std::pair<std::string, std::string>> entries(const Map& map) {
    // Owned pairs let both kinds of map be compared with one expected list; comparing vectors also
    // fails on a wrong order or a leftover repeat.
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [key, value] : map) out.emplace_back(key, value);
    return out;
}

TEST(ArgumentReaderTest, EachReaderTakesOnlyItsKind) {
    // The numbers sit on both sides of the int32 limits: int64 2147483647 is read, while
    // 2147483648 is refused both as int64 and as double. Cutting to 32 bits would turn 4294967296
    // into 0 and 5000000000 into 705032704, so those rows catch a reader that wraps. A double
    // needs a zero fraction: 12.0 gives 12, 1.5 gives nothing. An empty map is a text map and an
    // empty list a text map list. One non-text key, even in a nested map, makes the whole JSON
    // reading fail.
    const Case cases[] = {
        {"text", "x", "x", {}, {}, false, false, {}},
        {"empty text", "", "", {}, {}, false, false, {}},
        {"true", true, {}, true, {}, false, false, {}},
        {"false", false, {}, false, {}, false, false, {}},
        {"int32", int32_t{7}, {}, {}, 7, false, false, {}},
        {"int32 min",
         std::numeric_limits<int32_t>::min(),
         {},
         {},
         std::numeric_limits<int32_t>::min(),
         false,
         false,
         {}},
        {"int64 in range", int64_t{-5}, {}, {}, -5, false, false, {}},
        {"int64 at max", int64_t{2147483647}, {}, {}, 2147483647, false, false, {}},
        {"int64 above", int64_t{2147483648}, {}, {}, {}, false, false, {}},
        {"int64 2^32", int64_t{4294967296}, {}, {}, {}, false, false, {}},
        {"int64 5e9", int64_t{5000000000}, {}, {}, {}, false, false, {}},
        {"int64 below", int64_t{-2147483649}, {}, {}, {}, false, false, {}},
        {"integral double", 12.0, {}, {}, 12, false, false, {}},
        {"negative integral double",
         -2147483648.0,
         {},
         {},
         std::numeric_limits<int32_t>::min(),
         false,
         false,
         {}},
        {"fractional double", 1.5, {}, {}, {}, false, false, {}},
        {"double above", 2147483648.0, {}, {}, {}, false, false, {}},
        {"NaN", std::nan(""), {}, {}, {}, false, false, {}},
        {"infinity", std::numeric_limits<double>::infinity(), {}, {}, {}, false, false, {}},
        {"null", EncodableValue(), {}, {}, {}, false, false, {}},
        {"text map", kTexts, {}, {}, {}, true, false, Json{{"a", "1"}, {"b", "2"}}},
        {"empty map", EncodableMap{}, {}, {}, {}, true, false, Json::object()},
        {"map with a number",
         EncodableMap{{"a", "1"}, {"n", int32_t{3}}},
         {},
         {},
         {},
         false,
         false,
         Json{{"a", "1"}, {"n", 3}}},
        {"map with a null",
         EncodableMap{{"a", EncodableValue()}},
         {},
         {},
         {},
         false,
         false,
         Json{{"a", nullptr}}},
        {"map with a number key", EncodableMap{{int32_t{1}, "x"}}, {}, {}, {}, false, false, {}},
        {"list of text maps", EncodableList{kTexts, EncodableMap{}}, {}, {}, {}, false, true, {}},
        {"empty list", EncodableList{}, {}, {}, {}, false, true, {}},
        {"list with a bad map",
         EncodableList{kTexts, EncodableMap{{"k", 1.0}}},
         {},
         {},
         {},
         false,
         false,
         {}},
        {"list with a text", EncodableList{kTexts, "x"}, {}, {}, {}, false, false, {}},
        {"nested any map",
         EncodableMap{{"i", int32_t{1}},
                      {"l", int64_t{5000000000}},
                      {"d", 2.0},
                      {"b", true},
                      {"s", EncodableList{"x", EncodableMap{{"z", 0.5}}}},
                      {"bytes", std::vector<uint8_t>{1, 2}}},
         {},
         {},
         {},
         false,
         false,
         Json{{"i", 1},
              {"l", 5000000000},
              {"d", 2.0},
              {"b", true},
              {"s", Json::array({"x", Json{{"z", 0.5}}})},
              {"bytes", Json::array({1, 2})}}},
        {"nested map with a number key",
         EncodableMap{{"m", EncodableMap{{true, "x"}}}},
         {},
         {},
         {},
         false,
         false,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EncodableValue arguments = args(c.value);
        const auto call = overTheChannel(arguments);
        // The reader of the value and the reader of the bytes answer alike.
        for (const bool inPlace : {false, true}) {
            SCOPED_TRACE(inPlace ? "read in place" : "read from the value");
            const ArgumentReader r = inPlace ? ArgumentReader(*call) : ArgumentReader(&arguments);
            ASSERT_TRUE(r.hasMap());
            EXPECT_EQ(r.text("v"), c.text);
            EXPECT_EQ(r.boolean("v"), c.boolean);
            EXPECT_EQ(r.int32("v"), c.int32);
            EXPECT_EQ(r.textMap("v").has_value(), c.textMap);
            EXPECT_EQ(r.textMapList("v").has_value(), c.textMapList);
            const auto json = r.jsonMap("v");
            EXPECT_EQ(json.has_value(), c.json.has_value());
            if (json && c.json) {
                // The dumps are compared because == on JSON treats 2 and 2.0 as equal, while their
                // text differs; key order shows in the text too.
                EXPECT_EQ(json->dump(), c.json->dump());
            }
            // An argument sent as null still gives a pointer, whereas the missing key below gives
            // nullptr. A failure must stop the test here because the pointer is dereferenced next.
            ASSERT_NE(r.value("v"), nullptr);
            if (std::string(c.name) != "NaN") {  // NaN equals nothing
                EXPECT_EQ(*r.value("v"), c.value);
            }
            // A missing key reads as absent whatever the kind.
            EXPECT_FALSE(r.text("w") || r.boolean("w") || r.int32("w") || r.textMap("w") || r.jsonMap("w"));
            EXPECT_EQ(r.value("w"), nullptr);
        }
    }
}

// Text maps come out in Dart's order; a key repeated in forged bytes keeps its first place and
// takes the last value, in a small map and in one large enough to be indexed.
TEST(ArgumentReaderTest, TextMapsKeepDartsOrder) {
    using Entries = std::vector<std::pair<std::string, std::string>>;
    Entries manyExpected;
    // Counts down from k39 to k0, so sorting would show, and index 3 is k36, the key that is
    // repeated below.
    for (int i = 40; i-- > 0;) manyExpected.emplace_back("k" + std::to_string(i), std::to_string(i));
    manyExpected[3].second = "last";
    struct OrderCase {
        const char* name;
        std::vector<std::pair<std::string, std::string>> sent;  // in wire order, repeats allowed
        Entries expected;
    };
    Entries many;
    // On the wire k36 stands at index 3 with "first" and again at the end with "last": 41 entries
    // for 40 keys. The expected list has k36 still at index 3, holding "last".
    for (const auto& [k, v] : manyExpected) many.emplace_back(k, k == "k36" ? "first" : v);
    many.emplace_back("k36", "last");
    // The largest map that is not indexed: sixteen entries, the last repeating the first.
    Entries sixteen, sixteenExpected;
    for (int i = 0; i < 15; ++i)
        sixteen.emplace_back(std::string(1, static_cast<char>('a' + i)), std::to_string(i));
    // Copied before the repeat is added, so the expected map has 15 entries, a to o, while 16 are
    // sent.
    sixteenExpected = sixteen;
    sixteenExpected[0].second = "again";
    sixteen.emplace_back("a", "again");
    // "abc" and "axc" have the same length, first and last letter, so a comparison that looks at
    // those alone would merge them. The empty key checks that a repeat is found when there are no
    // letters to compare.
    const OrderCase cases[] = {
        {"unsorted", {{"z", "1"}, {"a", "2"}, {"m", "3"}}, {{"z", "1"}, {"a", "2"}, {"m", "3"}}},
        {"repeated key", {{"z", "1"}, {"a", "2"}, {"z", "3"}}, {{"z", "3"}, {"a", "2"}}},
        {"keys alike but for their middle",
         {{"abc", "1"}, {"axc", "2"}, {"abc", "3"}},
         {{"abc", "3"}, {"axc", "2"}}},
        {"repeated empty key", {{"", "1"}, {"a", "2"}, {"", "3"}}, {{"", "3"}, {"a", "2"}}},
        {"sixteen entries, one repeated", sixteen, sixteenExpected},
        {"many keys, one repeated", many, manyExpected},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A map of the codec holds no repeat; the bytes of one that does are written by hand.
        std::vector<uint8_t> bytes;
        VornPlatform::ByteStreamWriter writer(bytes);
        // A standard method call is the method name followed by one argument value, here a map of
        // two entries: "one" and "list".
        writer.WriteValue(EncodableValue("m"));
        writer.WriteByte(VornPlatform::StandardMessageCodec::kMap);
        writer.WriteSize(2);
        writer.WriteValue(EncodableValue("one"));
        const auto writeMap = [&] {
            writer.WriteByte(VornPlatform::StandardMessageCodec::kMap);
            // The size counts repeats, since the decoder reads this many pairs: 3 for the repeated
            // "z" case, though 2 keys come out.
            writer.WriteSize(c.sent.size());
            for (const auto& [k, v] : c.sent) {
                writer.WriteValue(EncodableValue(k));
                writer.WriteValue(EncodableValue(v));
            }
        };
        writeMap();
        writer.WriteValue(EncodableValue("list"));
        writer.WriteByte(VornPlatform::StandardMessageCodec::kList);
        writer.WriteSize(1);
        writeMap();
        const auto call =
            VornPlatform::StandardMethodCodec::GetInstance().DecodeMethodCall(bytes.data(), bytes.size());
        for (const bool inPlace : {false, true}) {
            SCOPED_TRACE(inPlace ? "read in place" : "read from the value");
            // Out of place, the repeats are already resolved when the call's arguments are decoded
            // into a value; in place, the reader meets them itself. The results must still match.
            const ArgumentReader r = inPlace ? ArgumentReader(*call) : ArgumentReader(call->arguments());
            const auto one = r.textMap("one");
            ASSERT_TRUE(one);
            EXPECT_EQ(entries(*one), c.expected);
            const auto list = r.textMapList("list");
            ASSERT_TRUE(list && list->size() == 1);
            EXPECT_EQ(entries((*list)[0]), c.expected);
        }
    }
}

TEST(ArgumentReaderTest, JsonKeepsIntegersAndDoublesApartAndKeyOrder) {
    // Int32 and int64 both print as 2 and the double as 2.0; z, a, m is neither ascending nor
    // descending, so sorting either way changes the text.
    const EncodableValue arguments = args(EncodableMap{{"z", int32_t{2}}, {"a", int64_t{2}}, {"m", 2.0}});
    const auto json = ArgumentReader(&arguments).jsonMap("v");
    ASSERT_TRUE(json);
    EXPECT_EQ(json->dump(), R"({"z":2,"a":2,"m":2.0})");
    EXPECT_TRUE((*json)["z"].is_number_integer());
    EXPECT_TRUE((*json)["m"].is_number_float());
}

// A list's maps share one vector of views: each map must see its own entries, whatever the sizes
// around it (an empty map, one small, one large enough to be indexed, a repeat in a later map),
// and the list must stay readable after it was moved and after the reader is gone.
TEST(ArgumentReaderTest, TextMapListKeepsEachMapApart) {
    using Entries = std::vector<std::pair<std::string, std::string>>;
    Entries large;
    // Twenty entries exceed the sixteen up to which a map is not indexed. Text sorting would put
    // key10 before key2, so the sequence checks order as well.
    for (int i = 0; i < 20; ++i) large.emplace_back("key" + std::to_string(i), std::to_string(i));
    EncodableMap largeMap;
    for (const auto& [k, v] : large) largeMap.insert_or_assign(k, v);
    // The key k is in the first and last maps with values 1 and 5, so entries taken from the wrong
    // map show up.
    const std::vector<Entries> expected = {
        {{"k", "1"}}, {}, {{"z", "2"}, {"a", "3"}, {"m", "4"}}, large, {{"k", "5"}, {"p", "6"}}};
    const EncodableValue arguments = args(EncodableList{EncodableMap{{"k", "1"}}, EncodableMap{},
                                                        EncodableMap{{"z", "2"}, {"a", "3"}, {"m", "4"}},
                                                        largeMap, EncodableMap{{"k", "5"}, {"p", "6"}}});
    const auto call = overTheChannel(arguments);
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "read in place" : "read from the value");
        // Declared outside the reader's scope so that it outlives the reader; the call and the
        // value it came from stay alive, as views may point into them.
        std::optional<VornFlutterBridge::TextMapList> list;
        {
            const ArgumentReader r = inPlace ? ArgumentReader(*call) : ArgumentReader(&arguments);
            auto read = r.textMapList("v");
            list = std::move(read);
        }
        ASSERT_TRUE(list);
        ASSERT_EQ(list->size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(entries((*list)[i]), expected[i]) << i;
        // Looks up the last key of the indexed map. The later search for p in the first map has to
        // stop at that map's end, since p exists only in the last one.
        ASSERT_NE((*list)[3].findValue("key19"), nullptr);
        EXPECT_EQ(*(*list)[3].findValue("key19"), "19");
        EXPECT_EQ((*list)[0].findValue("p"), nullptr);
        EXPECT_EQ(list->maps().size(), expected.size());
    }
}

TEST(ArgumentReaderTest, OnlyAMapWithTextKeysIsAnArgumentMap) {
    // The last value has a text under "v", but its one number key disqualifies the whole map, so
    // "v" cannot be read either.
    const EncodableValue notMaps[] = {EncodableValue(), "text", int32_t{1}, EncodableList{kTexts},
                                      EncodableMap{{"v", "x"}, {int32_t{1}, "y"}}};
    for (const EncodableValue& v : notMaps) {
        SCOPED_TRACE(VornPlatform::describe(v));
        const ArgumentReader r(&v);
        EXPECT_FALSE(r.hasMap());
        EXPECT_EQ(r.value("v"), nullptr);
        const auto call = overTheChannel(v);
        const ArgumentReader inPlace(*call);
        EXPECT_FALSE(inPlace.hasMap());
        EXPECT_EQ(inPlace.value("v"), nullptr);
        EXPECT_FALSE(inPlace.text("v"));
    }
    EXPECT_FALSE(ArgumentReader(nullptr).hasMap());
}

TEST(ArgumentReaderTest, TypeNamesOfTheInvalidArgumentLine) {
    // A null value and a null pointer share the name nil. The typed number vectors keep names of
    // their own and are not called EncodableList.
    const std::pair<EncodableValue, const char*> cases[] = {
        {EncodableValue(), "nil"},
        {true, "bool"},
        {int32_t{1}, "int32_t"},
        {int64_t{1}, "int64_t"},
        {1.0, "double"},
        {"x", "std::string"},
        {std::vector<uint8_t>{}, "std::vector<uint8_t>"},
        {std::vector<int32_t>{}, "std::vector<int32_t>"},
        {std::vector<int64_t>{}, "std::vector<int64_t>"},
        {std::vector<double>{}, "std::vector<double>"},
        {EncodableList{}, "EncodableList"},
        {EncodableMap{}, "EncodableMap"},
    };
    for (const auto& [value, name] : cases) EXPECT_STREQ(ArgumentReader::typeName(&value), name);
    EXPECT_STREQ(ArgumentReader::typeName(nullptr), "nil");
}

}  // namespace
