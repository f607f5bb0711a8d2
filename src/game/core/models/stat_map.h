#pragma once

#include "game/core/models/ordered_hash_map.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zd {

using Json = nlohmann::ordered_json;

// Stat and per-damage-type values keyed by name ("atk", "fire", ...), in insertion order.
// A map holds a handful of entries at most, and units copy dozens of them (one set per stat
// layer), so the entries sit in one flat vector searched in order: one allocation per non-empty
// map instead of a list node and a hash node per key. It behaves like OrderedHashMap: assigning
// to a present key keeps its place, erasing and re-inserting moves it to the end, and equality
// ignores the order. Unlike OrderedHashMap, inserting may move the entries, so a reference or
// iterator into the map is good only until the next insertion or erase.
class StatMap {
public:
    using key_type = std::string;
    using mapped_type = int64_t;
    using value_type = std::pair<std::string, int64_t>;
    using size_type = std::size_t;

private:
    using Entries = std::vector<value_type>;

public:
    using iterator = Entries::iterator;
    using const_iterator = Entries::const_iterator;

    StatMap() = default;
    StatMap(std::initializer_list<value_type> init) {
        for (const auto& entry : init) {
            insert_or_assign(entry.first, entry.second);
        }
    }

    iterator begin() { return m_entries.begin(); }
    iterator end() { return m_entries.end(); }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    const_iterator cbegin() const { return m_entries.cbegin(); }
    const_iterator cend() const { return m_entries.cend(); }

    size_type size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }

    iterator find(std::string_view key) {
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->first == key) {
                return it;
            }
        }
        return m_entries.end();
    }
    const_iterator find(std::string_view key) const { return const_cast<StatMap*>(this)->find(key); }
    bool contains(std::string_view key) const { return find(key) != m_entries.end(); }
    size_type count(std::string_view key) const { return contains(key) ? 1 : 0; }

    // The value of a present key; a missing key throws std::out_of_range.
    int64_t& at(std::string_view key) {
        auto it = find(key);
        if (it == m_entries.end()) {
            throw std::out_of_range("StatMap::at: key not present");
        }
        return it->second;
    }
    const int64_t& at(std::string_view key) const { return const_cast<StatMap*>(this)->at(key); }

    // The value or nullptr.
    int64_t* get(std::string_view key) {
        auto it = find(key);
        return it == m_entries.end() ? nullptr : &it->second;
    }
    const int64_t* get(std::string_view key) const { return const_cast<StatMap*>(this)->get(key); }

    // Inserts 0 at the end when the key is missing.
    int64_t& operator[](std::string_view key) {
        auto it = find(key);
        if (it != m_entries.end()) {
            return it->second;
        }
        return m_entries.emplace_back(std::string(key), 0).second;
    }

    // Replaces the value in place when the key is present, else appends; true when inserted.
    std::pair<iterator, bool> insert_or_assign(std::string_view key, int64_t value) {
        auto it = find(key);
        if (it != m_entries.end()) {
            it->second = value;
            return {it, false};
        }
        m_entries.emplace_back(std::string(key), value);
        return {std::prev(m_entries.end()), true};
    }

    // Inserts only when the key is missing; true when inserted.
    std::pair<iterator, bool> insert(std::string_view key, int64_t value) {
        auto it = find(key);
        if (it != m_entries.end()) {
            return {it, false};
        }
        m_entries.emplace_back(std::string(key), value);
        return {std::prev(m_entries.end()), true};
    }

    size_type erase(std::string_view key) {
        auto it = find(key);
        if (it == m_entries.end()) {
            return 0;
        }
        m_entries.erase(it);
        return 1;
    }
    iterator erase(const_iterator pos) { return m_entries.erase(pos); }

    void clear() { m_entries.clear(); }

    // Same keys with equal values; the order is not compared.
    friend bool operator==(const StatMap& a, const StatMap& b) {
        if (a.size() != b.size()) {
            return false;
        }
        for (const auto& [key, value] : a) {
            const int64_t* other = b.get(key);
            if (other == nullptr || *other != value) {
                return false;
            }
        }
        return true;
    }

private:
    Entries m_entries;
};

// The entry of a key, 0 when absent.
int64_t statOf(const StatMap& map, const std::string& key);

// Adds every entry of layer into result in the layer's order; a key new to the result goes to
// the end.
void addStatsInto(StatMap& result, const StatMap& layer);

// The map with every value multiplied by factor, keys in the same order.
StatMap scaledStats(const StatMap& map, int64_t factor);

// A JSON object of the entries in order.
Json statMapToJson(const StatMap& map);

// Appends name unless the list already holds it.
void appendUnique(std::vector<std::string>& list, const std::string& name);

// Asked hundreds of thousands of times a match, mostly of empty status and ability lists: inline,
// and an empty list is answered without a search.
inline bool listContains(const std::vector<std::string>& list, std::string_view name) {
    if (list.empty()) {
        return false;
    }
    for (const std::string& entry : list) {
        if (entry == name) {
            return true;
        }
    }
    return false;
}

// An id for a record made at run time: prefix, the milliseconds since the epoch, "_", the
// microsecond within that millisecond, and a per-process counter so that two ids made in the
// same microsecond still differ ("bd_1700000000123_456_7").
std::string generateTimeStampedId(std::string_view prefix);

} // namespace zd
