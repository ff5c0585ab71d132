#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "CompactJson.h"

using PlovaCode::CompactJson;
using VornCore::DataMap;

namespace {

// Every byte from 0x01 to 0x7f once, in order: each control character, the quote and the
// backslash take their escapes, the rest stands as it is.
std::string asciiBytes() {
    std::string out;
    for (int c = 1; c < 0x80; ++c) out += static_cast<char>(c);
    return out;
}

}  // namespace

// The writer's output is the library's own dump(), byte for byte, whatever the texts hold.
TEST(CompactJson, WritesTheBytesOfTheLibrarysDump) {
    const std::string records(200000, 'a');
    const std::vector<DataMap> cases = {
        DataMap::object(),
        DataMap::array(),
        DataMap{{"c", "track"}, {"a", "sync"}, {"d", {{"tr", records + ":b:c^"}, {"tid", "41"}}}},
        DataMap{{"text", asciiBytes()}},
        DataMap{{asciiBytes(), "key that needs escapes"}},
        DataMap{{"nul", std::string("a\0b", 3)}, {"del", "\x7f"}, {"slash", "a/b"}},
        DataMap{{"utf8", "caf\xc3\xa9 \xf0\x9f\x98\x80 \xe2\x82\xac"}, {"\xc3\xa9", "key"}},
        DataMap{{"i", -42},
                {"u", std::numeric_limits<uint64_t>::max()},
                {"min", std::numeric_limits<int64_t>::min()}},
        DataMap{{"f", 1.5}, {"big", 1e300}, {"small", 5e-324}, {"neg0", -0.0}, {"third", 1.0 / 3}},
        DataMap{{"t", true}, {"f", false}, {"n", nullptr}},
        DataMap{{"z", 1},
                {"a", 2},
                {"m", {{"y", DataMap::array({1, "x", DataMap::object(), DataMap::array()})}}}},
        DataMap("top-level text"),
        DataMap(7),
    };
    for (const auto& value : cases) {
        EXPECT_EQ(CompactJson::write(value), value.dump()) << value.dump().substr(0, 200);
    }
}

// A text that is not UTF-8 fails as dump() fails, wherever it stands, and a text beside it that
// needs no escapes does not hide it.
TEST(CompactJson, TextThatIsNotUtf8ThrowsTheLibrarysError) {
    for (const DataMap& value : {DataMap{{"v", "bad\xff"}}, DataMap{{"bad\xc3", 1}},
                                 DataMap{{"ok", "plain"}, {"l", {"ok", "\xed\xa0\x80"}}}}) {
        try {
            CompactJson::write(value);
            ADD_FAILURE() << "no error";
        } catch (const DataMap::type_error& e) {
            EXPECT_EQ(e.id, 316);
        }
    }
}
