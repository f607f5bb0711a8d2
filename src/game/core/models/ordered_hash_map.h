#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zd {

// How an OrderedHashMap finds the entry of a key: by a hash table. find answers a pointer to the
// stored entry, or null.
template <typename K, typename Hash = std::hash<K>, typename KeyEqual = std::equal_to<K>> struct HashKeyIndex {
    template <typename Entry> class Table {
    public:
        Entry* find(const K& key) {
            auto it = m_map.find(key);
            return it == m_map.end() ? nullptr : &it->second;
        }
        void emplace(const K& key, Entry entry) { m_map.emplace(key, entry); }
        void erase(const K& key) { m_map.erase(key); }
        void clear() { m_map.clear(); }
        void reserve(std::size_t count) { m_map.reserve(count); }

    private:
        std::unordered_map<K, Entry, Hash, KeyEqual> m_map;
    };
};

// How an OrderedHashMap keyed by text finds the entry of a key: by an open table of slots, each
// holding the key's hash and the entry (a list iterator, whose key the entry itself holds), probed
// one slot after another and kept at most half full. Units, snapshots and sightings are looked up
// by their ids many times a move; a slot costs neither a node nor a second copy of the key, and
// a look-up hashes the id a word at a time and compares it only where the hashes agree. Which
// table finds an entry never changes the order the map walks in.
struct TextKeyIndex {
    // A 64-bit hash of the text, never 0 (0 marks a free slot); the same on every run.
    static uint64_t hashOf(std::string_view text) {
        constexpr uint64_t kStep = 0x9E3779B97F4A7C15ULL;
        constexpr uint64_t kMix = 0xBF58476D1CE4E5B9ULL;
        const char* at = text.data();
        std::size_t left = text.size();
        uint64_t hash = kStep ^ (static_cast<uint64_t>(left) * kMix);
        const auto word = [](const char* from) {
            uint64_t value = 0;
            std::memcpy(&value, from, sizeof value);
            return value;
        };
        const auto add = [&hash](uint64_t value) {
            hash = (hash ^ value) * kMix;
            hash ^= hash >> 29;
        };
        if (left >= 8) {
            while (left > 8) {
                add(word(at));
                at += 8;
                left -= 8;
            }
            // The last word ends where the text ends, overlapping the one before.
            add(word(text.data() + text.size() - 8));
        } else if (left >= 4) {
            uint32_t first = 0;
            uint32_t last = 0;
            std::memcpy(&first, at, sizeof first);
            std::memcpy(&last, at + left - 4, sizeof last);
            add((static_cast<uint64_t>(first) << 32) | last);
        } else if (left > 0) {
            const auto byte = [at](std::size_t i) { return static_cast<uint64_t>(static_cast<unsigned char>(at[i])); };
            add((byte(0) << 16) | (byte(left / 2) << 8) | byte(left - 1));
        }
        hash ^= hash >> 32;
        hash *= 0xD6E8FEB86659FD93ULL;
        hash ^= hash >> 32;
        // The top bit marks a slot in use; the low bits, which pick the slot, keep their spread.
        return hash | (uint64_t{1} << 63);
    }

    // A text and its hash, worked out once for looking the same id up in several maps. It refers
    // to the text, which must outlive it.
    class Key {
    public:
        explicit Key(const std::string& text) : m_text(text), m_hash(hashOf(text)) {}
        explicit Key(std::string&&) = delete;
        const std::string& text() const { return m_text; }
        uint64_t hash() const { return m_hash; }

    private:
        const std::string& m_text;
        uint64_t m_hash;
    };

