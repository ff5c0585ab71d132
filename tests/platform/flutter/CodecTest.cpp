// The standard message codec against byte sequences worked out by hand from the format, both
// ways, and malformed messages decoded into a clear error.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "flutter/StandardMethodCodec.h"

using namespace VornPlatform;
using Bytes = std::vector<uint8_t>;

namespace {

// Joins byte runs in order, so that an expected message can be written as header, padding and
// payload.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes repeat(uint8_t b, size_t n) {
    return Bytes(n, b);
}

// One value and its exact wire form, checked in both directions; the name labels a failure in the
// trace.
struct Case {
    const char* name;
    EncodableValue value;
    Bytes bytes;
};

// The bytes follow a few rules. A value starts with a type tag, and numbers are little-endian. A
// size up to 253 takes one byte; 254 to 65535 takes 0xfe and a uint16; anything larger takes 0xff
// and a uint32, so 65536 is ff 00 00 01 00. Padding is counted from the start of the message: in
// the list {true, 2.5} the float64 tag is at offset 3, so four zero bytes bring the number to
// offset 8.
std::vector<Case> cases() {
    // 1.0 is 0x3ff0000000000000 as an IEEE 754 double, written here with the low byte first.
    const Bytes oneDouble = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf0, 0x3f};
    // 300 elements need the uint16 size form: 0xfe, then 0x2c 0x01, which is 0x012c.
    std::vector<int32_t> ints300(300, 7);
    Bytes ints300Bytes = {0x09, 0xfe, 0x2c, 0x01};  // size 300 fills 4 bytes: already aligned
    for (int i = 0; i < 300; ++i) ints300Bytes.insert(ints300Bytes.end(), {0x07, 0x00, 0x00, 0x00});
    return {
        {"null", EncodableValue(), {0x00}},
        {"true", EncodableValue(true), {0x01}},
        {"false", EncodableValue(false), {0x02}},
        {"int32", EncodableValue(int32_t{1}), {0x03, 0x01, 0x00, 0x00, 0x00}},
        {"int32 negative", EncodableValue(int32_t{-2}), {0x03, 0xfe, 0xff, 0xff, 0xff}},
        {"int64",
         EncodableValue(int64_t{0x0102030405060708}),
         {0x04, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
        {"int64 small stays int64", EncodableValue(int64_t{5}), {0x04, 0x05, 0, 0, 0, 0, 0, 0, 0}},
        {"float64 aligned to 8", EncodableValue(1.0), cat({{0x06}, repeat(0, 7), oneDouble})},
        {"string", EncodableValue("hi"), {0x07, 0x02, 0x68, 0x69}},
        {"empty string", EncodableValue(""), {0x07, 0x00}},
        {"utf-8 string", EncodableValue("\xc3\xa9"), {0x07, 0x02, 0xc3, 0xa9}},
        {"size 253: one byte", EncodableValue(std::string(253, 'a')), cat({{0x07, 0xfd}, repeat('a', 253)})},
        {"size 254: escape 254 and uint16", EncodableValue(std::string(254, 'a')),
         cat({{0x07, 0xfe, 0xfe, 0x00}, repeat('a', 254)})},
        {"size 255", EncodableValue(std::string(255, 'a')),
         cat({{0x07, 0xfe, 0xff, 0x00}, repeat('a', 255)})},
        {"size 65535", EncodableValue(std::string(65535, 'a')),
         cat({{0x07, 0xfe, 0xff, 0xff}, repeat('a', 65535)})},
        {"size 65536: escape 255 and uint32", EncodableValue(std::string(65536, 'a')),
         cat({{0x07, 0xff, 0x00, 0x00, 0x01, 0x00}, repeat('a', 65536)})},
        {"uint8 list", EncodableValue(std::vector<uint8_t>{1, 2}), {0x08, 0x02, 0x01, 0x02}},
        {"uint8 list of 254", EncodableValue(std::vector<uint8_t>(254, 9)),
         cat({{0x08, 0xfe, 0xfe, 0x00}, repeat(9, 254)})},
        {"int32 list aligned to 4",
         EncodableValue(std::vector<int32_t>{1, -1}),
         {0x09, 0x02, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff}},
        {"int32 list of 300 (size escape, no padding)", EncodableValue(ints300), ints300Bytes},
        {"empty int32 list still pads", EncodableValue(std::vector<int32_t>{}), {0x09, 0x00, 0x00, 0x00}},
        {"int64 list aligned to 8", EncodableValue(std::vector<int64_t>{2}),
         cat({{0x0a, 0x01}, repeat(0, 6), {0x02, 0, 0, 0, 0, 0, 0, 0}})},
        {"float64 list aligned to 8", EncodableValue(std::vector<double>{1.0}),
         cat({{0x0b, 0x01}, repeat(0, 6), oneDouble})},
        {"list",
         EncodableValue(EncodableList{int32_t{1}, "a"}),
         {0x0c, 0x02, 0x03, 0x01, 0x00, 0x00, 0x00, 0x07, 0x01, 0x61}},
        {"float64 inside a list aligns to the message start",
         EncodableValue(EncodableList{true, 2.5}),
         {0x0c, 0x02, 0x01, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x40}},
        {"map keeps insertion order",
         EncodableValue(EncodableMap{{"b", int32_t{1}}, {"a", true}}),
         {0x0d, 0x02, 0x07, 0x01, 0x62, 0x03, 0x01, 0x00, 0x00, 0x00, 0x07, 0x01, 0x61, 0x01}},
        {"nested maps keep order",
         EncodableValue(EncodableMap{
             {"z", EncodableMap{{"y", EncodableValue()}, {"x", EncodableList{false}}}}, {"c", "d"}}),
         {0x0d, 0x02, 0x07, 0x01, 0x7a, 0x0d, 0x02, 0x07, 0x01, 0x79, 0x00, 0x07,
          0x01, 0x78, 0x0c, 0x01, 0x02, 0x07, 0x01, 0x63, 0x07, 0x01, 0x64}},
        {"map with non-text keys",
         EncodableValue(EncodableMap{{int32_t{3}, EncodableValue()}}),
         {0x0d, 0x01, 0x03, 0x03, 0x00, 0x00, 0x00, 0x00}},
    };
}

TEST(StandardMessageCodec, EncodesAndDecodesEveryKindAsTheFormatSays) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        // Compares exact bytes, because a round trip alone would hide a mistake that encoder and
        // decoder share.
        EXPECT_EQ(StandardMessageCodec::EncodeMessage(c.value), c.bytes);
        EncodableValue decoded = StandardMessageCodec::DecodeMessage(c.bytes);
        EXPECT_EQ(decoded, c.value) << describe(decoded);
        // Checks the held type as well as the value: an int64 5 must not come back as an int32.
        EXPECT_EQ(decoded.index(), c.value.index());
    }
}

