#include "game/core/models/cell_map.h"
#include "game/core/models/ordered_hash_map.h"
#include "game/core/models/position.h"
#include "game/core/models/stat_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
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

// The stat map is a flat stand-in for an OrderedHashMap of the same keys: every step of each
// script leaves both with the same entries in the same order and the same answers.
// Maps keyed by text find their entries through their own open table (TextKeyIndex); they must
// behave exactly like the map on the plain hash table, key for key and in the same order, through
// growth, clashing slots, erasures that move later slots back (round the end of the table too),
// copies and clearing. The keys mix every length the hash reads differently, texts that differ
// in one character only, and the empty text; the fewest keys keep the table small and half full,
// where runs of slots wrap round its end.
TEST(OrderedHashMapTest, TextKeysFollowThePlainHashTableThroughEveryChange) {
    using Plain =
        OrderedHashMap<std::string, int, std::hash<std::string>, std::equal_to<std::string>, HashKeyIndex<std::string>>;
    using Text = OrderedHashMap<std::string, int>;
    const auto sameContents = [](const Plain& a, const Text& b) {
        std::vector<std::pair<std::string, int>> left(a.begin(), a.end());
        std::vector<std::pair<std::string, int>> right(b.begin(), b.end());
        return left == right;
    };
    std::mt19937 random(11);
    for (const int keyCount : {8, 12, 40, 1500}) {
        std::vector<std::string> keys{"", "a", "ab", "abc", "abcd", "abcdefg", "abcdefgh", "abcdefghi"};
        for (int i = 0; static_cast<int>(keys.size()) < keyCount; ++i) {
            keys.push_back("player" + std::to_string(i % 2 + 1) + "_unit_" + std::to_string(i));
            keys.push_back(std::string(static_cast<std::size_t>(i % 40), 'x') + std::to_string(i));
        }
        Plain plain;
        Text text;
        for (int step = 0; step < 20000; ++step) {
            const std::string& key = keys[random() % keys.size()];
            switch (random() % 6) {
            case 0:
            case 1:
                plain.insert_or_assign(key, step);
                text.insert_or_assign(key, step);
                break;
            case 2:
                EXPECT_EQ(plain.insert(key, step).second, text.insert(key, step).second);
                break;
            case 3:
                ASSERT_EQ(plain.erase(key), text.erase(key)) << key;
                break;
            case 4:
                plain[key] += 1;
                text[key] += 1;
                break;
            default:
                if (!text.empty()) {
                    // The entry's own key names it: the look-up key dies with the entry.
                    plain.erase(plain.begin()->first);
                    text.erase(text.begin()->first);
                }
                break;
            }
            const int* want = plain.get(key);
            const int* got = text.get(key);
            ASSERT_EQ(want == nullptr, got == nullptr) << keyCount << " keys, step " << step << ": " << key;
            if (want != nullptr) {
                ASSERT_EQ(*want, *got) << key;
            }
        }
        ASSERT_EQ(plain.size(), text.size());
        EXPECT_TRUE(sameContents(plain, text)) << keyCount << " keys";
        for (const auto& key : keys) {
            ASSERT_EQ(plain.contains(key), text.contains(key)) << keyCount << " keys: " << key;
        }

        // A copy finds every entry of its own; clearing it leaves the original whole.
        Text copy = text;
        for (const auto& [key, value] : text) {
            ASSERT_NE(copy.get(key), nullptr) << key;
            EXPECT_NE(copy.find(key), text.find(key));
        }
        copy.clear();
        EXPECT_FALSE(copy.contains(keys.front()));
        EXPECT_TRUE(copy.insert("again", 1).second);
        EXPECT_EQ(copy.at("again"), 1);
        EXPECT_TRUE(sameContents(plain, text));
        EXPECT_THROW(text.at("never a key"), std::out_of_range);
    }
}

