#pragma once

#include "game/core/models/buff_debuff_instance.h"
#include "game/core/models/position.h"
#include "game/core/models/unit_on_board.h"
#include "game/core/systems/rule_hooks.h"
#include "models/card_json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

// What the attacker's "on_attack" effects call for, before any damage is computed.
struct OnAttackResult {
    bool pushed = false;
    std::optional<Position> pushPosition;
    // For the defender.
    std::vector<BuffDebuffInstance> debuffs;
    std::vector<std::string> messages;

    // Messages alone do not count.
    bool hasEffects() const { return pushed || !debuffs.empty(); }
};

// What the defender's "when_attacked" effects deal back to the attacker.
struct WhenAttackedResult {
    int64_t counterDamage = 0;
    std::vector<std::string> messages;
};

// What the attacker's "on_hit" and "passive" effects do to a defender that took damage.
struct OnHitResult {
    std::vector<BuffDebuffInstance> debuffs;
    bool poisoned = false;
    std::vector<std::string> messages;

    bool hasEffects() const { return !debuffs.empty() || poisoned; }
};

// Reads the card effects that fire during one basic attack and reports what they call for.
// It never moves a unit, adds a debuff or deals damage itself: the attack that calls it
// applies the results.
class CombatTriggerSystem {
public:
    CombatTriggerSystem() = delete;

    // "push_back" and "curse". canPlace tells whether the defender may stand on a cell; both
    // numbers are only stamped on the debuffs made.
    static OnAttackResult processOnAttackEffects(const UnitOnBoard& attacker, const PushPlacementPredicate& canPlace,
                                                 int64_t battlePhaseNumber, int64_t turnNumber,
                                                 const UnitOnBoard& defender);

    // "thorns" (melee attacks only) and "counter_damage", both from an attack distance of 1 or less.
    static WhenAttackedResult processWhenAttackedEffects(bool isMelee, const UnitOnBoard& attacker,
                                                         int64_t attackDistance, const UnitOnBoard& defender);

    // "apply_debuff" and "poison"; nothing at all when damageDealt is below 1.
    static OnHitResult processOnHitEffects(const UnitOnBoard& attacker, int64_t battlePhaseNumber, int64_t turnNumber,
                                           int64_t damageDealt, const UnitOnBoard& defender);

    // Whether the attack itself settles a card effect of this trigger and action (push-back and
    // curse when attacking, thorns and counter-damage when attacked), so that the response chain
    // never hands it to the chain's resolver as well.
    static bool settlesInCombat(std::string_view trigger, std::string_view action);

    // The amount of an effect value: a number (truncated), or the first number under
    // "amount", "value", "damage" or "distance" of a map; otherwise nothing.
    static std::optional<int64_t> getIntValue(const std::optional<Json>& value);

    // A debuff described by an "apply_debuff" map. A value of the wrong kind under a known key
    // leaves that field at its default; maps keep their numeric entries and lists their texts.
    static BuffDebuffInstance createDebuffFromValue(int64_t battlePhaseNumber, int64_t turnNumber,
                                                    const std::string& sourceCardId, const std::string& sourceName,
                                                    const Json& value);

private:
    // Where a push of distance cells moves the defender, stepping away from the attacker and
    // stopping before the first refused cell; the defender's own cell when the first step is
    // refused; nothing when distance is below 1 or both stand on one anchor cell.
    static std::optional<Position> _calculatePushPosition(const UnitOnBoard& attacker, const UnitOnBoard& defender,
                                                          int64_t distance, const PushPlacementPredicate& canPlace);
};

} // namespace zd