    template <typename Entry> class Table {
    public:
        Entry* find(const std::string& key) { return find(key, hashOf(key)); }
        // hash is hashOf(key).
        Entry* find(const std::string& key, uint64_t hash) {
            if (m_slots.empty()) {
                return nullptr;
            }
            for (std::size_t at = hash & mask();; at = (at + 1) & mask()) {
                Slot& slot = m_slots[at];
                if (slot.hash == 0) {
                    return nullptr;
                }
                if (slot.hash == hash && sameKey(slot.entry->first, key)) {
                    return &slot.entry;
                }
            }
        }
        // The key is not in the table yet.
        void emplace(const std::string& key, Entry entry) { emplace(key, hashOf(key), entry); }
        void emplace(const std::string& /*key*/, uint64_t hash, Entry entry) {
            if ((m_count + 1) * 2 > m_slots.size()) {
                grow(m_slots.empty() ? kFirstCapacity : m_slots.size() * 2);
            }
            place(hash, entry);
            ++m_count;
        }
        void erase(const std::string& key) {
            if (m_slots.empty()) {
                return;
            }
            const uint64_t hash = hashOf(key);
            std::size_t hole = hash & mask();
            while (m_slots[hole].hash != hash || !sameKey(m_slots[hole].entry->first, key)) {
                if (m_slots[hole].hash == 0) {
                    return;
                }
                hole = (hole + 1) & mask();
            }
            // The slots after the hole that could sit in it move back, so that no probe meets a
            // free slot before its key.
            for (std::size_t next = (hole + 1) & mask(); m_slots[next].hash != 0; next = (next + 1) & mask()) {
                const std::size_t home = m_slots[next].hash & mask();
                const bool movesBack = hole <= next ? (home <= hole || home > next) : (home <= hole && home > next);
                if (movesBack) {
                    m_slots[hole] = m_slots[next];
                    hole = next;
                }
            }
            m_slots[hole] = Slot{};
            --m_count;
        }
        void clear() {
            std::fill(m_slots.begin(), m_slots.end(), Slot{});
            m_count = 0;
        }
        void reserve(std::size_t count) {
            std::size_t capacity = m_slots.empty() ? kFirstCapacity : m_slots.size();
            while (capacity < count * 2) {
                capacity *= 2;
            }
            if (capacity > m_slots.size()) {
                grow(capacity);
            }
        }

    private:
        static constexpr std::size_t kFirstCapacity = 16;
        struct Slot {
            uint64_t hash = 0;
            Entry entry{};
        };

        static bool sameKey(const std::string& a, const std::string& b) {
            return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
        }
        std::size_t mask() const { return m_slots.size() - 1; }
        void place(uint64_t hash, Entry entry) {
            std::size_t at = hash & mask();
            while (m_slots[at].hash != 0) {
                at = (at + 1) & mask();
            }
            m_slots[at] = Slot{hash, entry};
        }
        void grow(std::size_t capacity) {
            std::vector<Slot> old(capacity);
            old.swap(m_slots);
            for (const Slot& slot : old) {
                if (slot.hash != 0) {
                    place(slot.hash, slot.entry);
                }
            }
        }

        std::vector<Slot> m_slots;
        std::size_t m_count = 0;
    };
};

// A text key whose hash is worked out once: a text-keyed OrderedHashMap's find, contains, get,
// operator[] and insert_or_assign take one, so an id looked up in several maps is hashed once.
using HashedKey = TextKeyIndex::Key;

// The index an OrderedHashMap uses unless given one: TextKeyIndex for text keys with the plain
// hash and equality, HashKeyIndex for every other key.
template <typename K, typename Hash, typename KeyEqual> struct DefaultKeyIndex {
    using type = HashKeyIndex<K, Hash, KeyEqual>;
};
template <> struct DefaultKeyIndex<std::string, std::hash<std::string>, std::equal_to<std::string>> {
    using type = TextKeyIndex;
};

// A hash map that iterates in insertion order. Board cells, units by cell and the like are
// walked in the order they were entered, and both sides of a networked match must walk them
// the same way, so a plain unordered_map will not do. Assigning to a key that is already
// present keeps the key's original place; erasing and re-inserting moves it to the end.
// The index says how a key's entry is found (DefaultKeyIndex unless given); it never changes the
// order.
template <typename K, typename V, typename Hash = std::hash<K>, typename KeyEqual = std::equal_to<K>,
          typename Index = typename DefaultKeyIndex<K, Hash, KeyEqual>::type>
class OrderedHashMap {
public:
    using key_type = K;
    using mapped_type = V;
    using value_type = std::pair<const K, V>;
    using size_type = std::size_t;

private:
    using List = std::list<value_type>;

public:
    using iterator = typename List::iterator;
    using const_iterator = typename List::const_iterator;