// A text key hashed beforehand finds, reads and writes exactly what the plain key does: the same
// entry or none, and a write through it leaves the map as the plain write does, with an entry the
// plain key then finds (so the stored hash is the key's own).
TEST(OrderedHashMapTest, HashedKeysAnswerAsThePlainKeys) {
    using Text = OrderedHashMap<std::string, int>;
    std::vector<std::string> many;
    for (int i = 0; i < 100; ++i) {
        many.push_back("player" + std::to_string(i % 2 + 1) + "_unit_" + std::to_string(i));
    }
    struct Case {
        const char* name;
        std::vector<std::string> inserted;
        std::vector<std::string> erased;
        std::vector<std::string> reinserted;
        std::string key;
    };
    const std::vector<Case> cases{
        {"empty map", {}, {}, {}, "player1_unit_0"},
        {"present", {"a", "player1_unit_7", "b"}, {}, {}, "player1_unit_7"},
        {"absent", {"a", "player1_unit_7", "b"}, {}, {}, "player1_unit_8"},
        {"empty text present", {"", "a"}, {}, {}, ""},
        {"empty text absent", {"a"}, {}, {}, ""},
        {"erased", {"a", "player1_unit_7", "b"}, {"player1_unit_7"}, {}, "player1_unit_7"},
        {"erased and re-inserted", {"a", "player1_unit_7", "b"}, {"player1_unit_7"}, {"player1_unit_7"},
         "player1_unit_7"},
        {"entered before the table grew", many, {}, {}, many.front()},
        {"entered after the table grew", many, {}, {}, many.back()},
        {"absent from a grown table", many, {}, {}, "player1_unit_100"},
        {"erased from a grown table", many, {many[3], many[40]}, {}, many[40]},
        {"re-inserted into a grown table", many, {many[3], many[40]}, {many[40]}, many[40]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Text map;
        int value = 0;
        for (const auto& key : c.inserted) {
            map.insert_or_assign(key, ++value);
        }
        for (const auto& key : c.erased) {
            map.erase(key);
        }
        for (const auto& key : c.reinserted) {
            map.insert_or_assign(key, ++value);
        }
        const HashedKey hashed(c.key);
        const Text& constMap = map;
        EXPECT_EQ(map.get(hashed), map.get(c.key));
        EXPECT_EQ(constMap.get(hashed), constMap.get(c.key));
        EXPECT_EQ(map.contains(hashed), map.contains(c.key));
        EXPECT_TRUE(map.find(hashed) == map.find(c.key));
        EXPECT_TRUE(constMap.find(hashed) == constMap.find(c.key));

        Text byPlain = map;
        Text byHashed = map;
        EXPECT_EQ(byHashed.insert_or_assign(hashed, -1).second, byPlain.insert_or_assign(c.key, -1).second);
        EXPECT_EQ(keysOf(byHashed), keysOf(byPlain));
        ASSERT_NE(byHashed.get(c.key), nullptr);
        EXPECT_EQ(*byHashed.get(c.key), -1);
        EXPECT_EQ(byHashed, byPlain);

        Text byPlainIndex = map;
        Text byHashedIndex = map;
        byHashedIndex[hashed] += 5;
        byPlainIndex[c.key] += 5;
        EXPECT_EQ(keysOf(byHashedIndex), keysOf(byPlainIndex));
        ASSERT_NE(byHashedIndex.get(c.key), nullptr);
        EXPECT_EQ(*byHashedIndex.get(c.key), *byPlainIndex.get(c.key));
        // The entry written through the hashed key is erased, and found no more, by the plain one.
        EXPECT_EQ(byHashedIndex.erase(c.key), 1u);
        EXPECT_FALSE(byHashedIndex.contains(hashed));
    }
}

TEST(StatMapTest, FollowsOrderedHashMapStepByStep) {
    enum class Op { assign, insert, add, erase, clear };
    struct Step {
        Op op;
        std::string key;
        int64_t value;
    };
    const std::vector<std::vector<Step>> scripts = {
        {{Op::assign, "atk", 2}, {Op::assign, "def", 1}, {Op::assign, "atk", 5}},
        {{Op::insert, "fire", 1}, {Op::insert, "fire", 9}, {Op::add, "ice", 3}, {Op::add, "fire", -1}},
        {{Op::assign, "a", 1}, {Op::assign, "b", 2}, {Op::erase, "a", 0}, {Op::assign, "a", 3}, {Op::erase, "x", 0}},
        {{Op::add, "slash", 1}, {Op::clear, "", 0}, {Op::add, "stab", 2}, {Op::add, "slash", 4}},
        {{Op::assign, "unit_with_a_long_instance_id_0001", 7},
         {Op::assign, "k1", 1},
         {Op::assign, "k2", 2},
         {Op::assign, "k3", 3},
         {Op::assign, "k4", 4},
         {Op::erase, "k2", 0},
         {Op::add, "k5", 5},
         {Op::add, "unit_with_a_long_instance_id_0001", 1}},
    };
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        StatMap flat;
        OrderedHashMap<std::string, int64_t> reference;
        for (const Step& step : scripts[i]) {
            switch (step.op) {
            case Op::assign:
                EXPECT_EQ(flat.insert_or_assign(step.key, step.value).second,
                          reference.insert_or_assign(step.key, step.value).second);
                break;
            case Op::insert:
                EXPECT_EQ(flat.insert(step.key, step.value).second, reference.insert(step.key, step.value).second);
                break;
            case Op::add:
                flat[step.key] += step.value;
                reference[step.key] += step.value;
                break;
            case Op::erase:
                EXPECT_EQ(flat.erase(step.key), reference.erase(step.key));
                break;
            case Op::clear:
                flat.clear();
                reference.clear();
                break;
            }
            std::vector<std::pair<std::string, int64_t>> expected(reference.begin(), reference.end());
            std::vector<std::pair<std::string, int64_t>> actual(flat.begin(), flat.end());
            ASSERT_EQ(actual, expected) << "script " << i << " after key " << step.key;
            EXPECT_EQ(flat.contains(step.key), reference.contains(step.key));
            EXPECT_EQ(statOf(flat, step.key), reference.contains(step.key) ? reference.at(step.key) : 0);
        }
        const StatMap copy = flat;
        EXPECT_EQ(copy, flat) << "script " << i;
    }
}

