#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zd {

enum class SoulOutcome { survived, died, aborted };

std::string_view soulOutcomeName(SoulOutcome outcome);

// How one soul attack run ended, made once at its end.
struct SoulAttackResult {
    SoulOutcome outcome = SoulOutcome::survived;
    int64_t hits = 0;
    int64_t dmg = 0;
    int64_t graze = 0;
    int64_t heal = 0;
    int64_t revives = 0;
    // 0 after a death.
    int64_t hp = 0;
    double timeSec = 0;

    // "SoulAttackResult(survived, hits: 2, dmg: 4, graze: 7, heal: 0, hp: 16, t: 42.0s)", with
    // "revives: N, " before the time once a revival was used.
    std::string toString() const;

    bool operator==(const SoulAttackResult&) const = default;
};

} // namespace zd