    OrderedHashMap() = default;
    OrderedHashMap(std::initializer_list<value_type> init) {
        for (const auto& entry : init) {
            insert_or_assign(entry.first, entry.second);
        }
    }
    OrderedHashMap(const OrderedHashMap& other) : m_entries(other.m_entries) { reindex(); }
    OrderedHashMap(OrderedHashMap&& other) noexcept = default;
    OrderedHashMap& operator=(const OrderedHashMap& other) {
        if (this != &other) {
            // Keys are const, so the entries are rebuilt rather than assigned one by one.
            m_entries = List(other.m_entries);
            reindex();
        }
        return *this;
    }
    OrderedHashMap& operator=(OrderedHashMap&& other) noexcept = default;

    iterator begin() { return m_entries.begin(); }
    iterator end() { return m_entries.end(); }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    const_iterator cbegin() const { return m_entries.cbegin(); }
    const_iterator cend() const { return m_entries.cend(); }

    size_type size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }

    iterator find(const K& key) {
        iterator* it = m_index.find(key);
        return it == nullptr ? m_entries.end() : *it;
    }
    const_iterator find(const K& key) const { return const_cast<OrderedHashMap*>(this)->find(key); }
    bool contains(const K& key) const { return const_cast<OrderedHashMap*>(this)->m_index.find(key) != nullptr; }
    size_type count(const K& key) const { return contains(key) ? 1 : 0; }

    // The value of a present key; a missing key throws std::out_of_range.
    V& at(const K& key) {
        iterator* it = m_index.find(key);
        if (it == nullptr) {
            throw std::out_of_range("OrderedHashMap::at: key not present");
        }
        return (*it)->second;
    }
    const V& at(const K& key) const { return const_cast<OrderedHashMap*>(this)->at(key); }

    // The value or nullptr, for the common "look the cell up" case.
    V* get(const K& key) {
        iterator* it = m_index.find(key);
        return it == nullptr ? nullptr : &(*it)->second;
    }
    const V* get(const K& key) const { return const_cast<OrderedHashMap*>(this)->get(key); }

    // Inserts a default value at the end when the key is missing.
    V& operator[](const K& key) {
        if (iterator* it = m_index.find(key)) {
            return (*it)->second;
        }
        return emplaceBack(key, V{})->second;
    }

    // Replaces the value in place when the key is present, else appends; true when inserted.
    template <typename M> std::pair<iterator, bool> insert_or_assign(const K& key, M&& value) {
        if (iterator* it = m_index.find(key)) {
            (*it)->second = std::forward<M>(value);
            return {*it, false};
        }
        return {emplaceBack(key, std::forward<M>(value)), true};
    }

    // The same look-ups for a text key hashed beforehand.
    iterator find(const HashedKey& key)
        requires std::is_same_v<Index, TextKeyIndex>
    {
        iterator* it = m_index.find(key.text(), key.hash());
        return it == nullptr ? m_entries.end() : *it;
    }
    const_iterator find(const HashedKey& key) const
        requires std::is_same_v<Index, TextKeyIndex>
    {
        return const_cast<OrderedHashMap*>(this)->find(key);
    }
    bool contains(const HashedKey& key) const
        requires std::is_same_v<Index, TextKeyIndex>
    {
        return const_cast<OrderedHashMap*>(this)->m_index.find(key.text(), key.hash()) != nullptr;
    }
    V* get(const HashedKey& key)
        requires std::is_same_v<Index, TextKeyIndex>
    {
        iterator* it = m_index.find(key.text(), key.hash());
        return it == nullptr ? nullptr : &(*it)->second;
    }
    const V* get(const HashedKey& key) const
        requires std::is_same_v<Index, TextKeyIndex>
    {
        return const_cast<OrderedHashMap*>(this)->get(key);
    }
    V& operator[](const HashedKey& key)
        requires std::is_same_v<Index, TextKeyIndex>
    {
        if (iterator* it = m_index.find(key.text(), key.hash())) {
            return (*it)->second;
        }
        return emplaceBack(key, V{})->second;
    }
    template <typename M>
    std::pair<iterator, bool> insert_or_assign(const HashedKey& key, M&& value)
        requires std::is_same_v<Index, TextKeyIndex>
    {
        if (iterator* it = m_index.find(key.text(), key.hash())) {
            (*it)->second = std::forward<M>(value);
            return {*it, false};
        }
        return {emplaceBack(key, std::forward<M>(value)), true};
    }

    // Inserts only when the key is missing; true when inserted.
    template <typename M> std::pair<iterator, bool> insert(const K& key, M&& value) {
        if (iterator* it = m_index.find(key)) {
            return {*it, false};
        }
        return {emplaceBack(key, std::forward<M>(value)), true};
    }

    size_type erase(const K& key) {
        iterator* it = m_index.find(key);
        if (it == nullptr) {
            return 0;
        }
        // The key may be the entry's own, so the entry goes last.
        const iterator entry = *it;
        m_index.erase(key);
        m_entries.erase(entry);
        return 1;
    }
    iterator erase(const_iterator pos) {
        m_index.erase(pos->first);
        return m_entries.erase(pos);
    }

    void clear() {
        m_entries.clear();
        m_index.clear();
    }

    // Same keys with equal values; the order is not compared, as with the maps it stands for.
    friend bool operator==(const OrderedHashMap& a, const OrderedHashMap& b) {
        if (a.size() != b.size()) {
            return false;
        }
        for (const auto& [key, value] : a) {
            const V* other = b.get(key);
            if (other == nullptr || !(*other == value)) {
                return false;
            }
        }
        return true;
    }

