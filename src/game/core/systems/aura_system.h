#pragma once

#include "game/core/models/stat_map.h"
#include "game/core/models/unit_on_board.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zd {

// What the start-of-turn aura heals did.
struct AuraHealResult {
    // Hit points regained, by unit instance id; only units that regained at least 1.
    StatMap healedAmounts;
    std::vector<std::string> messages;
};

// Turns the "passive" aura effects of the units on the board into buffs, debuffs and the two
// aura integers of other units. Auras are never updated piecemeal: every recalculation takes
// all aura bonuses off every unit and applies every aura again from the current board, so a
// unit that moved out of range keeps its aura buffs only until the next recalculation.
// One per match.
class AuraSystem {
public:
    AuraSystem() = default;
    virtual ~AuraSystem() = default;

    // The two numbers are only stamped on the records made (applied battle phase, applied
    // turn). A call made while a recalculation runs does nothing. A failure on the way is
    // logged and the buff layers rebuilt from what the units then hold; it never reaches the
    // caller.
    void recalculateAuras(const std::vector<UnitOnBoard*>& units, int64_t battlePhaseNumber, int64_t turnNumber);
    void recalculateAuras(const std::vector<std::shared_ptr<UnitOnBoard>>& units, int64_t battlePhaseNumber,
                          int64_t turnNumber);

    // Heals each unit by its auraHealPerTurn, up to its maximum.
    AuraHealResult processAuraHeals(const std::vector<UnitOnBoard*>& units) const;
    AuraHealResult processAuraHeals(const std::vector<std::shared_ptr<UnitOnBoard>>& units) const;

    // The units of the list the target rule accepts, in list order; none for an unknown rule.
    static std::vector<UnitOnBoard*> getAuraTargets(const UnitOnBoard& source, const std::vector<UnitOnBoard*>& units,
                                                    const std::string& targetType, int64_t range);

protected:
    // The auras of one source unit onto their targets.
    virtual void _processAurasFromUnit(const UnitOnBoard& source, const std::vector<UnitOnBoard*>& units,
                                       int64_t battlePhaseNumber, int64_t turnNumber);

private:
    // An aura's amount: a number (a fraction truncated), or the "amount" of a map; else 0.
    static int64_t _parseIntValue(const Json& value);
    static int64_t _parseIntValue(const std::optional<Json>& value);

    // Adds one aura to one target and rebuilds the target's buff layer.
    static void _applyAuraEffect(const UnitOnBoard& source, UnitOnBoard& target, const CardEffect& effect,
                                 int64_t battlePhaseNumber, int64_t turnNumber);

    void _recalculate(const std::vector<UnitOnBoard*>& units, int64_t battlePhaseNumber, int64_t turnNumber);

    bool m_recalculating = false;
};

} // namespace zd
