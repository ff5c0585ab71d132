#include <gtest/gtest.h>

#include <string>

#include "core/vitals/track/MapText.h"

using namespace VornCore;

// The tracking log lines' text of a message: keys in the map's order, nested maps and lists in
// the same form, texts as they are, other values as the library writes them.
TEST(MapTextTest, AMessageIsWrittenInItsOwnOrderWithNestedMapsAndLists) {
    const std::string batch(50000, 'r');
    const struct {
        DataMap value;
        std::string text;
    } cases[] = {
        {DataMap::parse(R"({"z":"last","a":{"n":1,"t":true,"x":null},"m":[1,"two",[3],{}],"f":1.5,"e":""})"),
         "{z=last, a={n=1, t=true, x=null}, m=[1, two, [3], {}], f=1.5, e=}"},
        {DataMap::parse(R"({"d":{"tr":")" + batch + R"(","tid":7}})"), "{d={tr=" + batch + ", tid=7}}"},
        {DataMap::parse(R"([])"), "[]"},
        {DataMap("text, as it is"), "text, as it is"},
        {DataMap(), "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(mapText(c.value), c.text);
}
