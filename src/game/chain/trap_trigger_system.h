#pragma once

#include "game/chain/chain_system.h"
#include "game/core/models/game_enums.h"
#include "game/core/models/position.h"
#include "game/core/models/tile.h"

#include <memory>
#include <optional>
#include <vector>

namespace zd {

class GameState;
class UnitOnBoard;

// One trap set off on one cell.
struct PendingTrapTrigger {
    TileTrap trap;
    // The cell that was checked.
    Position position;
    // The event kind that set it off.
    TrapTriggerType triggerType = TrapTriggerType::onSummon;
    // The owner of the unit that set it off; none for a neutral unit.
    std::optional<Player> triggeringPlayer;
    std::shared_ptr<UnitOnBoard> triggeringUnit;
};

// The traps that one check found, in the tile's order.
struct TrapCheckResult {
    std::vector<PendingTrapTrigger> triggers;

    bool empty() const { return triggers.empty(); }
};

// Finds the traps on a cell that a summon, a death or an attack sets off, and turns each into
// a mandatory effect for the response chain. Only a trap's first effect acts; a trap without
// effects never fires. Without a game state every check finds nothing.
class TrapTriggerSystem {
public:
    // Not owned; null before a match.
    GameState* gameState = nullptr;

    // The traps on the cell that fire for this event: placed before the current turn, listing
    // the trigger type, whose target mode admits the player, and only when the unit is not
    // immune to traps.
    TrapCheckResult checkTrapsAtPosition(const Position& position, TrapTriggerType triggerType,
                                         std::optional<Player> triggeringPlayer,
                                         const std::shared_ptr<UnitOnBoard>& triggeringUnit) const;
    // The attack traps under the attacker, then those under the defender.
    TrapCheckResult onAttackDeclared(const std::shared_ptr<UnitOnBoard>& attacker,
                                     const std::shared_ptr<UnitOnBoard>& defender) const;
    // The trap's effect; null when the trap has no effects.
    ActivatableEffectPtr createActivatableEffect(const PendingTrapTrigger& trigger) const;

private:
    // The unit's card has a "trap_immunity" trigger or action.
    static bool _unitHasTrapImmunity(const UnitOnBoard& unit);
};

} // namespace zd
