#pragma once

#include "game/core/models/unit_on_board.h"
#include "game/core/systems/rule_hooks.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

// How a unit died. The killer is borrowed and must outlive the context.
struct DeathContext {
    bool byDamage = false;
    bool byCombat = false;
    bool bySpell = false;
    bool byDestroy = false;
    const UnitOnBoard& killer;

    // A death from damage in combat.
    static DeathContext combat(const UnitOnBoard& killer) { return DeathContext{true, true, false, false, killer}; }
};

// What a dead unit's "on_death" effects call for; the caller carries it out.
struct OnDeathResult {
    bool returnToHand = false;
    int64_t damageAllEnemies = 0;
    int64_t damageVisibleEnemies = 0;
    int64_t damageToKiller = 0;
    // For the dead unit's owner.
    int64_t cardsToDraw = 0;
    std::vector<std::string> tokensToSummon;
    int64_t explodeDamage = 0;
    // The widest radius of those effects, in cells around the dead unit's anchor.
    int64_t explodeRadius = 0;
    std::vector<std::string> messages;
    // Share, 0 to 100, of the dead unit's owner's gold that goes to the killer's owner.
    int64_t goldTransferPercent = 0;

    // Messages alone do not count.
    bool hasEffects() const;
};

// Reads the effects of a unit that died. Changes nothing. One per match.
class OnDeathSystem {
public:
    explicit OnDeathSystem(RuleLogCallback log = {});

    OnDeathResult processOnDeathEffects(const UnitOnBoard& unit, const DeathContext& context) const;

    // Whether an "on_death" effect of this action is one the death handling of combat settles
    // (and so never also one for the response chain's resolver).
    static bool settlesOnDeath(std::string_view action);

private:
    // Whether an effect's condition (a text, or a map with a "type" text) holds for the
    // context; an unknown condition holds.
    bool _checkCondition(const Json& condition, const DeathContext& context) const;
    void _log(const std::string& text) const;

    RuleLogCallback m_log;
};

} // namespace zd
