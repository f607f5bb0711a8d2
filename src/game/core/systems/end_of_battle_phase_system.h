#pragma once

#include "game/core/models/stat_map.h"
#include "game/core/models/unit_on_board.h"
#include "game/core/systems/rule_hooks.h"
#include "platform/random.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

// What the end-of-battle-phase effects did, by unit instance id. Hit points are already changed;
// a later entry for a unit replaces the earlier one (messages keep both lines).
struct EndOfBattlePhaseResult {
    StatMap healedAmounts;
    StatMap damageAmounts;
    std::vector<std::string> messages;
    // "heal_pulse" for every healed unit.
    OrderedHashMap<std::string, std::string> vfxByUnit;
};

// Runs the "end_of_battle_phase" effects of every unit once when the battle phase ends: healing
// the most wounded ally near the unit and damaging every enemy on the board. Ties of the heal are
// broken with the match's seeded generator, so both programs of a networked match pick the same
// unit. One per match.
class EndOfBattlePhaseSystem {
public:
    // The generator must outlive the system.
    explicit EndOfBattlePhaseSystem(SeededRandom& random, RuleLogCallback log = {});

    EndOfBattlePhaseResult processEndOfBattlePhaseEffects(const std::vector<UnitOnBoard*>& units);
    EndOfBattlePhaseResult processEndOfBattlePhaseEffects(const std::vector<std::shared_ptr<UnitOnBoard>>& units);

    struct HealRecord {
        std::string targetId;
        int64_t amount = 0;
        std::string message;
        std::string vfxId;
    };
    struct DamageRecord {
        std::string targetId;
        int64_t amount = 0;
        std::string message;
    };

    // A number (a fraction truncated); of a map its "amount", else "damage", else "heal_amount";
    // anything else 0.
    static int64_t parseIntValue(const std::optional<Json>& value);

private:
    std::optional<HealRecord> _processHealLowestHpAlly(const UnitOnBoard& source,
                                                       const std::vector<UnitOnBoard*>& units,
                                                       const CardEffect& effect);
    std::vector<DamageRecord> _processDamageAllEnemies(const UnitOnBoard& source,
                                                       const std::vector<UnitOnBoard*>& units,
                                                       const CardEffect& effect) const;
    void _log(const std::string& text) const;

    SeededRandom& m_random;
    RuleLogCallback m_log;
};

} // namespace zd
