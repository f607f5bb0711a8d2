/*
 * Turns fired traps into chain effects and takes spent traps off the board. The two collectors ask
 * trapTriggerSystem which traps answer a cell event or an attack, and hand its pending triggers
 * back as effects for the caller to use. Given the link of such an effect,
 * _handleTrapTriggerResolution finds the trap again through the effect's contextData, so a trap is
 * consumed only if trapId and trapPosition are both in there.
 */
#include "game/chain/chain_controller.h"

#include "game/core/models/unit_on_board.h"
#include "game/game_state.h"

#include <nlohmann/json.hpp>

#include <string_view>

namespace zd {
namespace {

std::string cellText(int64_t row, int64_t col) { return "(" + std::to_string(row) + ", " + std::to_string(col) + ")"; }

// The whole-number entry of a JSON map; none when absent or not a number.
std::optional<int64_t> intEntry(const Json& map, const char* key) {
    const auto found = map.find(key);
    if (found == map.end() || !found->is_number()) {
        return std::nullopt;
    }
    // A fractional number is cut toward zero, so 2.7 gives 2; an integer is read directly and does
    // not pass through double.
    return found->is_number_integer() ? found->get<int64_t>() : static_cast<int64_t>(found->get<double>());
}

} // namespace

ChainController::Effects ChainController::_collectTrapTriggersAtPosition(const Position& position,
                                                                         TrapTriggerType triggerType,
                                                                         std::optional<Player> triggeringPlayer,
                                                                         const UnitPtr& triggeringUnit) {
    Effects collected;
    const TrapCheckResult found =
        trapTriggerSystem.checkTrapsAtPosition(position, triggerType, triggeringPlayer, triggeringUnit);
    for (const PendingTrapTrigger& trigger : found.triggers) {
        // A trigger that yields no effect is skipped without a log line, so the result can be
        // shorter than found.triggers.
        if (ActivatableEffectPtr effect = trapTriggerSystem.createActivatableEffect(trigger)) {
            collected.push_back(std::move(effect));
            _log("Trap trigger: " + trigger.trap.cardName + " at " + cellText(position.row, position.col));
        }
    }
    return collected;
}

ChainController::Effects ChainController::_collectAttackTrapTriggers(const UnitPtr& attacker, const UnitPtr& defender) {
    Effects collected;
    for (const PendingTrapTrigger& trigger : trapTriggerSystem.onAttackDeclared(attacker, defender).triggers) {
        if (ActivatableEffectPtr effect = trapTriggerSystem.createActivatableEffect(trigger)) {
            collected.push_back(std::move(effect));
        }
    }
    return collected;
}

void ChainController::_handleTrapTriggerResolution(const ChainLink& link) {
    // rfind from position 0 can match only at the very start, which makes this a prefix test: an
    // id with "trap_" further in does not pass.
    if (!gameState || !link.effect || link.effect->id.rfind("trap_", 0) != 0) {
        return;
    }
    // The effect's own facts: the link's copy may have been rewritten at activation.
    const std::optional<ContextMap>& context = link.effect->contextData;
    if (!context) {
        return;
    }
    const std::string* trapId = contextGet<std::string>(*context, "trapId");
    const Json* cell = contextGet<Json>(*context, "trapPosition");
    if (!trapId || !cell || !cell->is_object()) {
        return;
    }
    const std::optional<int64_t> row = intEntry(*cell, "row");
    const std::optional<int64_t> col = intEntry(*cell, "col");
    if (!row || !col) {
        return;
    }
    const bool* persists = contextGet<bool>(*context, "persistsAfterTrigger");
    // A missing flag counts as false, so a trap is used up unless its effect says that it stays.
    if (persists && *persists) {
        _log("Trap at " + cellText(*row, *col) + " persists after trigger");
        return;
    }
    Tile* tile = gameState->getTile(Position(static_cast<int>(*row), static_cast<int>(*col)));
    if (!tile) {
        return;
    }
    // The trap is looked up by id on its tile; when the tile gives nothing back, nothing is
    // logged.
    if (const std::optional<TileTrap> removed = tile->removeTrapById(*trapId)) {
        _log("Trap \"" + removed->cardName + "\" consumed at " + cellText(*row, *col));
    }
}

} // namespace zd