TEST(StandardMessageCodec, DecodedMapIteratesInWireOrder) {
    // Three one-letter keys, each with a null value. Sorted keys would give "abc"; keeping the
    // order of the bytes gives "cab".
    Bytes bytes = {0x0d, 0x03, 0x07, 0x01, 'c', 0x00, 0x07, 0x01, 'a', 0x00, 0x07, 0x01, 'b', 0x00};
    auto map = std::get<EncodableMap>(StandardMessageCodec::DecodeMessage(bytes));
    std::string order;
    for (const auto& [key, value] : map) order += std::get<std::string>(key);
    EXPECT_EQ(order, "cab");
}

TEST(StandardMethodCodec, MethodCallsAndEnvelopes) {
    const auto& codec = StandardMethodCodec::GetInstance();
    MethodCall call("m", std::make_unique<EncodableValue>(int32_t{7}));
    // A call is two values back to back, the name as a string and then the arguments, with no
    // length or count around them.
    Bytes callBytes = {0x07, 0x01, 0x6d, 0x03, 0x07, 0x00, 0x00, 0x00};
    EXPECT_EQ(codec.EncodeMethodCall(call), callBytes);
    auto decoded = codec.DecodeMethodCall(callBytes.data(), callBytes.size());
    EXPECT_EQ(decoded->method_name(), "m");
    // Fatal on failure, because the next line dereferences the pointer.
    ASSERT_NE(decoded->arguments(), nullptr);
    EXPECT_EQ(*decoded->arguments(), EncodableValue(int32_t{7}));

    // Arguments absent travel as null and come back absent; a double aligns to the call's start.
    MethodCall bare("ab", nullptr);
    // The parentheses around the expected bytes are needed: the preprocessor would otherwise split
    // the braced list at its commas into extra macro arguments.
    EXPECT_EQ(codec.EncodeMethodCall(bare), (Bytes{0x07, 0x02, 0x61, 0x62, 0x00}));
    EXPECT_EQ(codec.DecodeMethodCall(Bytes{0x07, 0x02, 0x61, 0x62, 0x00}.data(), 5)->arguments(), nullptr);
    // The name takes offsets 0 to 3 and the float64 tag is at 4, so three zero bytes follow and
    // the number starts at 8. Encoding the arguments apart from the name would pad by seven
    // instead.
    MethodCall withDouble("ab", std::make_unique<EncodableValue>(1.0));
    EXPECT_EQ(codec.EncodeMethodCall(withDouble),
              (Bytes{0x07, 0x02, 0x61, 0x62, 0x06, 0, 0, 0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf0, 0x3f}));

    EncodableValue ok("ok");
    // A leading 0x00 marks success and one encoded value follows. With no result given, that value
    // is null, so the envelope is still two bytes long.
    Bytes success = {0x00, 0x07, 0x02, 0x6f, 0x6b};
    EXPECT_EQ(codec.EncodeSuccessEnvelope(&ok), success);
    EXPECT_EQ(codec.EncodeSuccessEnvelope(), (Bytes{0x00, 0x00}));
    auto envelope = codec.DecodeEnvelope(success.data(), success.size());
    EXPECT_EQ(envelope.kind, MethodEnvelope::Kind::Success);
    EXPECT_EQ(envelope.value, ok);

    // A leading 0x01 marks an error, followed by three values: the code "E", the message "msg" and
    // the details, here null. When no message is given, a null takes its place, so the positions
    // stay fixed.
    Bytes error = {0x01, 0x07, 0x01, 0x45, 0x07, 0x03, 0x6d, 0x73, 0x67, 0x00};
    EXPECT_EQ(codec.EncodeErrorEnvelope("E", "msg"), error);
    EXPECT_EQ(codec.EncodeErrorEnvelope("E"), (Bytes{0x01, 0x07, 0x01, 0x45, 0x00, 0x00}));
    envelope = codec.DecodeEnvelope(error.data(), error.size());
    EXPECT_EQ(envelope.kind, MethodEnvelope::Kind::Error);
    EXPECT_EQ(envelope.errorCode, "E");
    EXPECT_EQ(envelope.errorMessage, "msg");
    EXPECT_TRUE(envelope.errorDetails.IsNull());
    // An error envelope may carry a trailing stack trace.
    Bytes withStack = cat({error, {0x07, 0x01, 0x73}});
    EXPECT_EQ(codec.DecodeEnvelope(withStack.data(), withStack.size()).errorCode, "E");

    // A reply of no bytes at all means not implemented, which keeps it apart from a success
    // carrying null.
    EXPECT_EQ(codec.DecodeEnvelope(nullptr, 0).kind, MethodEnvelope::Kind::NotImplemented);
}

