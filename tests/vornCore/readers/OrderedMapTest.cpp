/*
 * Checks that OrderedMap iterates in order of first insertion while its key lookups stay correct
 * through replacement, erasure, copying and moving. The keys helper turns the iteration order into
 * a vector, so a test can compare it in one step.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/utils/OrderedMap.h"

using namespace VornCore;

namespace {
std::vector<std::string> keys(const OrderedMap<std::string, int>& m) {
    std::vector<std::string> out;
    for (const auto& [k, v] : m) out.push_back(k);
    return out;
}
}  // namespace

TEST(OrderedMapTest, KeepsFirstInsertionOrderAndReplacesInPlace) {
    OrderedMap<std::string, int> m;
    m.put("b", 1);
    m.put("a", 2);
    m["c"] = 3;
    m.put("b", 10);  // stays first
    m["a"] = 20;
    EXPECT_EQ(keys(m), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(m.at("b"), 10);
    EXPECT_EQ(*m.find("a"), 20);

    EXPECT_TRUE(m.erase("b"));
    EXPECT_FALSE(m.erase("b"));
    m.put("b", 5);  // a new entry goes last
    EXPECT_EQ(keys(m), (std::vector<std::string>{"a", "c", "b"}));
    EXPECT_FALSE(m.contains("x"));
    // A missing key gives a null pointer from find but an exception from at.
    EXPECT_EQ(m.find("x"), nullptr);
    EXPECT_THROW((void)m.at("x"), std::out_of_range);
}

TEST(OrderedMapTest, CopiesAreIndependentAndCompareByOrder) {
    OrderedMap<std::string, int> m{{"x", 1}, {"y", 2}};
    OrderedMap<std::string, int> copy = m;
    copy.put("x", 9);
    EXPECT_EQ(m.at("x"), 1);
    EXPECT_NE(m, copy);

    OrderedMap<std::string, int> reordered{{"y", 2}, {"x", 1}};
    EXPECT_NE(m, reordered);  // same entries, other order
    EXPECT_EQ(m, (OrderedMap<std::string, int>{{"x", 1}, {"y", 2}}));

    OrderedMap<std::string, int> moved = std::move(copy);
    // Writing to and searching the moved-to map shows that its lookups survived the move along
    // with the order.
    moved.put("z", 3);
    EXPECT_EQ(keys(moved), (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(*moved.find("y"), 2);
}
