#pragma once

// The player's duel level and the experience gathered toward the next one, kept in the
// preferences store; world duels add experience. A mutable record, saved explicitly.

#include <QCoroTask>

#include <cstdint>

namespace zd {

struct DuelProgress {
    static constexpr const char* kLevelKey = "duel_level_v1";
    static constexpr const char* kExpKey = "duel_exp_v1";
    static constexpr int64_t kMaxStoredLevel = 1000;
    static constexpr int64_t kMaxStoredExp = 1073741824;

    // 1 or more.
    int64_t level = 1;
    // 0 or more, below the current level's requirement after addExp.
    int64_t exp = 0;

    // The stored level (1 to 1000) and experience (0 to 1073741824); any error gives level 1
    // and 0 experience. Never fails.
    static QCoro::Task<DuelProgress> load();
    // Writes the level, then the experience; a failed write is ignored.
    QCoro::Task<void> save() const;

    // What a level needs to rise to the next: 100 x 1.1^(level - 1), rounded half away from
    // zero; from level 100 on every level needs as much as level 100.
    static int64_t expForLevel(int64_t level);
    // The whole requirement of the current level, not what is left of it.
    int64_t expToNext() const { return expForLevel(level); }
    // Adds the experience and raises the level each time the requirement is reached; answers
    // the levels gained. An amount below 1 changes nothing. Not saved.
    int64_t addExp(int64_t amount);

    bool operator==(const DuelProgress&) const = default;
};

} // namespace zd
