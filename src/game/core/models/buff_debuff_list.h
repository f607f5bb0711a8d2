#pragma once

#include "game/core/models/buff_debuff_instance.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace zd {

// A new change stamp: one counter for the whole program, so no two changes anywhere share one.
uint64_t nextBuffDebuffStamp();

// A unit's buffs or its debuffs in the order they were added, with the stamp of the last change.
// It is read as the constant vector it holds; every change goes through a member below, which
// gives the list a new stamp. A copy takes the stamp along with the records, and a stamp is never
// given twice, so two lists of the same stamp hold the very same records, whoever holds them:
// a pass that remembers the stamp it left a list at knows, while the stamp stays, that nobody has
// written the list since. A list made empty, or emptied by a move, holds stamp 0.
class BuffDebuffList {
public:
    using value_type = BuffDebuffInstance;
    using const_iterator = std::vector<BuffDebuffInstance>::const_iterator;
    using iterator = const_iterator;

    BuffDebuffList() = default;
    BuffDebuffList(const BuffDebuffList&) = default;
    BuffDebuffList& operator=(const BuffDebuffList&) = default;
    BuffDebuffList(BuffDebuffList&& other) noexcept : m_items(std::move(other.m_items)), m_stamp(other.m_stamp) {
        other.m_items.clear();
        other.m_stamp = 0;
    }
    BuffDebuffList& operator=(BuffDebuffList&& other) noexcept {
        if (this != &other) {
            m_items = std::move(other.m_items);
            m_stamp = other.m_stamp;
            other.m_items.clear();
            other.m_stamp = 0;
        }
        return *this;
    }

    // --- Reading ---

    const std::vector<BuffDebuffInstance>& items() const { return m_items; }
    operator const std::vector<BuffDebuffInstance>&() const { return m_items; }
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }
    bool empty() const { return m_items.empty(); }
    std::size_t size() const { return m_items.size(); }
    const BuffDebuffInstance& operator[](std::size_t index) const { return m_items[index]; }
    const BuffDebuffInstance& at(std::size_t index) const { return m_items.at(index); }
    const BuffDebuffInstance& front() const { return m_items.front(); }
    const BuffDebuffInstance& back() const { return m_items.back(); }
    const BuffDebuffInstance* data() const { return m_items.data(); }
    uint64_t stamp() const { return m_stamp; }

    // --- Changes: each gives the list a new stamp ---

    BuffDebuffList& operator=(std::vector<BuffDebuffInstance> records) {
        edit() = std::move(records);
        return *this;
    }
    void push_back(BuffDebuffInstance record) { edit().push_back(std::move(record)); }
    template <typename... Args> void emplace_back(Args&&... args) { edit().emplace_back(std::forward<Args>(args)...); }
    // An empty list is left as it is.
    void clear() {
        if (!m_items.empty()) {
            edit().clear();
        }
    }
    // Removes the records for which test holds, keeping the order of the others; the count
    // removed. A list that loses nothing keeps its stamp.
    template <typename Test> std::size_t eraseIf(Test test) {
        auto found = std::find_if(m_items.begin(), m_items.end(), test);
        if (found == m_items.end()) {
            return 0;
        }
        const auto index = found - m_items.begin();
        std::vector<BuffDebuffInstance>& items = edit();
        auto kept = items.begin() + index;
        for (auto it = kept + 1; it != items.end(); ++it) {
            if (!test(*it)) {
                *kept = std::move(*it);
                ++kept;
            }
        }
        const auto removed = static_cast<std::size_t>(items.end() - kept);
        items.erase(kept, items.end());
        return removed;
    }
    // The records, for one change made right away: the stamp is new before the change, so the
    // reference must not be kept past it (a write through it after someone read the stamp would
    // go unseen).
    std::vector<BuffDebuffInstance>& edit() {
        m_stamp = nextBuffDebuffStamp();
        return m_items;
    }

private:
    std::vector<BuffDebuffInstance> m_items;
    uint64_t m_stamp = 0;
};

} // namespace zd
