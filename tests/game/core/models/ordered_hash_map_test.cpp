#include "game/core/models/ordered_hash_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zd {
namespace {

template <typename Map> std::vector<std::string> keysOf(const Map& map) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : map) {
        keys.push_back(key);
    }
    return keys;
}

TEST(OrderedHashMapTest, KeepsInsertionOrderAndPlaceOnReassign) {
    OrderedHashMap<std::string, int> map;
    map.insert_or_assign("c", 1);
    map.insert_or_assign("a", 2);
    map["b"] = 3;
    map.insert_or_assign("c", 9);
    EXPECT_EQ(keysOf(map), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(map.at("c"), 9);
    EXPECT_FALSE(map.insert("a", 7).second);
    EXPECT_EQ(map.at("a"), 2);

    map.erase("c");
    map["c"] = 4;
    EXPECT_EQ(keysOf(map), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(map.get("missing"), nullptr);
    EXPECT_THROW(map.at("missing"), std::out_of_range);
}

TEST(OrderedHashMapTest, CopiesAreIndependent) {
    OrderedHashMap<std::string, int> original{{"x", 1}, {"y", 2}};
    OrderedHashMap<std::string, int> copy = original;
    copy["x"] = 5;
    copy.erase("y");
    EXPECT_EQ(original.at("x"), 1);
    EXPECT_TRUE(original.contains("y"));
    EXPECT_EQ(copy.size(), 1u);

    OrderedHashMap<std::string, int> assigned;
    assigned = original;
    original.clear();
    EXPECT_EQ(keysOf(assigned), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(*assigned.get("y"), 2);

    OrderedHashMap<std::string, int> moved = std::move(assigned);
    EXPECT_EQ(*moved.get("x"), 1);
    EXPECT_EQ(moved.find("y")->second, 2);
}

TEST(OrderedHashMapTest, EqualityIgnoresOrder) {
    OrderedHashMap<std::string, int> a{{"x", 1}, {"y", 2}};
    OrderedHashMap<std::string, int> b{{"y", 2}, {"x", 1}};
    EXPECT_EQ(a, b);
    b["y"] = 3;
    EXPECT_NE(a, b);
}

TEST(OrderedHashSetTest, InsertsOnceInOrder) {
    OrderedHashSet<int> set;
    EXPECT_TRUE(set.insert(3));
    EXPECT_TRUE(set.insert(1));
    EXPECT_FALSE(set.insert(3));
    EXPECT_EQ(std::vector<int>(set.begin(), set.end()), (std::vector<int>{3, 1}));
    set.erase(3);
    set.insert(3);
    EXPECT_EQ(std::vector<int>(set.begin(), set.end()), (std::vector<int>{1, 3}));
}

} // namespace
} // namespace zd
