#pragma once

#include "game/core/models/buff_debuff_instance.h"
#include "game/core/models/game_enums.h"
#include "game/core/models/position.h"
#include "game/core/models/unit_on_board.h"
#include "game/core/systems/rule_hooks.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

// Whether that player sees the cell now.
using VisibilityQuery = std::function<bool(const Position&, Player)>;

// What the battle-turn or battle-phase-end effects did. The buffs are already on the units.
struct BattleTurnTriggerResult {
    std::vector<BuffDebuffInstance> appliedBuffs;
    std::vector<std::string> messages;

    bool hasEffects() const { return !appliedBuffs.empty() || !messages.empty(); }
};

// Runs the battle-phase effects of unit cards: "on_battle_phase_start" stat buffs and
// self-heals when a unit's battle turn begins, and the "on_battle_phase_end" build-up of
// stealth and invisibility, which charges over battle phases that a unit ends unseen by its
// opponent and resets when it is seen. Keeps no state of its own between calls: the charge
// lives in the units' counters. One per match.
class BattleTurnTriggerSystem {
public:
    explicit BattleTurnTriggerSystem(RuleLogCallback log = {});

    // The two numbers are stamped on the stat buffs made (applied battle phase, applied turn).
    BattleTurnTriggerResult processBattleTurnStart(UnitOnBoard& unit, const VisibilityQuery& isVisibleTo,
                                                   int64_t battlePhaseNumber, int64_t turnNumber) const;

    BattleTurnTriggerResult processBattlePhaseEnd(const std::vector<UnitOnBoard*>& units,
                                                  const VisibilityQuery& isVisibleTo) const;
    BattleTurnTriggerResult processBattlePhaseEnd(const std::vector<std::shared_ptr<UnitOnBoard>>& units,
                                                  const VisibilityQuery& isVisibleTo) const;

private:
    // A made record and the message that goes with it.
    struct Outcome {
        BuffDebuffInstance record;
        std::string message;
    };

    std::optional<Outcome> _processBuffStats(const CardEffect& effect, const UnitOnBoard& unit,
                                             int64_t battlePhaseNumber, int64_t turnNumber) const;
    bool _checkCondition(const CardEffect& effect, const UnitOnBoard& unit, Player opponent,
                         const VisibilityQuery& isVisibleTo) const;
    std::optional<Outcome> _processStealthBuildup(const CardEffect& effect, bool unseen, UnitOnBoard& unit) const;
    std::optional<Outcome> _processInvisibilityBuildup(const CardEffect& effect, bool unseen, UnitOnBoard& unit) const;

    // What differs between the stealth and the invisibility build-up.
    struct Buildup;
    std::optional<Outcome> _processBuildup(const Buildup& kind, const CardEffect& effect, bool unseen,
                                           UnitOnBoard& unit) const;
    void _log(const std::string& text) const;

    RuleLogCallback m_log;
};

} // namespace zd
