#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zd {

// A small map from text keys that keeps and iterates in insertion order: maps read from card
// JSON keep the key order of the document. Lookups are linear; these maps hold a handful of
// entries (stat names, damage types, positions).
template <typename V> class OrderedStringMap {
public:
    using value_type = std::pair<std::string, V>;

    OrderedStringMap() = default;
    OrderedStringMap(std::initializer_list<value_type> init) {
        for (const auto& entry : init) {
            set(entry.first, entry.second);
        }
    }

    // Inserts at the end, or replaces the value of a key already present (keeping its place).
    void set(std::string key, V value) {
        if (V* existing = find(key)) {
            *existing = std::move(value);
            return;
        }
        m_entries.emplace_back(std::move(key), std::move(value));
    }

    const V* find(std::string_view key) const {
        for (const auto& entry : m_entries) {
            if (entry.first == key) {
                return &entry.second;
            }
        }
        return nullptr;
    }
    V* find(std::string_view key) { return const_cast<V*>(std::as_const(*this).find(key)); }
    bool contains(std::string_view key) const { return find(key) != nullptr; }

    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }
    const std::vector<value_type>& entries() const { return m_entries; }

    bool operator==(const OrderedStringMap&) const = default;

private:
    std::vector<value_type> m_entries;
};

} // namespace zd