TEST(StandardMessageCodec, MalformedMessagesGiveAClearError) {
    // A malformed message and a piece of the error text it must produce. Matching only a piece
    // leaves the rest of the wording free to change.
    struct Bad {
        const char* name;
        Bytes bytes;
        const char* fragment;
    };
    // Well formed except for its depth: 300 lists of one item inside each other around a null,
    // past the limit of 256 levels.
    Bytes deep;
    for (int i = 0; i < 300; ++i) deep.insert(deep.end(), {0x0c, 0x01});
    deep.push_back(0x00);
    // The offsets in the texts can be followed by hand. In 03 01 the int32 payload starts at
    // offset 1 and needs 4 bytes with 1 left; in 07 05 'a' the text starts at offset 2 and needs 5
    // with 1 left. The forged entries announce far more than the message holds, and the decoder
    // has to refuse them by what is left instead of believing the size.
    const std::vector<Bad> bad = {
        {"large-int tag is not supported", {0x05, 0x01, 0x31}, "unknown type tag 5 at offset 0"},
        {"float32 list tag", {0x0e, 0x00}, "unknown type tag 14"},
        {"tag past the table", {0xfe}, "unknown type tag 254"},
        {"truncated int32", {0x03, 0x01}, "message truncated: 4 bytes needed at offset 1, 1 left"},
        {"truncated string", {0x07, 0x05, 'a'}, "message truncated: 5 bytes needed at offset 2, 1 left"},
        {"forged string size", {0x07, 0xff, 0xff, 0xff, 0xff, 0xff}, "message truncated"},
        {"truncated size escape", {0x07, 0xfe, 0x01}, "message truncated: 2 bytes needed at offset 2"},
        {"forged list count", {0x0c, 0xff, 0xff, 0xff, 0xff, 0x7f}, "items announced at offset 0"},
        {"forged map count", {0x0d, 0x03, 0x00, 0x00}, "entries announced at offset 0"},
        {"int32 list without its padding", {0x09, 0x01, 0x00}, "message truncated"},
        {"forged int64 list size", {0x0a, 0xff, 0xff, 0xff, 0xff, 0xff, 0, 0}, "elements of 8 bytes"},
        {"float64 cut short", {0x06, 0, 0, 0, 0, 0, 0, 0, 0x01}, "message truncated"},
        {"bytes after the value", {0x00, 0x00}, "1 bytes left over after the value at offset 1"},
        {"nesting too deep", deep, "nested deeper than 256 levels"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        try {
            StandardMessageCodec::DecodeMessage(b.bytes);
            // Reached only if decoding returned normally. The failure is not fatal, so the
            // remaining entries are still tried.
            ADD_FAILURE() << "decoded";
        } catch (const CodecError& e) {
            // Only CodecError is caught: an exception of another type, say from a huge allocation,
            // would leave the loop and fail the test.
            EXPECT_NE(std::string(e.what()).find(b.fragment), std::string::npos) << e.what();
        }
    }

    const auto& codec = StandardMethodCodec::GetInstance();
    // Missing arguments have to be written as a null byte, as in the call "ab" further up; a call
    // that stops after its name counts as truncated.
    const std::vector<Bad> badCalls = {
        {"empty call", {}, "message truncated"},
        {"name not a string", {0x03, 0x01, 0, 0, 0, 0x00}, "method call name is int32_t, not a string"},
        {"arguments missing", {0x07, 0x01, 'm'}, "message truncated"},
    };
    for (const auto& b : badCalls) {
        SCOPED_TRACE(b.name);
        EXPECT_THROW(codec.DecodeMethodCall(b.bytes.data(), b.bytes.size()), CodecError);
    }
    // In order: an unknown leading byte, an error code that is an int32, an error message that is
    // an int32, a success without its value, and a success with a byte left over.
    const std::vector<Bytes> badEnvelopes = {{0x02},
                                             {0x01, 0x03, 1, 0, 0, 0, 0x00, 0x00},
                                             {0x01, 0x07, 0x01, 'E', 0x03, 1, 0, 0, 0, 0x00},
                                             {0x00},
                                             {0x00, 0x00, 0x00}};
    for (const auto& b : badEnvelopes) EXPECT_THROW(codec.DecodeEnvelope(b.data(), b.size()), CodecError);
}

// Every prefix and many random mutations of a rich message either decode or fail with a
// CodecError; the sanitizer builds show that no read leaves the buffer.
TEST(StandardMessageCodec, TruncatedAndMutatedMessagesNeverOverRead) {
    // Mixes the parts that move the read position in different ways: aligned numbers and typed
    // lists, nested containers, and a text of 300 characters that needs the longer size form.
    EncodableValue rich(EncodableMap{{"list", EncodableList{1.5, int64_t{-9}, std::vector<int32_t>{1, 2, 3}}},
                                     {"bytes", std::vector<uint8_t>{1, 2, 3}},
                                     {"doubles", std::vector<double>{0.5, 2.0}},
                                     {"text", std::string(300, 'x')}});
    const Bytes bytes = StandardMessageCodec::EncodeMessage(rich);
    // The map announces its four entries at the very start and the long text comes last, so a cut
    // at any point leaves something missing. That is why each non-empty prefix must throw, not
    // merely may.
    for (size_t n = 0; n < bytes.size(); ++n) {
        std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        if (n == 0) continue;  // the empty message is null
        EXPECT_THROW(StandardMessageCodec::DecodeMessage(prefix.data(), prefix.size()), CodecError) << n;
    }
    // The fixed seed gives the same mutations on each run, so a failing round can be reproduced.
    std::mt19937 rng(42);
    for (int round = 0; round < 3000; ++round) {
        Bytes mutated = bytes;
        // The three writes may land on the same place, put back the byte that was there or change
        // only payload, so a mutated message can still be valid. The round therefore accepts a
        // decoded value as well as a CodecError; any other exception fails the test.
        for (int k = 0; k < 3; ++k) mutated[rng() % mutated.size()] = static_cast<uint8_t>(rng());
        auto heap = std::make_unique<uint8_t[]>(mutated.size());  // exact-size buffer for the sanitizer
        std::copy(mutated.begin(), mutated.end(), heap.get());
        try {
            StandardMessageCodec::DecodeMessage(heap.get(), mutated.size());
        } catch (const CodecError&) {
        }
    }
}

}  // namespace
