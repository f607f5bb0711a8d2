#pragma once

// The cards the player owns: card id to copies, in the order the ids first came. The world map
// keeps it inside its save and changes it through shops, alchemy, duel loot and objects; the story
// deck builder limits decks to it. A mutable record, saved by its holder.

#include "game/story/insertion_ordered.h"
#include "models/json_value.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace zd {

class CardCollection {
public:
    // Card id to copies. add and setCount never leave an entry of 0 or fewer copies; a collection
    // read from JSON keeps the counts it held.
    InsertionOrderedMap<int64_t> cards;

    // The starting collection: 18 entries, 69 cards, champion, castle and relic first.
    static CardCollection fresh();
    // {"cards": {id: count}}; "cards" absent or null is an empty collection, each count cut to its
    // integer part and kept as read, also 0 or below. Throws StoryScriptError naming the path when
    // "cards" is not an object, a count is not a number or lies beyond the 64-bit range.
    static CardCollection fromJson(const Json& json);
    Json toJson() const;

    // 0 for an id without an entry.
    int64_t countOf(const std::string& cardId) const;
    // The count plus delta; a sum of 0 or less removes the entry, a new id goes to the end.
    void add(const std::string& cardId, int64_t delta);
    // A count of 0 or less removes the entry.
    void setCount(const std::string& cardId, int64_t count);
    // The card ids of a collection in map order, read afresh at each walk, so a view kept while
    // the collection changes shows the change.
    class IdView {
    public:
        using Entries = std::vector<std::pair<std::string, int64_t>>;
        class iterator {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = std::string;
            using difference_type = std::ptrdiff_t;
            using pointer = const std::string*;
            using reference = const std::string&;

            iterator() = default;
            explicit iterator(Entries::const_iterator at) : m_at(at) {}
            reference operator*() const { return m_at->first; }
            pointer operator->() const { return &m_at->first; }
            iterator& operator++() {
                ++m_at;
                return *this;
            }
            iterator operator++(int) {
                iterator before = *this;
                ++m_at;
                return before;
            }
            bool operator==(const iterator&) const = default;

        private:
            Entries::const_iterator m_at{};
        };

        explicit IdView(const CardCollection& collection) : m_collection(&collection) {}
        iterator begin() const { return iterator(m_collection->cards.entries().begin()); }
        iterator end() const { return iterator(m_collection->cards.entries().end()); }
        std::size_t size() const { return m_collection->cards.size(); }
        bool empty() const { return m_collection->cards.empty(); }

    private:
        const CardCollection* m_collection;
    };
    IdView ids() const { return IdView(*this); }

    bool operator==(const CardCollection&) const = default;
};

} // namespace zd
