#pragma once

// The player's hit points and mana, carried between story battles, soul attacks and the world
// map in the preferences store. A mutable record: its holders change it in place and save it
// when they choose.

#include <QCoroTask>

#include <cstdint>

namespace zd {

struct PlayerVitals {
    static constexpr const char* kHpKey = "player_hp_v1";
    static constexpr const char* kMaxHpKey = "player_max_hp_v1";
    static constexpr const char* kManaKey = "player_mana_v1";
    static constexpr const char* kMaxManaKey = "player_max_mana_v1";

    // 0 to maxHp once loaded.
    int64_t hp = 20;
    // 1 to 9999 once loaded.
    int64_t maxHp = 20;
    // 0 to maxMana once loaded.
    int64_t mana = 10;
    // 0 to 9999 once loaded.
    int64_t maxMana = 10;

    // The stored vitals, each kept in its range; any error (the store cannot be read, a key
    // holding another kind of value) gives the starting 20, 20, 10, 10. Never fails.
    static QCoro::Task<PlayerVitals> load();
    // Writes hp, max hp, mana and max mana in that order, hp and mana limited to their maxima;
    // the record itself stays as it is. A failed write is ignored.
    QCoro::Task<void> save() const;

    // Full hit points and mana; not saved.
    void restore();
    // Adds an amount above 0 to the mana, limited to 0 to maxMana; anything else changes
    // nothing. Not saved.
    void restoreMana(int64_t amount);

    bool operator==(const PlayerVitals&) const = default;
};

} // namespace zd
