#pragma once

// Small sets and maps of texts that keep the order their entries were first added in, as the story
// state's flags, id sets and episode records do. They hold a handful of entries, so a lookup walks
// the list.

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace zd {

class InsertionOrderedSet {
public:
    InsertionOrderedSet() = default;
    InsertionOrderedSet(std::initializer_list<std::string> entries) {
        for (const std::string& entry : entries) {
            insert(entry);
        }
    }

    bool contains(const std::string& entry) const {
        return std::find(m_entries.begin(), m_entries.end(), entry) != m_entries.end();
    }
    // False when the entry was there already; it then keeps its place.
    bool insert(std::string entry) {
        if (contains(entry)) {
            return false;
        }
        m_entries.push_back(std::move(entry));
        return true;
    }

    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }
    const std::vector<std::string>& entries() const { return m_entries; }
    // Removes the entry; false when it was not held.
    bool erase(const std::string& entry) {
        const auto it = std::find(m_entries.begin(), m_entries.end(), entry);
        if (it == m_entries.end()) {
            return false;
        }
        m_entries.erase(it);
        return true;
    }

    bool operator==(const InsertionOrderedSet&) const = default;

private:
    std::vector<std::string> m_entries;
};

// Keys are texts unless another key type is given (the world's loadout keys its slots by number).
template <typename V, typename K = std::string> class InsertionOrderedMap {
public:
    using Entry = std::pair<K, V>;

    const V* find(const K& key) const {
        const auto it =
            std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.first == key; });
        return it == m_entries.end() ? nullptr : &it->second;
    }
    bool contains(const K& key) const { return find(key) != nullptr; }
    // Replaces the value of a key already held, in its place; else adds the key at the end.
    void set(const K& key, V value) {
        for (Entry& entry : m_entries) {
            if (entry.first == key) {
                entry.second = std::move(value);
                return;
            }
        }
        m_entries.emplace_back(key, std::move(value));
    }
    // False when the key was not held; the other entries keep their order.
    bool erase(const K& key) {
        const auto it =
            std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.first == key; });
        if (it == m_entries.end()) {
            return false;
        }
        m_entries.erase(it);
        return true;
    }

    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }
    const std::vector<Entry>& entries() const { return m_entries; }

    bool operator==(const InsertionOrderedMap&) const = default;

private:
    std::vector<Entry> m_entries;
};

} // namespace zd
