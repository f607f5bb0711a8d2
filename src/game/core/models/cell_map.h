#pragma once

#include "game/core/models/ordered_hash_map.h"
#include "game/core/models/position.h"

#include <cstddef>
#include <functional>
#include <unordered_map>
#include <vector>

namespace zd {

// How a CellMap finds the entry of a cell: by a flat slot per cell for the cells of a square of
// kSide, by a hash table for any other. The rows of slots are added as cells of later rows come
// in, so a map of a few cells near the top stays small.
struct CellKeyIndex {
    static constexpr int kSide = 32;

    template <typename Entry> class Table {
    public:
        Entry* find(const Position& key) {
            if (inGrid(key)) {
                const std::size_t slot = slotOf(key);
                if (slot >= m_slots.size() || !m_slots[slot].held) {
                    return nullptr;
                }
                return &m_slots[slot].entry;
            }
            auto it = m_others.find(key);
            return it == m_others.end() ? nullptr : &it->second;
        }
        void emplace(const Position& key, Entry entry) {
            if (inGrid(key)) {
                const std::size_t slot = slotOf(key);
                if (slot >= m_slots.size()) {
                    m_slots.resize((static_cast<std::size_t>(key.row) + 1) * kSide);
                }
                m_slots[slot] = {entry, true};
                return;
            }
            m_others.emplace(key, entry);
        }
        void erase(const Position& key) {
            if (inGrid(key)) {
                const std::size_t slot = slotOf(key);
                if (slot < m_slots.size()) {
                    m_slots[slot].held = false;
                }
                return;
            }
            m_others.erase(key);
        }
        void clear() {
            m_slots.clear();
            m_others.clear();
        }
        void reserve(std::size_t) {}

    private:
        struct Slot {
            Entry entry{};
            bool held = false;
        };
        static bool inGrid(const Position& cell) {
            return cell.row >= 0 && cell.col >= 0 && cell.row < kSide && cell.col < kSide;
        }
        static std::size_t slotOf(const Position& cell) {
            return static_cast<std::size_t>(cell.row) * kSide + static_cast<std::size_t>(cell.col);
        }

        std::vector<Slot> m_slots;
        std::unordered_map<Position, Entry> m_others;
    };
};

// An OrderedHashMap keyed by board cell whose look-ups cost an index into a flat array: the
// board's tiles and the units by cell are asked about many times a move.
template <typename V>
using CellMap = OrderedHashMap<Position, V, std::hash<Position>, std::equal_to<Position>, CellKeyIndex>;

} // namespace zd