private:
    template <typename M> iterator emplaceBack(const K& key, M&& value) {
        m_entries.emplace_back(key, std::forward<M>(value));
        auto last = std::prev(m_entries.end());
        m_index.emplace(key, last);
        return last;
    }

    template <typename M> iterator emplaceBack(const HashedKey& key, M&& value) {
        m_entries.emplace_back(key.text(), std::forward<M>(value));
        auto last = std::prev(m_entries.end());
        m_index.emplace(last->first, key.hash(), last);
        return last;
    }

    void reindex() {
        m_index.clear();
        m_index.reserve(m_entries.size());
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            m_index.emplace(it->first, it);
        }
    }

    List m_entries;
    typename Index::template Table<iterator> m_index;
};

// A hash set that iterates in insertion order (fog sets, vision sets).
template <typename T, typename Hash = std::hash<T>, typename KeyEqual = std::equal_to<T>> class OrderedHashSet {
    struct Empty {
        bool operator==(const Empty&) const { return true; }
    };
    using Map = OrderedHashMap<T, Empty, Hash, KeyEqual>;

public:
    class const_iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        explicit const_iterator(typename Map::const_iterator it) : m_it(it) {}
        reference operator*() const { return m_it->first; }
        pointer operator->() const { return &m_it->first; }
        const_iterator& operator++() {
            ++m_it;
            return *this;
        }
        const_iterator operator++(int) {
            auto copy = *this;
            ++m_it;
            return copy;
        }
        const_iterator& operator--() {
            --m_it;
            return *this;
        }
        const_iterator operator--(int) {
            auto copy = *this;
            --m_it;
            return copy;
        }
        bool operator==(const const_iterator& other) const { return m_it == other.m_it; }

    private:
        typename Map::const_iterator m_it;
    };
    using iterator = const_iterator;
    using value_type = T;
    using size_type = std::size_t;

    OrderedHashSet() = default;
    OrderedHashSet(std::initializer_list<T> init) {
        for (const auto& value : init) {
            insert(value);
        }
    }

    const_iterator begin() const { return const_iterator(m_map.begin()); }
    const_iterator end() const { return const_iterator(m_map.end()); }
    size_type size() const { return m_map.size(); }
    bool empty() const { return m_map.empty(); }
    bool contains(const T& value) const { return m_map.contains(value); }
    size_type count(const T& value) const { return m_map.count(value); }
    // Appends a value that is not there yet; true when it was added.
    bool insert(const T& value) { return m_map.insert(value, Empty{}).second; }
    size_type erase(const T& value) { return m_map.erase(value); }
    void clear() { m_map.clear(); }

    friend bool operator==(const OrderedHashSet& a, const OrderedHashSet& b) { return a.m_map == b.m_map; }

private:
    Map m_map;
};

} // namespace zd
