#pragma once

#include "game/core/models/position.h"
#include "game/core/systems/rule_hooks.h"
#include "models/card_json.h"
#include "models/card_model.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

class GameState;
class UnitOnBoard;

// The "battle_ability" effect of a unit card, read once into plain values.
struct BattleAbility {
    // "summon_token", "heal_target", "apply_debuff", "apply_buff_self", "line_aoe_damage" are
    // carried out; "damage_target" is known to the target queries only.
    std::string effect;
    // "none", "discard_card", "pay_flow", "sacrifice_hp", "tap", or a cost record's own word.
    std::string costType = "none";
    // For a variable Flow cost: its minimum.
    int64_t costAmount = 0;
    // Always a JSON object.
    JsonValue params = JsonValue::object();
    std::optional<int64_t> value;
    std::optional<int64_t> range;
    std::optional<std::string> target;
    bool isVariableCost = false;
    std::optional<int64_t> minCost;
    std::optional<int64_t> maxCost;
    // HP healed per Flow point of a variable cost.
    std::optional<int64_t> scaleEffect;

    int64_t abilityRange() const;
    int64_t healAmount() const;
    int64_t lineDamage() const;
    std::string lineDamageType() const;
    bool hitsFriendly() const;
    std::optional<std::string> tokenId() const;
    // Read by callers; it does not change the placements offered.
    std::string placementType() const;
    bool requiresTargeting() const;
    bool requiresDirectionSelection() const;
    bool requiresPlacement() const;

    // The Flow a use takes: for a variable cost the chosen amount held within its range (the
    // minimum when nothing was chosen); for a fixed cost its amount, whatever was chosen.
    int64_t flowToPay(std::optional<int64_t> chosenCostAmount) const;

    static BattleAbility fromEffect(const CardEffect& effect);
};

struct BattleAbilityCheckResult {
    bool canUse = false;
    // Set when canUse is false.
    std::optional<std::string> reason;
    // The token placements or line cells the check found, else empty.
    std::vector<Position> validPositions;

    static BattleAbilityCheckResult refused(std::string reason) { return {false, std::move(reason), {}}; }
};

struct BattleAbilityResult {
    bool success = false;
    // The success line or the reason of the failure.
    std::string message;
    std::vector<CardModelPtr> discardedCards;
    int64_t flowPaid = 0;
    int64_t hpSacrificed = 0;
    std::shared_ptr<UnitOnBoard> summonedUnit;
    int64_t healedAmount = 0;
    // The cell of the unit healed, debuffed or buffed (for a line: the clicked cell).
    std::optional<Position> targetPosition;
    std::optional<std::string> targetUnitId;
    // The cells of a line ability.
    std::vector<Position> affectedPositions;

    static BattleAbilityResult failure(std::string message) {
        BattleAbilityResult result;
        result.message = std::move(message);
        return result;
    }
};

// The battle abilities of units: what a unit's ability is, whether and where it can be used,
// and using it. A use checks its aim before it takes the cost, so a refused use changes nothing.
// No state; every operation works on the game state it is given.
class BattleAbilitySystem {
public:
    static std::optional<BattleAbility> getBattleAbility(const UnitOnBoard& unit);
    static bool hasBattleAbility(const UnitOnBoard& unit);

    static BattleAbilityCheckResult canUseBattleAbility(const UnitOnBoard& unit, const GameState& state);

    // cardsToDiscard holds the hand cards chosen for a discard cost, as many as it asks for.
    // chosenCostAmount is the Flow chosen for a variable cost; it may come from a peer, so it is
    // held within the cost's range here.
    static BattleAbilityResult useBattleAbility(UnitOnBoard& unit, GameState& state,
                                                const std::vector<CardModelPtr>& cardsToDiscard,
                                                std::optional<Position> targetPosition, const TokenLookup& tokenLookup,
                                                std::optional<int64_t> chosenCostAmount = std::nullopt);

    // The free cells beside the unit, left, right, up, down, on which a unit may stand.
    static std::vector<Position> getValidTokenPlacements(const UnitOnBoard& unit, const GameState& state);
    static std::vector<std::shared_ptr<UnitOnBoard>>
    getValidHealTargets(const UnitOnBoard& unit, const GameState& state, const BattleAbility& ability);
    static std::vector<std::shared_ptr<UnitOnBoard>>
    getValidDebuffTargets(const UnitOnBoard& unit, const GameState& state, const BattleAbility& ability);
    // The lines of the four directions, up, down, left, right, in one list.
    static std::vector<Position> getValidLineAoePositions(const UnitOnBoard& unit, const GameState& state,
                                                          const BattleAbility& ability);
    // The whole line in the direction of a cell in the unit's row or column; empty for any other.
    static std::vector<Position> getLineFromClickedPosition(const UnitOnBoard& unit, const GameState& state,
                                                            const BattleAbility& ability, const Position& clicked);
};

} // namespace zd