TEST(StatMapTest, EqualityIgnoresOrderAndMissingKeysThrow) {
    const StatMap a{{"x", 1}, {"y", 2}};
    EXPECT_EQ(a, (StatMap{{"y", 2}, {"x", 1}}));
    EXPECT_NE(a, (StatMap{{"x", 1}, {"y", 3}}));
    EXPECT_NE(a, (StatMap{{"x", 1}}));
    EXPECT_NE(a, (StatMap{{"x", 1}, {"z", 2}}));
    EXPECT_EQ((StatMap{{"x", 1}, {"x", 4}}), (StatMap{{"x", 4}})) << "a repeated key keeps the last value";
    EXPECT_EQ(a.get("z"), nullptr);
    EXPECT_THROW(static_cast<void>(a.at("z")), std::out_of_range);
    EXPECT_EQ(a.at("y"), 2);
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

// The board's maps find a cell through a flat slot, or a hash table off the square; either way
// they must behave exactly like the plain ordered map, cell for cell and in the same order.
TEST(CellMapTest, FollowsTheOrderedMapThroughInsertsErasesAndCopies) {
    OrderedHashMap<Position, int> plain;
    CellMap<int> cells;
    std::mt19937 random(7);
    // Cells of the square, next to it (negative, past the grid) and far off it.
    const auto anyCell = [&random]() {
        const int row = static_cast<int>(random() % 40) - 4;
        const int col = static_cast<int>(random() % 40) - 4;
        return Position(row, col);
    };
    const auto sameContents = [](const OrderedHashMap<Position, int>& a, const CellMap<int>& b) {
        std::vector<std::pair<Position, int>> left(a.begin(), a.end());
        std::vector<std::pair<Position, int>> right(b.begin(), b.end());
        return left == right;
    };
    for (int step = 0; step < 3000; ++step) {
        const Position cell = anyCell();
        switch (random() % 5) {
        case 0:
            plain.insert_or_assign(cell, step);
            cells.insert_or_assign(cell, step);
            break;
        case 1:
            EXPECT_EQ(plain.insert(cell, step).second, cells.insert(cell, step).second);
            break;
        case 2:
            EXPECT_EQ(plain.erase(cell), cells.erase(cell));
            break;
        case 3:
            plain[cell] += 1;
            cells[cell] += 1;
            break;
        default:
            if (!cells.empty()) {
                // The entry's own key names it: the look-up key dies with the entry.
                plain.erase(plain.begin()->first);
                cells.erase(cells.begin()->first);
            }
            break;
        }
        const int* want = plain.get(cell);
        const int* got = cells.get(cell);
        ASSERT_EQ(want == nullptr, got == nullptr) << cell;
        if (want != nullptr) {
            EXPECT_EQ(*want, *got);
        }
        EXPECT_EQ(plain.contains(cell), cells.contains(cell));
    }
    EXPECT_EQ(plain.size(), cells.size());
    EXPECT_TRUE(sameContents(plain, cells));

    // A copy finds its own entries and changes apart from the original.
    CellMap<int> copy = cells;
    const Position first = copy.begin()->first;
    copy.at(first) = -1;
    EXPECT_NE(cells.at(first), -1);
    EXPECT_EQ(copy.find(first), copy.begin());
    copy.clear();
    EXPECT_FALSE(copy.contains(first));
    EXPECT_TRUE(sameContents(plain, cells));
    EXPECT_THROW(copy.at(Position(40, 40)), std::out_of_range);
}

} // namespace
} // namespace zd
