#pragma once

#include "game/core/models/stat_map.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

enum class ShieldType { decaying, timed, permanent };

std::string_view toString(ShieldType value);

// "shield_" + milliseconds since the epoch + "_" + microsecond + "_" + counter: the id of a shield
// made outside a match. A match's rules name shields by the match's own count instead
// (GameState::nextShieldId), which both programs of a networked match make alike.
std::string generateShieldId();

// A pool of damage absorption on one unit, optionally limited to some damage types, that may
// grant stats, per-damage-type attack and defence and abilities while it lasts. Only
// currentValue and remainingDuration change after creation.
struct ShieldInstance {
    std::string id;
    ShieldType type = ShieldType::permanent;
    // Damage it can still absorb.
    int64_t currentValue = 0;
    // The value it was created with.
    int64_t maxValue = 0;
    // Battle phases left for a timed shield; unset for the other kinds.
    std::optional<int64_t> remainingDuration;
    // Damage types it absorbs; unset absorbs every type.
    std::optional<std::vector<std::string>> manifestFilter;
    int64_t appliedBattlePhase = 0;
    std::optional<std::string> sourceCardId;
    std::optional<std::string> displayName;
    StatMap grantedStats;
    StatMap grantedManifestAtk;
    StatMap grantedManifestDef;
    std::vector<std::string> grantedAbilities;

    // Once per battle phase; true when the shield expired. Permanent shields never change,
    // timed ones count down their phases, decaying ones lose one point.
    bool tickBattlePhase();

    // Whether it absorbs damage of this type.
    bool absorbs(std::string_view manifest) const;

    bool hasBonuses() const;
    // "Permanent", "3 (decays)", "2 phases", "∞".
    std::string durationDisplay() const;
    // "Shield(shield_..: 5/5 permanent [universal])"
    std::string toString() const;

    ShieldInstance copyForFog() const;

    // Every scalar key (null when unset), then the grants that are not empty.
    Json toJson() const;
};

// What the three shield factories take besides the value and the applied battle phase.
struct ShieldOptions {
    std::optional<std::string> displayName;
    std::optional<std::string> sourceCardId;
    std::optional<std::vector<std::string>> manifestFilter;
    StatMap grantedStats;
    StatMap grantedManifestAtk;
    StatMap grantedManifestDef;
    std::vector<std::string> grantedAbilities;
};

// Each returns a new shield with a fresh id and currentValue = maxValue = value. The value and
// the duration are not checked here; the shield effect rejects bad ones first.
ShieldInstance createPermanentShield(int64_t value, int64_t appliedBattlePhase, ShieldOptions options = {});
ShieldInstance createTimedShield(int64_t value, int64_t appliedBattlePhase, int64_t duration,
                                 ShieldOptions options = {});
ShieldInstance createDecayingShield(int64_t value, int64_t appliedBattlePhase, ShieldOptions options = {});

} // namespace zd
