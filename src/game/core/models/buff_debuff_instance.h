#pragma once

#include "game/core/models/combat_condition.h"
#include "game/core/models/stat_map.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zd {

enum class BuffDebuffType { buff, debuff };

// Dispel and cleanse effects pick instances by category; overlays colour them by it.
enum class BuffDebuffCategory { physical, spiritual, magical, poison, disease, curse };

enum class DurationMode { permanent, turnBased, battleBased, endOfTurn, untilAction, stacking };

std::string_view toString(BuffDebuffType value);
std::string_view toString(BuffDebuffCategory value);
std::string_view toString(DurationMode value);

// "bd_" + milliseconds since the epoch + "_" + microsecond + "_" + counter.
std::string generateBuffDebuffId();

// One timed or permanent modifier on a unit. The constructor takes what every creator gives;
// creators set the other fields right after. Only stacks and remainingDuration change once the
// instance is on a unit.
struct BuffDebuffInstance {
    BuffDebuffInstance(std::string id, BuffDebuffType type, BuffDebuffCategory category, std::string name,
                       DurationMode durationMode, int64_t appliedTurn, int64_t appliedBattlePhase)
        : id(std::move(id)), type(type), category(category), name(std::move(name)), durationMode(durationMode),
          appliedTurn(appliedTurn), appliedBattlePhase(appliedBattlePhase) {}

    std::string id;
    BuffDebuffType type = BuffDebuffType::buff;
    BuffDebuffCategory category = BuffDebuffCategory::physical;
    // Display name, and the key for same-name stacking and removal by name on the unit.
    std::string name;
    std::optional<std::string> description;
    std::optional<std::string> sourceCardId;
    std::optional<std::string> sourceName;
    std::optional<std::string> iconId;
    DurationMode durationMode = DurationMode::permanent;
    // Turns or battle phases left; unset when the duration is not counted.
    std::optional<int64_t> remainingDuration;
    // The duration it was applied with; refreshDuration restores it.
    std::optional<int64_t> maxDuration;
    int64_t stacks = 1;
    // Unset means unbounded.
    std::optional<int64_t> maxStacks;
    bool canBeDispelled = true;
    // Per-stack changes.
    StatMap statModifiers;
    StatMap manifestAtkModifiers;
    StatMap manifestDefModifiers;
    std::vector<std::string> grantedAbilities;
    std::vector<std::string> removedAbilities;
    // Damage over time per stack.
    std::optional<int64_t> dotDamage;
    std::optional<std::string> dotManifest;
    bool visibleToEnemy = true;
    // When set, manifestAtkModifiers count only against defenders that meet it.
    std::optional<CombatCondition> combatCondition;
    int64_t appliedTurn = 0;
    int64_t appliedBattlePhase = 0;
    std::optional<std::string> applyVfxId;
    std::optional<std::string> tickVfxId;
    std::optional<std::string> expireVfxId;
    std::optional<std::string> onExpireEffect;

    // Adds n stacks (capped by maxStacks, never below 1); false when n is below 1 or the count
    // would not grow.
    bool addStacks(int64_t n);
    // remainingDuration = maxDuration when that is set.
    void refreshDuration();
    // Counts down turnBased and stacking instances; true when the count has reached 0.
    bool tickTurn();

    // The modifier maps multiplied by stacks.
    StatMap getEffectiveStatModifiers() const;
    StatMap getEffectiveManifestAtkModifiers() const;
    StatMap getEffectiveManifestDefModifiers() const;

    // "∞", "2T", "2B", "EOT", "Act"; "?" stands for a missing count.
    std::string durationDisplay() const;
    // "BuffDebuff(Rally x2 (3T))"
    std::string toString() const;

    // An independent copy for last-known fog-of-war snapshots.
    BuffDebuffInstance copyForFog() const;

    // Always the identity, stacks, flags and applied counts; optional fields only when set,
    // maps and lists only when not empty.
    Json toJson() const;
};

} // namespace zd
