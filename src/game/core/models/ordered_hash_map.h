#pragma once

#include <cstddef>
#include <functional>
#include <iterator>
#include <list>
#include <stdexcept>
#include <unordered_map>
#include <utility>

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

// A hash map that iterates in insertion order. Board cells, units by cell and the like are
// walked in the order they were entered, and both sides of a networked match must walk them
// the same way, so a plain unordered_map will not do. Assigning to a key that is already
// present keeps the key's original place; erasing and re-inserting moves it to the end.
// The index says how a key's entry is found (HashKeyIndex unless given); it never changes the
// order.
template <typename K, typename V, typename Hash = std::hash<K>, typename KeyEqual = std::equal_to<K>,
          typename Index = HashKeyIndex<K, Hash, KeyEqual>>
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
